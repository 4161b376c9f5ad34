// Image files decoded into 8-bit BGRA texels, independent of any device, in two steps: the
// header, whose size is checked against what the file can hold before anything is allocated,
// then the texels, straight into rows that the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "win32.h"

namespace platform {

// Widest and tallest image any decoder accepts, in texels; a device may take less.
constexpr uint32_t kMaxImageDimension = 16384;

enum class ImageFormat { Unknown, Bmp, Png, Jpeg };

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;  // false: every alpha byte is 255
};

// Where decoded texels go: height rows of width texels (B, G, R, A), the first at `top`,
// each `pitch` bytes after the one before.
struct TexelRows {
    uint8_t* top = nullptr;
    size_t pitch = 0;

    uint8_t* row(uint32_t y) const { return top + size_t(y) * pitch; }
};

// The decoding of one file, whose bytes outlive it: readHeader once, then decode once after a
// successful readHeader, into rows of the size it gave.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // D3DXERR_INVALIDDATA when the header is not sane, or claims more texels than the file can
    // hold; E_OUTOFMEMORY when memory runs out.
    virtual HRESULT readHeader(ImageInfo* info) = 0;
    // Writes every texel of every row. D3DXERR_INVALIDDATA when the data turns out broken or
    // short (the rows are then partly written); E_OUTOFMEMORY when memory runs out.
    virtual HRESULT decode(const TexelRows& rows) = 0;
};

// Which decoder the content calls for, from its first bytes.
ImageFormat sniffImageFormat(const uint8_t* data, size_t size);

// The decoder for the content; null when it is of no format we read. Each throws
// std::bad_alloc when it cannot be made.
std::unique_ptr<ImageDecoder> makeImageDecoder(const uint8_t* data, size_t size);
std::unique_ptr<ImageDecoder> makeBmpDecoder(const uint8_t* data, size_t size);
std::unique_ptr<ImageDecoder> makePngDecoder(const uint8_t* data, size_t size);
std::unique_ptr<ImageDecoder> makeJpegDecoder(const uint8_t* data, size_t size);

// A whole decoded image, rows top first, no padding.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> texels;
};

// Both steps into an image of its own; leaves `image` unchanged on failure (the HRESULTs of
// ImageDecoder; D3DXERR_INVALIDDATA for content of no known format).
HRESULT decodeImage(const uint8_t* data, size_t size, Image* image);

// Size of the next mip level: half in each direction, at least 1.
inline uint32_t halfSize(uint32_t size) {
    return size > 1 ? size / 2 : 1;
}

// The next mip level of a width x height level: each texel the average of the 2 x 2 block it
// covers (of the 2 x 1 or 1 x 2 block along an edge of size 1), rounded to nearest.
void halveTexels(const TexelRows& from, uint32_t width, uint32_t height, const TexelRows& to);

}  // namespace platform
