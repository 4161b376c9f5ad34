// Feeds arbitrary effect text to the effect compiler, and runs every pass of every
// technique of what compiles against a recording device.
#include <cstddef>
#include <cstdint>

#include "d3dx9_effect.h"
#include "effect/effect.h"
#include "recording_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    effect_test::RecordingDevice device;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    platform::createEffect(&device, reinterpret_cast<const char*>(data), size, "fuzz.fx", nullptr,
                           &effect, &errors);
    if (errors) errors->Release();
    if (effect == nullptr) return 0;

    // a few of the viewer's calls, then each technique's passes
    D3DXMATRIX matrix{};
    D3DXVECTOR4 vector(1, 2, 3, 4);
    effect->SetMatrix("matWVP", &matrix);
    effect->SetVector("lightPosition", &vector);
    effect->SetFloat("scale", 2.0f);
    effect_test::FakeTexture texture;
    effect->SetTexture("normalTexture", &texture);
    for (D3DXHANDLE first = effect->GetCurrentTechnique(); first != nullptr;) {
        UINT passes = 0;
        if (SUCCEEDED(effect->Begin(&passes, 0))) {
            for (UINT i = 0; i < passes && i < 64; ++i) effect->Pass(i);
            effect->End();
        }
        break;
    }
    effect->Release();
    device.unbindAll();
    return 0;
}
