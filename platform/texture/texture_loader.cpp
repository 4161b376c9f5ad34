// D3DXCreateTextureFromFileA / FromFileInMemory: decode the file, then make a managed
// A8R8G8B8 texture with a full mip chain and fill every level through LockRect.
#include <cstring>
#include <memory>
#include <new>

#include "d3dx9_texture.h"
#include "file/regular_file.h"
#include "texture/image_decoder.h"

namespace platform {
namespace {

// No image file we accept is larger; a bigger one is refused before it is read.
constexpr size_t kMaxFileSize = size_t(512) << 20;

HRESULT readWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    return readRegularFile(path, kMaxFileSize, bytes) == FileRead::Done ? D3D_OK
                                                                        : D3DXERR_INVALIDDATA;
}

HRESULT fillLevel(IDirect3DTexture9* texture, UINT level, const Image& image) {
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(level, &desc))) return D3DERR_INVALIDCALL;
    if (desc.Width != image.width || desc.Height != image.height) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return D3DERR_INVALIDCALL;
    const size_t rowBytes = size_t(image.width) * 4;
    for (uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    &image.texels[y * rowBytes], rowBytes);
    }
    return texture->UnlockRect(level);
}

HRESULT createTexture(IDirect3DDevice9* device, Image image, IDirect3DTexture9** out) {
    // level 0 at the file's size; 0 levels asks for the whole chain
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = device->CreateTexture(image.width, image.height, 0, 0, D3DFMT_A8R8G8B8,
                                       D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return hr;
    if (texture == nullptr) return D3DERR_INVALIDCALL;

    // each level the box-filtered half of the one before
    DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        if (level > 0) image = halveImage(image);
        hr = fillLevel(texture, level, image);
        if (FAILED(hr)) {
            texture->Release();
            return hr;
        }
    }
    *out = texture;
    return D3D_OK;
}

HRESULT createFromBytes(IDirect3DDevice9* device, const uint8_t* data, size_t size,
                        IDirect3DTexture9** texture) {
    Image image;
    HRESULT hr = decodeImage(data, size, &image);
    if (FAILED(hr)) return hr;
    try {
        return createTexture(device, std::move(image), texture);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return platform::createFromBytes(device, bytes.data(), bytes.size(), texture);
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, const void* srcData,
                                                 UINT srcDataSize, LPDIRECT3DTEXTURE9* texture) {
    if (device == nullptr || srcData == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    return platform::createFromBytes(device, static_cast<const uint8_t*>(srcData), srcDataSize,
                                     texture);
}
