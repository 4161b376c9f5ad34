// Image files decoded into 8-bit BGRA texels, independent of any device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win32.h"

namespace platform {

// Widest and tallest image accepted, in texels.
constexpr uint32_t kMaxImageDimension = 16384;

enum class ImageFormat { Unknown, Bmp, Png, Jpeg };

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;        // false: every alpha byte is 255
    std::vector<uint8_t> texels;  // B, G, R, A per texel; rows top first, no padding
};

// Which decoder the content calls for, from its first bytes.
ImageFormat sniffImageFormat(const uint8_t* data, size_t size);

// Each leaves `image` unchanged and returns D3DXERR_INVALIDDATA when the bytes are not a
// complete, sane file of its format (E_OUTOFMEMORY when memory runs out).
HRESULT decodeImage(const uint8_t* data, size_t size, Image* image);
HRESULT decodeBmp(const uint8_t* data, size_t size, Image* image);
HRESULT decodePng(const uint8_t* data, size_t size, Image* image);
HRESULT decodeJpeg(const uint8_t* data, size_t size, Image* image);

// The next mip level: half the size in each direction (at least 1), each texel the average
// of the 2 x 2 block it covers (of the 2 x 1 or 1 x 2 block along an edge of size 1).
Image halveImage(const Image& image);

}  // namespace platform
