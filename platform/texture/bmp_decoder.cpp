// Windows bitmap files: BITMAPFILEHEADER, then BITMAPINFOHEADER or one of its longer forms
// (52, 56, 108 and 124 bytes), uncompressed (BI_RGB) or with channel masks (BI_BITFIELDS,
// BI_ALPHABITFIELDS); 1, 4 and 8 bits through a palette, 16, 24 and 32 bits direct; rows
// bottom-up, or top-down when the height is negative.
#include <cstring>
#include <new>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

uint16_t readU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One channel of a direct-colour texel: where its bits sit and how to widen them to 8 bits.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t maximum = 0;  // all bits of the channel set, shifted down

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1u) == 0) ++shift;
        maximum = mask >> shift;
    }
    // Scaled to 0..255, rounded to nearest.
    uint8_t extract(uint32_t texel) const {
        if (maximum == 0) return 0;
        uint64_t value = (texel & mask) >> shift;
        return uint8_t((value * 255 + maximum / 2) / maximum);
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;  // negative: top-down
    uint32_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    size_t paletteOffset = 0;
    size_t pixelOffset = 0;
};

bool readHeader(const uint8_t* data, size_t size, Header* h) {
    if (size < kFileHeaderSize + 4) return false;
    uint32_t infoSize = readU32(data + kFileHeaderSize);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) {
        return false;
    }
    if (size < kFileHeaderSize + infoSize) return false;
    const uint8_t* info = data + kFileHeaderSize;
    h->width = int32_t(readU32(info + 4));
    h->height = int32_t(readU32(info + 8));
    h->bitCount = readU16(info + 14);
    h->compression = readU32(info + 16);
    h->colorsUsed = readU32(info + 32);
    h->pixelOffset = readU32(data + 10);
    h->paletteOffset = kFileHeaderSize + infoSize;

    // channel masks: inside the longer headers, or just after the 40-byte one
    if (h->compression == kBiBitfields || h->compression == kBiAlphaBitfields) {
        uint32_t maskCount = h->compression == kBiAlphaBitfields ? 4 : 3;
        const uint8_t* masks = info + 40;
        if (infoSize == 40) {
            if (size < h->paletteOffset + 4 * maskCount) return false;
            h->paletteOffset += 4 * maskCount;
        } else {
            maskCount = (infoSize - 40) / 4 < 4 ? (infoSize - 40) / 4 : 4;  // 52 bytes: no alpha
        }
        for (uint32_t i = 0; i < maskCount; ++i) h->masks[i] = readU32(masks + 4 * i);
    }
    return true;
}

bool validHeader(const Header& h) {
    if (h.width <= 0 || h.width > kMaxImageDimension) return false;
    if (h.height == 0 || h.height > kMaxImageDimension || h.height < -int64_t(kMaxImageDimension)) {
        return false;
    }
    switch (h.compression) {
        case kBiRgb:
            return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
                   h.bitCount == 24 || h.bitCount == 32;
        case kBiBitfields:
        case kBiAlphaBitfields:
            return (h.bitCount == 16 || h.bitCount == 32) &&
                   (h.masks[0] | h.masks[1] | h.masks[2]) != 0;
        default:
            return false;  // run-length and embedded JPEG/PNG bitmaps are not read
    }
}

}  // namespace

HRESULT decodeBmp(const uint8_t* data, size_t size, Image* image) {
    // header
    Header h;
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return D3DXERR_INVALIDDATA;
    if (!readHeader(data, size, &h) || !validHeader(h)) return D3DXERR_INVALIDDATA;
    const uint32_t width = uint32_t(h.width);
    const uint32_t height = uint32_t(h.height < 0 ? -h.height : h.height);
    const bool topDown = h.height < 0;

    // palette: as many entries as the file says it uses, at most 2^bitCount
    uint32_t paletteSize = 0;
    if (h.bitCount <= 8) {
        uint32_t most = 1u << h.bitCount;
        paletteSize = h.colorsUsed == 0 || h.colorsUsed > most ? most : h.colorsUsed;
        if (h.paletteOffset + size_t(4) * paletteSize > size) return D3DXERR_INVALIDDATA;
    }
    const uint8_t* palette = data + h.paletteOffset;

    // pixel rows, each padded to 4 bytes; all of them must lie within the file
    const uint64_t stride = (uint64_t(width) * h.bitCount + 31) / 32 * 4;
    if (h.pixelOffset < h.paletteOffset + size_t(4) * paletteSize || h.pixelOffset > size ||
        stride * height > size - h.pixelOffset) {
        return D3DXERR_INVALIDDATA;
    }

    // channels of the direct-colour forms
    Channel red, green, blue, alpha;
    bool hasAlpha = false;
    if (h.compression == kBiRgb && h.bitCount == 16) {
        red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    } else if (h.compression != kBiRgb) {
        red = Channel(h.masks[0]), green = Channel(h.masks[1]), blue = Channel(h.masks[2]);
        alpha = Channel(h.masks[3]);
        hasAlpha = h.masks[3] != 0;
    }

    std::vector<uint8_t> texels;
    try {
        texels.resize(size_t(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + h.pixelOffset + stride * (topDown ? y : height - 1 - y);
        uint8_t* out = &texels[size_t(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            if (h.bitCount <= 8) {
                // palettized: the index sits in the high bits first
                uint32_t bitOffset = x * h.bitCount;
                uint32_t index = (row[bitOffset / 8] >> (8 - h.bitCount - bitOffset % 8)) &
                                 ((1u << h.bitCount) - 1);
                if (index < paletteSize) {
                    std::memcpy(out, palette + 4 * index, 3);  // B, G, R, reserved
                } else {
                    std::memset(out, 0, 3);  // an index past the palette reads as black
                }
                out[3] = 255;
            } else if (h.bitCount == 24 || (h.bitCount == 32 && h.compression == kBiRgb)) {
                // B, G, R (and an unused byte): stored as the texture wants them
                const uint8_t* p = row + size_t(x) * (h.bitCount / 8);
                out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
            } else {
                uint32_t texel =
                    h.bitCount == 16 ? readU16(row + 2 * size_t(x)) : readU32(row + 4 * size_t(x));
                out[0] = blue.extract(texel);
                out[1] = green.extract(texel);
                out[2] = red.extract(texel);
                out[3] = hasAlpha ? alpha.extract(texel) : 255;
            }
        }
    }

    image->width = width;
    image->height = height;
    image->hasAlpha = hasAlpha;
    image->texels.swap(texels);
    return D3D_OK;
}

}  // namespace platform
