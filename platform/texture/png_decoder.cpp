// PNG files through libpng: every colour type and bit depth is expanded to 8-bit BGRA with
// libpng's own transforms, row by row into the caller's rows. libpng reports errors by
// longjmp, so no setjmp frame here holds an object with a destructor.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

// Deflate turns at most 258 bytes into two bits: no file inflates by more than 1032:1. Rows
// that inflate to more than that ratio allows are refused before anything is allocated. The
// texels they become may be many times larger (32 bytes for each byte of a 1-bit image): the
// size the device takes bounds those.
constexpr uint64_t kMaxInflateRatio = 1032;

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Every chunk up to IEND lies whole inside the file. libpng allocates and clears the length
// that an ancillary chunk claims before it finds the file short, so a claim of gigabytes in
// a file of a few bytes is refused here first.
bool chunksFitTheFile(const uint8_t* data, size_t size) {
    size_t at = 8;
    while (size - at >= 12) {
        uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                          uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]);
        if (length > size - at - 12) return false;
        bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + size_t(length);
        if (end) return true;
    }
    return false;
}

class PngDecoder final : public ImageDecoder {
public:
    PngDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ~PngDecoder() override {
        if (png_ != nullptr)
            png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }

    HRESULT readHeader(ImageInfo* info) override;
    HRESULT decode(RowTarget& target) override;

private:
    static void readBytes(png_structp png, png_bytep out, png_size_t count);
    bool readInfo(ImageInfo* info);
    bool readRows(RowTarget& target);

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    uint32_t height_ = 0;
    int passes_ = 1;
};

void PngDecoder::readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (count > self->size_ - self->at_) png_error(png, "truncated file");
    std::memcpy(out, self->data_ + self->at_, count);
    self->at_ += count;
}

// Everything of the header that libpng may leave by longjmp.
bool PngDecoder::readInfo(ImageInfo* info) {
    if (setjmp(png_jmpbuf(png_))) return false;

    // header, with libpng's own limits matching ours
    png_set_user_limits(png_, kMaxImageDimension, kMaxImageDimension);
    png_set_read_fn(png_, this, readBytes);
    png_read_info(png_, info_);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png_, info_, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    uint64_t channels = png_get_channels(png_, info_);
    uint64_t inflated = (uint64_t(width) * channels * bitDepth + 7) / 8 * height + height;
    if (inflated > kMaxInflateRatio * size_) return false;

    // transforms to 8-bit B, G, R, A
    bool alpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    png_set_expand(png_);    // palette to RGB, small greys to 8 bits, tRNS to alpha
    png_set_scale_16(png_);  // 16-bit samples to the nearest 8-bit value
    png_set_gray_to_rgb(png_);
    png_set_bgr(png_);
    if (!alpha) png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != size_t(width) * 4) return false;

    info->width = width;
    info->height = height;
    info->hasAlpha = alpha;
    info->needsEveryRow = passes_ > 1;
    height_ = height;
    return true;
}

// Every row, handed over as it is read; an interlaced image's rows all at once, each pass
// adding its texels to what they hold.
bool PngDecoder::readRows(RowTarget& target) {
    const TexelRows* every = target.everyRow();
    if (passes_ > 1 && every == nullptr) return false;
    if (setjmp(png_jmpbuf(png_))) return false;
    if (passes_ > 1) {
        for (int pass = 0; pass < passes_; ++pass) {
            for (uint32_t y = 0; y < height_; ++y) png_read_row(png_, every->row(y), nullptr);
        }
    } else {
        for (uint32_t y = 0; y < height_; ++y) {
            png_read_row(png_, target.beginRow(y), nullptr);
            target.endRow(y);
        }
    }
    png_read_end(png_, nullptr);
    return true;
}

HRESULT PngDecoder::readHeader(ImageInfo* info) {
    if (size_ < 8 || png_sig_cmp(data_, 0, 8) != 0) return D3DXERR_INVALIDDATA;
    if (!chunksFitTheFile(data_, size_)) return D3DXERR_INVALIDDATA;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png_ == nullptr) return E_OUTOFMEMORY;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return E_OUTOFMEMORY;
    return readInfo(info) ? D3D_OK : D3DXERR_INVALIDDATA;
}

HRESULT PngDecoder::decode(RowTarget& target) {
    return readRows(target) ? D3D_OK : D3DXERR_INVALIDDATA;
}

}  // namespace

std::unique_ptr<ImageDecoder> makePngDecoder(const uint8_t* data, size_t size) {
    return std::make_unique<PngDecoder>(data, size);
}

}  // namespace platform
