// Windows bitmap files: BITMAPFILEHEADER, then BITMAPINFOHEADER or one of its longer forms
// (52, 56, 108 and 124 bytes); uncompressed (BI_RGB) or with channel masks (BI_BITFIELDS,
// BI_ALPHABITFIELDS), 1, 4 and 8 bits through a palette, 16, 24 and 32 bits direct, rows
// bottom-up, or top-down when the height is negative; or run-length coded (BI_RLE8, BI_RLE4),
// always bottom-up.
#include <cstring>
#include <new>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// A run-length file codes at most 255 texels in a 2-byte run; one that claims more texels
// than 128 for each byte of its pixel data cannot be covered by its runs.
constexpr uint64_t kMaxRunLengthTexelsPerByte = 128;

// Opaque black, like every texel of a bitmap without alpha: what a palette index past the
// file's palette reads as, and every texel a run-length file leaves out (skipped by a delta,
// or after an early end of line or of the bitmap).
constexpr uint32_t kBlack = 0xFF000000u;

uint16_t readU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void storeTexel(uint8_t* out, uint32_t bgra) {
    std::memcpy(out, &bgra, 4);
}
uint32_t opaque(uint8_t b, uint8_t g, uint8_t r) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | 0xFF000000u;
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
        case kBiRle8:
            return h.bitCount == 8 && h.height > 0;  // run-length files are bottom-up only
        case kBiRle4:
            return h.bitCount == 4 && h.height > 0;
        case kBiBitfields:
        case kBiAlphaBitfields:
            return (h.bitCount == 16 || h.bitCount == 32) &&
                   (h.masks[0] | h.masks[1] | h.masks[2]) != 0;
        default:
            return false;  // embedded JPEG and PNG bitmaps are not read
    }
}

class BmpDecoder final : public ImageDecoder {
public:
    BmpDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    HRESULT readHeader(ImageInfo* info) override;
    HRESULT decode(RowTarget& target) override;

private:
    bool runLength() const { return h_.compression == kBiRle8 || h_.compression == kBiRle4; }
    void decodeRow(const uint8_t* row, uint8_t* out) const;
    HRESULT decodeRunLength(RowTarget& target) const;

    const uint8_t* data_;
    size_t size_;
    Header h_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t stride_ = 0;         // bytes of an uncompressed row, padded to 4
    uint32_t palette_[256] = {};  // B, G, R, 255; entries past the file's palette black
    Channel red_, green_, blue_, alpha_;
    bool hasAlpha_ = false;
};

HRESULT BmpDecoder::readHeader(ImageInfo* info) {
    if (size_ < 2 || data_[0] != 'B' || data_[1] != 'M') return D3DXERR_INVALIDDATA;
    if (!platform::readHeader(data_, size_, &h_) || !validHeader(h_)) return D3DXERR_INVALIDDATA;
    width_ = uint32_t(h_.width);
    height_ = uint32_t(h_.height < 0 ? -h_.height : h_.height);

    // palette: as many entries as the file says it uses, at most 2^bitCount
    uint32_t paletteSize = 0;
    if (h_.bitCount <= 8) {
        uint32_t most = 1u << h_.bitCount;
        paletteSize = h_.colorsUsed == 0 || h_.colorsUsed > most ? most : h_.colorsUsed;
        if (h_.paletteOffset + size_t(4) * paletteSize > size_) return D3DXERR_INVALIDDATA;
        const uint8_t* entry = data_ + h_.paletteOffset;
        for (uint32_t i = 0; i < 256; ++i) {
            palette_[i] =
                i < paletteSize ? opaque(entry[4 * i], entry[4 * i + 1], entry[4 * i + 2]) : kBlack;
        }
    }

    // pixel data after the palette; uncompressed, it holds every row, each padded to 4 bytes
    if (h_.pixelOffset < h_.paletteOffset + size_t(4) * paletteSize || h_.pixelOffset > size_) {
        return D3DXERR_INVALIDDATA;
    }
    const uint64_t texels = uint64_t(width_) * height_;
    stride_ = (uint64_t(width_) * h_.bitCount + 31) / 32 * 4;
    if (runLength() ? texels > kMaxRunLengthTexelsPerByte * (size_ - h_.pixelOffset)
                    : stride_ * height_ > size_ - h_.pixelOffset) {
        return D3DXERR_INVALIDDATA;
    }

    // channels of the direct-colour forms
    if (h_.compression == kBiRgb && h_.bitCount == 16) {
        red_ = Channel(0x7C00), green_ = Channel(0x03E0), blue_ = Channel(0x001F);
    } else if (h_.compression == kBiBitfields || h_.compression == kBiAlphaBitfields) {
        red_ = Channel(h_.masks[0]), green_ = Channel(h_.masks[1]), blue_ = Channel(h_.masks[2]);
        alpha_ = Channel(h_.masks[3]);
        hasAlpha_ = h_.masks[3] != 0;
    }

    info->width = width_;
    info->height = height_;
    info->hasAlpha = hasAlpha_;
    return D3D_OK;
}

