// D3DXCreateTextureFromFileA / FromFileInMemory: read the file's header, make a managed
// A8R8G8B8 texture of its size, or of the size it halves to where the device takes no more,
// with a full mip chain; decode the file straight into level 0 (or through a box reduction to
// it) and box-filter each further level from the one before, every level locked once.
#include <algorithm>
#include <memory>
#include <new>

#include "d3dx9_texture.h"
#include "file/regular_file.h"
#include "texture/image_decoder.h"
#include "texture/image_reduction.h"

namespace platform {
namespace {

// A bitmap's sizes and offsets are 32-bit, and a 32-bit bitmap of the largest size decoders
// take holds 1 GiB of rows: no image file we read needs to be larger, and a larger one is
// refused before it is read.
constexpr size_t kMaxFileSize = size_t(4) << 30;

// The most that reducing an image may hold for the whole image beside the texture: the full
// image of a decoder that needs every row at once (an interlaced PNG), or the working memory
// of one that keeps the whole image as it decodes (a multi-scan JPEG). A larger image of those
// forms is refused where the device takes no texture of its size.
constexpr uint64_t kMaxWholeImageBytes = uint64_t(96) << 20;

HRESULT readWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    return readRegularFile(path, kMaxFileSize, bytes) == FileRead::Done ? D3D_OK
                                                                        : D3DXERR_INVALIDDATA;
}

// The texture's levels, each locked while it is written and while the next is made from it.
class LevelLocks {
public:
    explicit LevelLocks(IDirect3DTexture9* texture) : texture_(texture) {}
    ~LevelLocks() {
        for (UINT level : locked_) {
            if (level != kNone) texture_->UnlockRect(level);
        }
    }

    // Locks the whole level, which must be width x height, into one of two slots.
    HRESULT lock(UINT level, uint32_t width, uint32_t height, TexelRows* rows) {
        D3DSURFACE_DESC desc;
        if (FAILED(texture_->GetLevelDesc(level, &desc))) return D3DERR_INVALIDCALL;
        if (desc.Width != width || desc.Height != height) return D3DERR_INVALIDCALL;
        D3DLOCKED_RECT locked;
        HRESULT hr = texture_->LockRect(level, &locked, nullptr, 0);
        if (FAILED(hr)) return hr;
        if (locked.Pitch < 0 || size_t(locked.Pitch) < size_t(width) * 4) {
            texture_->UnlockRect(level);
            return D3DERR_INVALIDCALL;
        }
        locked_[level % 2] = level;
        *rows = TexelRows{static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch)};
        return D3D_OK;
    }
    HRESULT unlock(UINT level) {
        locked_[level % 2] = kNone;
        return texture_->UnlockRect(level);
    }

private:
    static constexpr UINT kNone = ~0u;
    IDirect3DTexture9* texture_;
    UINT locked_[2] = {kNone, kNone};
};

// Level 0 from what the decoder writes (`decoded`, of its size): the same size, or reduced by
// the blocks of `level`.
HRESULT decodeLevelZero(ImageDecoder* decoder, const ImageInfo& decoded, const Reduction& level,
                        const TexelRows& rows) {
    // the decoder's rows are the level's
    if (decoded.width == level.width && decoded.height == level.height) {
        WholeImageRows target(rows);
        return decoder->decode(target);
    }
    ReducingRows reducer(decoded.width, level.shiftX, level.shiftY, rows, level.width,
                         level.height);
    if (!decoded.needsEveryRow) return decoder->decode(reducer);

    // every row decoded first, then reduced
    std::vector<uint8_t> whole(size_t(decoded.width) * decoded.height * 4);
    const TexelRows wholeRows{whole.data(), size_t(decoded.width) * 4};
    WholeImageRows target(wholeRows);
    HRESULT hr = decoder->decode(target);
    if (FAILED(hr)) return hr;
    for (uint32_t y = 0; y < decoded.height; ++y) reducer.addRow(y, wholeRows.row(y));
    return D3D_OK;
}

