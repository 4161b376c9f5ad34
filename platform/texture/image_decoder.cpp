// Choosing the decoder by content, and whole-image decoding.
#include "texture/image_decoder.h"

#include <cstring>
#include <new>

#include "d3dx9_texture.h"

namespace platform {

// The PNG signature is tried first, then the JPEG and BMP leading bytes; each test checks size
// before reading, so a buffer too short for every signature yields Unknown.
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
    // A null buffer yields no decoder, which decodeImage reports as D3DXERR_INVALIDDATA; a
    // non-null empty buffer reaches the same result through Unknown.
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

// Decoders without their own scaling accept only shift 0, leaving info untouched.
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
        // Tightly packed BGRA: a 640 x 480 image takes 1,228,800 bytes, with a pitch of 2,560.
        std::vector<uint8_t> texels(size_t(info.width) * info.height * 4);
        WholeImageRows rows(TexelRows{texels.data(), size_t(info.width) * 4});
        hr = decoder->decode(rows);
        if (FAILED(hr)) return hr;
        image->width = info.width;
        image->height = info.height;
        image->hasAlpha = info.hasAlpha;
        // Nothing is written to image until decoding succeeds, so any earlier return leaves it
        // unchanged.
        image->texels.swap(texels);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform
