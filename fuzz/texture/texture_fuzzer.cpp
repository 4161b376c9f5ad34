// Feeds arbitrary bytes to the image decoders: nothing may crash, read out of bounds or
// allocate more than the file can hold, and a decoded image must be complete. What decodes
// then goes through the texture loader onto a device double whose levels are exactly as
// large as the texture's, and is released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "counting_device.h"
#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Image image;
    if (FAILED(platform::decodeImage(data, size, &image))) return 0;
    if (image.width == 0 || image.height == 0 || image.width > platform::kMaxImageDimension ||
        image.height > platform::kMaxImageDimension ||
        image.texels.size() != size_t(image.width) * image.height * 4) {
        std::abort();
    }

    // the texture with its mip chain, as the viewer loads a normal map
    stress::CountingDevice device;
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr =
        D3DXCreateTextureFromFileInMemory(&device, data, static_cast<UINT>(size), &texture);
    if (SUCCEEDED(hr) != (texture != nullptr)) std::abort();
    if (texture) texture->Release();
    if (device.liveObjects != 0) std::abort();
    return 0;
}