// One uncompressed file row into a row of texels, by form.
void BmpDecoder::decodeRow(const uint8_t* row, uint8_t* out) const {
    const uint32_t bits = h_.bitCount;
    if (bits == 8) {
        for (uint32_t x = 0; x < width_; ++x, out += 4) storeTexel(out, palette_[row[x]]);
    } else if (bits < 8) {
        // the index sits in the high bits first
        const uint32_t mask = (1u << bits) - 1;
        for (uint32_t x = 0; x < width_; ++x, out += 4) {
            uint32_t bit = x * bits;
            storeTexel(out, palette_[(row[bit / 8] >> (8 - bits - bit % 8)) & mask]);
        }
    } else if (h_.compression == kBiRgb && bits >= 24) {
        // B, G, R (and an unused byte): stored as the texture wants them
        const uint32_t step = bits / 8;
        for (uint32_t x = 0; x < width_; ++x, out += 4, row += step) {
            storeTexel(out, opaque(row[0], row[1], row[2]));
        }
    } else {
        for (uint32_t x = 0; x < width_; ++x, out += 4) {
            uint32_t texel =
                bits == 16 ? readU16(row + 2 * size_t(x)) : readU32(row + 4 * size_t(x));
            out[0] = blue_.extract(texel);
            out[1] = green_.extract(texel);
            out[2] = red_.extract(texel);
            out[3] = hasAlpha_ ? alpha_.extract(texel) : 255;
        }
    }
}

// Run-length data, two bytes at a time: a count and a palette index (RLE4: two indices, one
// per nibble, taken in turn), or 0 and an escape: 0 ends the line, 1 the bitmap, 2 moves the
// position right and up by the next two bytes, and 3 to 255 start an absolute run of that
// many indices, padded to an even number of bytes. A run or an absolute run that passes the
// row's right edge is cut there (encoders pad rows to a multiple of 4 texels); a run past the
// last row, a move past the image's edge and data that end before the end of the bitmap are
// refused. What the file leaves out is written as it is passed, so every texel is written
// once, and each row is handed over when the position leaves it.
HRESULT BmpDecoder::decodeRunLength(RowTarget& target) const {
    const bool four = h_.compression == kBiRle4;
    const uint8_t* at = data_ + h_.pixelOffset;
    const uint8_t* end = data_ + size_;
    uint32_t x = 0, y = 0;  // y counts file rows, from the bottom
    uint8_t* row = target.beginRow(height_ - 1);
    // blanks to the end of the row, which is then handed over
    auto finishRow = [&] {
        for (uint8_t* out = row + size_t(x) * 4; x < width_; ++x, out += 4) storeTexel(out, kBlack);
        target.endRow(height_ - 1 - y);
        x = 0;
        if (++y < height_) row = target.beginRow(height_ - 1 - y);
    };
    // blanks from the position to (toX, toY), in file order
    auto skipTo = [&](uint32_t toX, uint32_t toY) {
        while (y < toY) finishRow();
        if (y < height_) {
            for (uint8_t* out = row + size_t(x) * 4; x < toX; ++x, out += 4)
                storeTexel(out, kBlack);
        }
    };

    while (end - at >= 2) {
        const uint32_t count = at[0], value = at[1];
        at += 2;
        if (count > 0) {
            // a run of one index (RLE4: two, alternating), cut at the row's edge
            if (y >= height_) return D3DXERR_INVALIDDATA;
            const uint32_t written = count < width_ - x ? count : width_ - x;
            uint32_t even = four ? palette_[value >> 4] : palette_[value];
            uint32_t odd = four ? palette_[value & 15] : even;
            uint8_t* out = row + size_t(x) * 4;
            for (uint32_t i = 0; i < written; ++i, out += 4) {
                storeTexel(out, i % 2 == 0 ? even : odd);
            }
            x += written;
        } else if (value == 0) {
            if (y >= height_) return D3DXERR_INVALIDDATA;
            finishRow();
        } else if (value == 1) {
            skipTo(0, height_);
            return D3D_OK;
        } else if (value == 2) {
            if (end - at < 2) return D3DXERR_INVALIDDATA;
            const uint32_t toX = x + at[0], toY = y + at[1];
            at += 2;
            if (toX > width_ || toY > height_ || (toY == height_ && toX > 0)) {
                return D3DXERR_INVALIDDATA;
            }
            skipTo(toX, toY);
            x = toX;
        } else {
            // an absolute run: `value` indices, in bytes padded to an even number, cut at the
            // row's edge
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (y >= height_ || size_t(end - at) < bytes + bytes % 2) return D3DXERR_INVALIDDATA;
            const uint32_t written = value < width_ - x ? value : width_ - x;
            uint8_t* out = row + size_t(x) * 4;
            for (uint32_t i = 0; i < written; ++i, out += 4) {
                uint32_t index = four ? (at[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15 : at[i];
                storeTexel(out, palette_[index]);
            }
            x += written;
            at += bytes + bytes % 2;
        }
    }
    return D3DXERR_INVALIDDATA;  // the data ended before the end of the bitmap
}

HRESULT BmpDecoder::decode(RowTarget& target) {
    if (runLength()) return decodeRunLength(target);
    const bool topDown = h_.height < 0;
    for (uint32_t y = 0; y < height_; ++y) {
        decodeRow(data_ + h_.pixelOffset + stride_ * (topDown ? y : height_ - 1 - y),
                  target.beginRow(y));
        target.endRow(y);
    }
    return D3D_OK;
}

}  // namespace

std::unique_ptr<ImageDecoder> makeBmpDecoder(const uint8_t* data, size_t size) {
    return std::make_unique<BmpDecoder>(data, size);
}

}  // namespace platform
