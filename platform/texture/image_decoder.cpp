// Choosing the decoder by content, and the box filter of the mip chain.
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

HRESULT decodeImage(const uint8_t* data, size_t size, Image* image) {
    if (data == nullptr) return D3DXERR_INVALIDDATA;
    switch (sniffImageFormat(data, size)) {
        case ImageFormat::Bmp:
            return decodeBmp(data, size, image);
        case ImageFormat::Png:
            return decodePng(data, size, image);
        case ImageFormat::Jpeg:
            return decodeJpeg(data, size, image);
        case ImageFormat::Unknown:
            break;
    }
    return D3DXERR_INVALIDDATA;
}

Image halveImage(const Image& image) {
    Image half;
    half.width = image.width > 1 ? image.width / 2 : 1;
    half.height = image.height > 1 ? image.height / 2 : 1;
    half.hasAlpha = image.hasAlpha;
    half.texels.resize(size_t(half.width) * half.height * 4);

    // texels (2x, 2y) .. (2x + 1, 2y + 1), the second column or row clamped to the image
    const size_t stride = size_t(image.width) * 4;
    for (uint32_t y = 0; y < half.height; ++y) {
        const uint8_t* row0 = &image.texels[size_t(2 * y) * stride];
        const uint8_t* row1 = 2 * y + 1 < image.height ? row0 + stride : row0;
        uint8_t* out = &half.texels[size_t(y) * half.width * 4];
        for (uint32_t x = 0; x < half.width; ++x) {
            size_t a = size_t(2 * x) * 4;
            size_t b = 2 * x + 1 < image.width ? a + 4 : a;
            for (int c = 0; c < 4; ++c) {
                *out++ = uint8_t((row0[a + c] + row0[b + c] + row1[a + c] + row1[b + c] + 2) / 4);
            }
        }
    }
    return half;
}

}  // namespace platform