HRESULT fillLevels(IDirect3DTexture9* texture, ImageDecoder* decoder, const ImageInfo& decoded,
                   const Reduction& levelZero) {
    LevelLocks locks(texture);
    // level 0: the file's texels
    uint32_t width = levelZero.width, height = levelZero.height;
    TexelRows above;
    HRESULT hr = locks.lock(0, width, height, &above);
    if (FAILED(hr)) return hr;
    hr = decodeLevelZero(decoder, decoded, levelZero, above);
    if (FAILED(hr)) return hr;

    // each further level halved from the one above, which is then done
    const UINT levels = texture->GetLevelCount();
    for (UINT level = 1; level < levels; ++level) {
        TexelRows rows;
        hr = locks.lock(level, halfSize(width), halfSize(height), &rows);
        if (FAILED(hr)) return hr;
        halveTexels(above, width, height, rows);
        hr = locks.unlock(level - 1);
        if (FAILED(hr)) return hr;
        above = rows;
        width = halfSize(width), height = halfSize(height);
    }
    return locks.unlock(levels - 1);
}

HRESULT createFromBytes(IDirect3DDevice9* device, const uint8_t* data, size_t size,
                        IDirect3DTexture9** out) {
    // header, and a size the device takes
    std::unique_ptr<ImageDecoder> decoder = makeImageDecoder(data, size);
    if (decoder == nullptr) return D3DXERR_INVALIDDATA;
    ImageInfo info;
    HRESULT hr = decoder->readHeader(&info);
    if (FAILED(hr)) return hr;
    D3DCAPS9 caps{};
    hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;
    Reduction levelZero;
    if (!reductionToFit(info.width, info.height, caps.MaxTextureWidth, caps.MaxTextureHeight,
                        &levelZero)) {
        return D3DERR_NOTAVAILABLE;
    }

    // an image larger than that: scaled down in the decoder as far as it goes alike in both
    // directions, the rest by box reduction, holding no more of the whole image than allowed
    if (levelZero.reduces()) {
        const uint32_t shift =
            std::min({levelZero.shiftX, levelZero.shiftY, info.maxPrescaleShift});
        if (shift > 0) {
            hr = decoder->prescale(shift, &info);
            if (FAILED(hr)) return hr;
            // what is left of the blocks, on the decoder's smaller rows
            levelZero.shiftX -= shift, levelZero.shiftY -= shift;
        }
        const uint64_t whole =
            info.workingBytes + (info.needsEveryRow ? uint64_t(info.width) * info.height * 4 : 0);
        if (whole > kMaxWholeImageBytes) return D3DERR_NOTAVAILABLE;
    }

    // level 0 at that size; 0 levels asks for the whole chain
    IDirect3DTexture9* texture = nullptr;
    hr = device->CreateTexture(levelZero.width, levelZero.height, 0, 0, D3DFMT_A8R8G8B8,
                               D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return hr;
    if (texture == nullptr || texture->GetLevelCount() == 0) {
        if (texture != nullptr) texture->Release();
        return D3DERR_INVALIDCALL;
    }
    hr = fillLevels(texture, decoder.get(), info, levelZero);
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

}  // namespace
}  // namespace platform

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile,
                                          LPDIRECT3DTEXTURE9* texture) {
    if (device == nullptr || srcFile == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes;
    try {
        HRESULT hr = platform::readWholeFile(srcFile, &bytes);
        if (FAILED(hr)) return hr;
        return platform::createFromBytes(device, bytes.data(), bytes.size(), texture);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, const void* srcData,
                                                 UINT srcDataSize, LPDIRECT3DTEXTURE9* texture) {
    if (device == nullptr || srcData == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    try {
        return platform::createFromBytes(device, static_cast<const uint8_t*>(srcData), srcDataSize,
                                         texture);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
