// JPEG files through libjpeg(-turbo): grey and colour, decoded straight to BGRA into the
// caller's rows. libjpeg reports errors through error_exit, which longjmps back here; no
// setjmp frame holds an object with a destructor.
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <new>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

// Texels a file can hold per byte. A sequential block of 64 texels costs at least two bits
// (a DC and an end-of-block code); a progressive file spends at least one bit per block in
// its first DC scan, and may code its AC scans in next to nothing.
constexpr uint64_t kMaxSequentialTexelsPerByte = 256;
constexpr uint64_t kMaxProgressiveTexelsPerByte = 512;
// Each progressive scan passes over every block again; the common scripts use 6 to 10.
constexpr int kMaxScans = 64;
// libjpeg's working memory: a progressive (or multi-scan) file keeps every coefficient, at
// most 2 bytes for each of 3 components per texel, beside buffers of a few rows.
constexpr uint64_t kWorkingBytesPerTexel = 8;
constexpr uint64_t kWorkingBytesBase = uint64_t(16) << 20;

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

// Called as libjpeg takes in the file: a file of more scans than any encoder writes is
// refused before it has cost their passes.
void onProgress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

class JpegDecoder final : public ImageDecoder {
public:
    JpegDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {
        cinfo_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = onError;
        errors_.manager.emit_message = onMessage;
        progress_.progress_monitor = onProgress;
    }
    ~JpegDecoder() override {
        if (created_) jpeg_destroy_decompress(&cinfo_);
    }

    HRESULT readHeader(ImageInfo* info) override;
    HRESULT decode(const TexelRows& rows) override;

private:
    bool create();
    bool readInfo(ImageInfo* info);
    bool readRows(const TexelRows& rows);

    const uint8_t* data_;
    size_t size_;
    jpeg_decompress_struct cinfo_{};
    JpegErrors errors_;
    jpeg_progress_mgr progress_{};
    bool created_ = false;
};

bool JpegDecoder::create() {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    return true;
}

// Everything of the header that libjpeg may leave by longjmp.
bool JpegDecoder::readInfo(ImageInfo* info) {
    if (setjmp(errors_.jump)) return false;

    // header: grey or colour, Huffman-coded (an arithmetic-coded block can cost a small
    // fraction of a bit, so no size bounds what such a file makes)
    jpeg_mem_src(&cinfo_, data_, static_cast<unsigned long>(size_));
    if (jpeg_read_header(&cinfo_, TRUE) != JPEG_HEADER_OK) return false;
    uint64_t width = cinfo_.image_width, height = cinfo_.image_height;
    if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        return false;
    }
    if (cinfo_.arith_code || (cinfo_.num_components != 1 && cinfo_.num_components != 3)) {
        return false;
    }

    // no more texels than the file can hold, no more working memory than they call for
    uint64_t perByte =
        cinfo_.progressive_mode ? kMaxProgressiveTexelsPerByte : kMaxSequentialTexelsPerByte;
    if (width * height > perByte * size_) return false;
    cinfo_.mem->max_memory_to_use =
        long(width * height * kWorkingBytesPerTexel + kWorkingBytesBase);
    cinfo_.progress = &progress_;
    cinfo_.out_color_space = JCS_EXT_BGRA;

    info->width = uint32_t(width);
    info->height = uint32_t(height);
    info->hasAlpha = false;
    return true;
}

// The scanlines, B, G, R, A (A = 255).
bool JpegDecoder::readRows(const TexelRows& rows) {
    if (setjmp(errors_.jump)) return false;
    jpeg_start_decompress(&cinfo_);
    // a progressive file has been read whole by now: one that ran out is refused before its
    // rows are written
    if (errors_.truncated) return false;
    if (cinfo_.output_width != cinfo_.image_width || cinfo_.output_height != cinfo_.image_height ||
        cinfo_.output_components != 4) {
        return false;
    }
    while (cinfo_.output_scanline < cinfo_.output_height) {
        JSAMPROW row = rows.row(cinfo_.output_scanline);
        if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1 || errors_.truncated) return false;
    }
    jpeg_finish_decompress(&cinfo_);
    return !errors_.truncated;
}

HRESULT JpegDecoder::readHeader(ImageInfo* info) {
    if (size_ < 3 || data_[0] != 0xFF || data_[1] != 0xD8 || data_[2] != 0xFF) {
        return D3DXERR_INVALIDDATA;
    }
    if (!create()) return E_OUTOFMEMORY;
    return readInfo(info) ? D3D_OK : D3DXERR_INVALIDDATA;
}

HRESULT JpegDecoder::decode(const TexelRows& rows) {
    return readRows(rows) ? D3D_OK : D3DXERR_INVALIDDATA;
}

}  // namespace

std::unique_ptr<ImageDecoder> makeJpegDecoder(const uint8_t* data, size_t size) {
    return std::make_unique<JpegDecoder>(data, size);
}

}  // namespace platform
