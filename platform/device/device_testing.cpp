/*
 * Forwards the test hooks to this layer's Device after a dynamic_cast, answering false or 0 when
 * the interface comes from another implementation.
 */
#include "device/device_testing.h"

#include "device/device.h"

namespace platform {

bool readBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>* argbRows, UINT* width,
                    UINT* height) {
    Device* ours = dynamic_cast<Device*>(device);
    return ours != nullptr && ours->readBackBuffer(argbRows, width, height);
}

unsigned drainGlErrors(IDirect3DDevice9* device) {
    Device* ours = dynamic_cast<Device*>(device);
    return ours == nullptr ? 0 : ours->drainGlErrors();
}

}  // namespace platform
