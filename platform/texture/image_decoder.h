// Image files decoded into 8-bit BGRA texels, independent of any device, in two steps: the
// header, whose size is checked against what the file can hold before anything is allocated,
// then the texels, row by row into a target that the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "win32.h"

namespace platform {

// Widest and tallest image any decoder accepts, in texels; a larger one is reduced to what
// the device takes as it is decoded.
constexpr uint32_t kMaxImageDimension = 16384;

enum class ImageFormat { Unknown, Bmp, Png, Jpeg };

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;  // false: every alpha byte is 255
    // The decoder writes its rows in several passes and needs every row at once (an
    // interlaced PNG); otherwise it hands each row over once, in order.
    bool needsEveryRow = false;
    // Memory the decoding itself holds for the whole image, whatever the size of its output
    // (the coefficients of a multi-scan JPEG); 0 when it works a few rows at a time.
    uint64_t workingBytes = 0;
    // The decoder can scale its output down by 2^k in both directions for k up to this, as
    // it decodes (JPEG).
    uint32_t maxPrescaleShift = 0;
};

// Where decoded texels go: height rows of width texels (B, G, R, A), the first at `top`,
// each `pitch` bytes after the one before.
struct TexelRows {
    uint8_t* top = nullptr;
    size_t pitch = 0;

    uint8_t* row(uint32_t y) const { return top + size_t(y) * pitch; }
};

// What a decoder writes into: for each row of the image, its buffer of width texels, which
// the decoder fills whole and then hands back. Rows come one at a time, top first or bottom
// first; only a decoder that needs every row at once (ImageInfo::needsEveryRow) takes them
// all, from `everyRow`.
class RowTarget {
public:
    virtual ~RowTarget() = default;
    virtual uint8_t* beginRow(uint32_t y) = 0;
    virtual void endRow(uint32_t y) = 0;
    // Every row, or null when the target takes them only one at a time.
    virtual const TexelRows* everyRow() const { return nullptr; }
};

// The rows of a whole image, written in place.
class WholeImageRows final : public RowTarget {
public:
    explicit WholeImageRows(const TexelRows& rows) : rows_(rows) {}
    uint8_t* beginRow(uint32_t y) override { return rows_.row(y); }
    void endRow(uint32_t) override {}
    const TexelRows* everyRow() const override { return &rows_; }

private:
    TexelRows rows_;
};

// The decoding of one file, whose bytes outlive it: readHeader once, then after a successful
// readHeader optionally prescale, then decode once, into rows of the size they last gave.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // D3DXERR_INVALIDDATA when the header is not sane, or claims more texels than the file can
    // hold; E_OUTOFMEMORY when memory runs out.
    virtual HRESULT readHeader(ImageInfo* info) = 0;
    // Has decode write an image 2^shift times smaller in each direction, each side rounded
    // up; `info` gets its size. D3DERR_INVALIDCALL for a shift past maxPrescaleShift.
    virtual HRESULT prescale(uint32_t shift, ImageInfo* info);
    // Writes every texel of every row. D3DXERR_INVALIDDATA when the data turns out broken or
    // short (the rows are then partly written); E_OUTOFMEMORY when memory runs out.
    virtual HRESULT decode(RowTarget& target) = 0;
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

// Both steps into an image of its own, at the file's size; leaves `image` unchanged on failure
// (the HRESULTs of ImageDecoder; D3DXERR_INVALIDDATA for content of no known format).
HRESULT decodeImage(const uint8_t* data, size_t size, Image* image);

}  // namespace platform
