// Choosing the decoder by content, whole-image decoding, and the box filter of the mip chain.
#include "texture/image_decoder.h"

#include <cstring>
#include <new>

#include "d3dx9_texture.h"

namespace platform {

ImageFormat sniffImageFormat(const uint8_t* data, size_t size) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return ImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return ImageFormat::Jpeg;
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

std::unique_ptr<ImageDecoder> makeImageDecoder(const uint8_t* data, size_t size) {
    if (data == nullptr) return nullptr;
    switch (sniffImageFormat(data, size)) {
        case ImageFormat::Bmp:
            return makeBmpDecoder(data, size);
        case ImageFormat::Png:
            return makePngDecoder(data, size);
        case ImageFormat::Jpeg:
            return makeJpegDecoder(data, size);
        case ImageFormat::Unknown:
            break;
    }
    return nullptr;
}

HRESULT ImageDecoder::prescale(uint32_t shift, ImageInfo*) {
    return shift == 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT decodeImage(const uint8_t* data, size_t size, Image* image) {
    try {
        std::unique_ptr<ImageDecoder> decoder = makeImageDecoder(data, size);
        if (decoder == nullptr) return D3DXERR_INVALIDDATA;
        ImageInfo info;
        HRESULT hr = decoder->readHeader(&info);
        if (FAILED(hr)) return hr;
        std::vector<uint8_t> texels(size_t(info.width) * info.height * 4);
        WholeImageRows rows(TexelRows{texels.data(), size_t(info.width) * 4});
        hr = decoder->decode(rows);
        if (FAILED(hr)) return hr;
        image->width = info.width;
        image->height = info.height;
        image->hasAlpha = info.hasAlpha;
        image->texels.swap(texels);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The rounded average of four B, G, R, A texels, channel by channel: the even and the odd
// bytes summed in 16-bit lanes, where four bytes and the rounding cannot overflow.
inline uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    constexpr uint32_t kLanes = 0x00FF00FF;
    uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002;
    uint32_t odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                   ((d >> 8) & kLanes) + 0x00020002;
    return ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
}

inline uint32_t load(const uint8_t* texel) {
    uint32_t value;
    std::memcpy(&value, texel, 4);
    return value;
}

}  // namespace

void halveTexels(const TexelRows& from, uint32_t width, uint32_t height, const TexelRows& to) {
    // the block of texel (x, y) is (2x, 2y) .. (2x + 1, 2y + 1); a side of size 1 takes its
    // one texel twice
    const uint32_t halfWidth = halfSize(width), halfHeight = halfSize(height);
    const size_t right = width > 1 ? 4 : 0;
    for (uint32_t y = 0; y < halfHeight; ++y) {
        const uint8_t* row0 = from.row(height > 1 ? 2 * y : 0);
        const uint8_t* row1 = height > 1 ? row0 + from.pitch : row0;
        uint8_t* out = to.row(y);
        for (uint32_t x = 0; x < halfWidth; ++x, out += 4) {
            const size_t left = size_t(width > 1 ? 2 * x : 0) * 4;
            uint32_t texel = average4(load(row0 + left), load(row0 + left + right),
                                      load(row1 + left), load(row1 + left + right));
            std::memcpy(out, &texel, 4);
        }
    }
}

}  // namespace platform
