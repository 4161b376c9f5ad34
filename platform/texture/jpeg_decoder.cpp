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
// libjpeg scales by 1/8 at the most.
constexpr uint32_t kMaxPrescaleShift = 3;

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

// What libjpeg keeps of a multi-scan file between its scans: every 8 x 8 block of every
// component, 64 coefficients of 2 bytes, in rows and columns rounded up to the sampling.
uint64_t coefficientBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        auto roundUp = [](uint64_t n, uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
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
    HRESULT prescale(uint32_t shift, ImageInfo* info) override;
    HRESULT decode(RowTarget& target) override;

private:
    bool create();
    bool readInfo(ImageInfo* info);
    bool scaleOutput(uint32_t shift, ImageInfo* info);
    bool readRows(RowTarget& target);

    const uint8_t* data_;
    size_t size_;
    jpeg_decompress_struct cinfo_{};
    JpegErrors errors_;
    jpeg_progress_mgr progress_{};
    bool created_ = false;
    uint32_t outputWidth_ = 0;
    uint32_t outputHeight_ = 0;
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

    info->width = outputWidth_ = uint32_t(width);
    info->height = outputHeight_ = uint32_t(height);
    info->hasAlpha = false;
    info->workingBytes = jpeg_has_multiple_scans(&cinfo_) ? coefficientBytes(cinfo_) : 0;
    info->maxPrescaleShift = kMaxPrescaleShift;
    return true;
}

// libjpeg's own scaling, in its inverse DCT: 1/2, 1/4 or 1/8, each side rounded up.
bool JpegDecoder::scaleOutput(uint32_t shift, ImageInfo* info) {
    if (setjmp(errors_.jump)) return false;
    cinfo_.scale_num = 1;
    cinfo_.scale_denom = 1u << shift;
    jpeg_calc_output_dimensions(&cinfo_);
    info->width = outputWidth_ = cinfo_.output_width;
    info->height = outputHeight_ = cinfo_.output_height;
    return true;
}

// The scanlines, B, G, R, A (A = 255).
bool JpegDecoder::readRows(RowTarget& target) {
    if (setjmp(errors_.jump)) return false;
    jpeg_start_decompress(&cinfo_);
    // a progressive file has been read whole by now: one that ran out is refused before its
    // rows are written
    if (errors_.truncated) return false;
    if (cinfo_.output_width != outputWidth_ || cinfo_.output_height != outputHeight_ ||
        cinfo_.output_components != 4) {
        return false;
    }
    while (cinfo_.output_scanline < cinfo_.output_height) {
        const uint32_t y = cinfo_.output_scanline;
        JSAMPROW row = target.beginRow(y);
        if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1 || errors_.truncated) return false;
        target.endRow(y);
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

HRESULT JpegDecoder::prescale(uint32_t shift, ImageInfo* info) {
    if (shift > kMaxPrescaleShift) return D3DERR_INVALIDCALL;
    return scaleOutput(shift, info) ? D3D_OK : D3DXERR_INVALIDDATA;
}

HRESULT JpegDecoder::decode(RowTarget& target) {
    return readRows(target) ? D3D_OK : D3DXERR_INVALIDDATA;
}

}  // namespace

std::unique_ptr<ImageDecoder> makeJpegDecoder(const uint8_t* data, size_t size) {
    return std::make_unique<JpegDecoder>(data, size);
}

}  // namespace platform
