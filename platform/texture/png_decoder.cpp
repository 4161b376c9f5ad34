// PNG files through libpng: every colour type and bit depth is expanded to 8-bit BGRA with
// libpng's own transforms. libpng reports errors by longjmp, so the setjmp frame holds no
// object with a destructor; the texels live in the caller's frame.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

// Deflate turns at most 258 bytes into one of a few bits: no file inflates by more than
// about 1032:1. A larger claim is a lie, refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

struct PngReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t>* texels = nullptr;
    std::vector<png_bytep>* rows = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    HRESULT failure = D3DXERR_INVALIDDATA;
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > r->size - r->at) png_error(png, "truncated file");
    std::memcpy(out, r->data + r->at, count);
    r->at += count;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything that libpng may leave by longjmp. Returns true when the texels are complete.
bool readPng(PngReader* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;

    // header, with libpng's own limits matching ours
    png_set_user_limits(r->png, kMaxImageDimension, kMaxImageDimension);
    png_set_read_fn(r->png, r, readBytes);
    png_read_info(r->png, r->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(r->png, r->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                 nullptr);
    uint64_t channels = png_get_channels(r->png, r->info);
    uint64_t rawBytes = (uint64_t(width) * channels * bitDepth + 7) / 8 * height + height;
    if (rawBytes > kMaxInflateRatio * r->size) return false;

    // transforms to 8-bit B, G, R, A
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
                 png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    png_set_expand(r->png);  // palette to RGB, small greys to 8 bits, tRNS to alpha
    png_set_strip_16(r->png);
    png_set_gray_to_rgb(r->png);
    png_set_bgr(r->png);
    if (!alpha) png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    if (png_get_rowbytes(r->png, r->info) != size_t(width) * 4) return false;

    // rows, straight into the caller's texels
    try {
        r->texels->resize(size_t(width) * height * 4);
        r->rows->resize(height);
    } catch (const std::bad_alloc&) {
        r->failure = E_OUTOFMEMORY;
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) (*r->rows)[y] = &(*r->texels)[size_t(y) * width * 4];
    png_read_image(r->png, r->rows->data());
    png_read_end(r->png, nullptr);

    r->width = width;
    r->height = height;
    r->hasAlpha = alpha;
    return true;
}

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

}  // namespace

HRESULT decodePng(const uint8_t* data, size_t size, Image* image) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return D3DXERR_INVALIDDATA;
    if (!chunksFitTheFile(data, size)) return D3DXERR_INVALIDDATA;
    std::vector<uint8_t> texels;
    std::vector<png_bytep> rows;
    PngReader r;
    r.data = data;
    r.size = size;
    r.texels = &texels;
    r.rows = &rows;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (r.png == nullptr) return E_OUTOFMEMORY;
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    bool complete = readPng(&r);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    if (!complete) return r.failure;

    image->width = r.width;
    image->height = r.height;
    image->hasAlpha = r.hasAlpha;
    image->texels.swap(texels);
    return D3D_OK;
}

}  // namespace platform
