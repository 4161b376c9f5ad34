// Test hooks of the Direct3D device: reading the back buffer back and the GL error state.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9.h"

namespace platform {

// The back buffer as D3DCOLOR values (0xAARRGGBB), first row = top row of the picture.
// False when the device is not one of this layer's.
bool readBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>* argbRows, UINT* width,
                    UINT* height);

// Number of GL errors raised on the device's context since the last call (and clears them).
unsigned drainGlErrors(IDirect3DDevice9* device);

}  // namespace platform
