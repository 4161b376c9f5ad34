// JPEG files through libjpeg(-turbo): grey and colour, decoded straight to BGRA. libjpeg
// reports errors through error_exit, which longjmps back here; the setjmp frame holds no
// object with a destructor, the texels live in the caller's frame.
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <new>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

// A baseline block costs at least two bits (a DC and an end-of-block code): no sequential
// file holds more than 256 texels a byte. Progressive files can code runs of empty blocks,
// so for them libjpeg's working memory is capped instead.
constexpr uint64_t kMaxTexelsPerByte = 256;
constexpr long kMaxProgressiveMemory = 512l << 20;

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool truncated = false;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings are dropped, except those that say the data ran out.
void onMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    int code = errors->manager.msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) errors->truncated = true;
}

struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    std::vector<uint8_t>* texels;
    size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    HRESULT failure = D3DXERR_INVALIDDATA;
};

// Everything that libjpeg may leave by longjmp. Returns true when the texels are complete.
bool readJpeg(JpegReader* r, const uint8_t* data) {
    jpeg_decompress_struct* cinfo = &r->cinfo;
    if (setjmp(r->errors.jump)) return false;

    // header
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(r->size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    uint64_t width = cinfo->image_width, height = cinfo->image_height;
    if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        return false;
    }
    if (cinfo->progressive_mode) {
        cinfo->mem->max_memory_to_use = kMaxProgressiveMemory;
    } else if (width * height > kMaxTexelsPerByte * r->size) {
        return false;
    }

    // scanlines, decoded to B, G, R, A (A = 255)
    cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    // a progressive file has been read whole by now: one that ran out is refused before
    // its texels are allocated
    if (r->errors.truncated) return false;
    if (cinfo->output_width != width || cinfo->output_height != height ||
        cinfo->output_components != 4) {
        return false;
    }
    try {
        r->texels->resize(size_t(width) * height * 4);
    } catch (const std::bad_alloc&) {
        r->failure = E_OUTOFMEMORY;
        return false;
    }
    while (cinfo->output_scanline < height) {
        JSAMPROW row = &(*r->texels)[size_t(cinfo->output_scanline) * width * 4];
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1 || r->errors.truncated) return false;
    }
    jpeg_finish_decompress(cinfo);
    r->width = uint32_t(width);
    r->height = uint32_t(height);
    return !r->errors.truncated;
}

}  // namespace

HRESULT decodeJpeg(const uint8_t* data, size_t size, Image* image) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
        return D3DXERR_INVALIDDATA;
    }
    std::vector<uint8_t> texels;
    JpegReader r;
    r.texels = &texels;
    r.size = size;
    r.cinfo.err = jpeg_std_error(&r.errors.manager);
    r.errors.manager.error_exit = onError;
    r.errors.manager.emit_message = onMessage;
    if (setjmp(r.errors.jump)) return E_OUTOFMEMORY;  // jpeg_create_decompress failed
    jpeg_create_decompress(&r.cinfo);
    bool complete = readJpeg(&r, data);
    jpeg_destroy_decompress(&r.cinfo);
    if (!complete) return r.failure;

    image->width = r.width;
    image->height = r.height;
    image->hasAlpha = false;
    image->texels.swap(texels);
    return D3D_OK;
}

}  // namespace platform
