#include "recording_device.h"

#include <cstdarg>
#include <cstdio>

namespace {
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof(text), pattern, args);
    va_end(args);
    return text;
}
}  // namespace

ULONG RecordingVertexBuffer::Release() {
    device_->Record(format("Release vb%d", id_));
    return --references_;
}

HRESULT RecordingVertexBuffer::GetDevice(IDirect3DDevice9** device) {
    *device = device_;
    return D3D_OK;
}

HRESULT RecordingVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    device_->Record(format("Lock vb%d %u %u %u", id_, offset, size, flags));
    if (lockResult_ < 0) return lockResult_;
    *data = bytes_.data();
    return D3D_OK;
}

HRESULT RecordingVertexBuffer::Unlock() {
    device_->Record(format("Unlock vb%d", id_));
    return D3D_OK;
}

HRESULT RecordingVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    desc->Size = static_cast<UINT>(bytes_.size());
    return D3D_OK;
}

RecordingDevice::~RecordingDevice() {
    for (RecordingVertexBuffer* buffer : buffers) delete buffer;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer,
                                            HANDLE* sharedHandle) {
    Record(format("CreateVertexBuffer %u 0x%x 0x%x %u%s", length, usage, fvf, pool,
                  sharedHandle ? " shared" : ""));
    if (createResult < 0) return createResult;
    if (length == 0) return D3DERR_INVALIDCALL;  // as the device refuses an empty buffer
    auto* buffer =
        new RecordingVertexBuffer(this, static_cast<int>(buffers.size()) + 1, length, lockResult);
    buffers.push_back(buffer);
    *vertexBuffer = buffer;
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                         UINT offsetInBytes, UINT stride) {
    int id = 0;
    for (RecordingVertexBuffer* buffer : buffers)
        if (buffer == streamData) id = buffer->id();
    Record(format("SetStreamSource %u vb%d %u %u", streamNumber, id, offsetInBytes, stride));
    return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    Record(format("SetFVF 0x%x", fvf));
    return D3D_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
    Record(format("SetMaterial diffuse %g %g %g %g power %g", material->Diffuse.r,
                  material->Diffuse.g, material->Diffuse.b, material->Diffuse.a, material->Power));
    materials.push_back(*material);
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                       UINT primitiveCount) {
    Record(format("DrawPrimitive %u %u %u", primitiveType, startVertex, primitiveCount));
    return D3D_OK;
}

#define UNEXPECTED(name)             \
    do {                             \
        Record("unexpected " #name); \
        return E_NOTIMPL;            \
    } while (0)

HRESULT RecordingDevice::Clear(DWORD, const void*, DWORD, D3DCOLOR, float, DWORD) {
    UNEXPECTED(Clear);
}
HRESULT RecordingDevice::BeginScene() {
    UNEXPECTED(BeginScene);
}
HRESULT RecordingDevice::EndScene() {
    UNEXPECTED(EndScene);
}
HRESULT RecordingDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    UNEXPECTED(Present);
}
HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9*) {
    UNEXPECTED(GetDeviceCaps);
}
HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9*) {
    UNEXPECTED(SetViewport);
}
HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9*) {
    UNEXPECTED(GetViewport);
}
HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE, DWORD) {
    UNEXPECTED(SetRenderState);
}
HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE, DWORD*) {
    UNEXPECTED(GetRenderState);
}
HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) {
    UNEXPECTED(SetTransform);
}
HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) {
    UNEXPECTED(GetTransform);
}
HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9*) {
    UNEXPECTED(GetMaterial);
}
HRESULT RecordingDevice::CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                       IDirect3DTexture9**, HANDLE*) {
    UNEXPECTED(CreateTexture);
}
HRESULT RecordingDevice::GetFVF(DWORD*) {
    UNEXPECTED(GetFVF);
}
HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) {
    UNEXPECTED(DrawPrimitiveUP);
}
HRESULT RecordingDevice::SetTexture(DWORD, IDirect3DBaseTexture9*) {
    UNEXPECTED(SetTexture);
}
HRESULT RecordingDevice::GetTexture(DWORD, IDirect3DBaseTexture9**) {
    UNEXPECTED(GetTexture);
}
HRESULT RecordingDevice::SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) {
    UNEXPECTED(SetSamplerState);
}
HRESULT RecordingDevice::GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) {
    UNEXPECTED(GetSamplerState);
}
HRESULT RecordingDevice::CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) {
    UNEXPECTED(CreateVertexShader);
}
HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9*) {
    UNEXPECTED(SetVertexShader);
}
HRESULT RecordingDevice::GetVertexShader(IDirect3DVertexShader9**) {
    UNEXPECTED(GetVertexShader);
}
HRESULT RecordingDevice::SetVertexShaderConstantF(UINT, const float*, UINT) {
    UNEXPECTED(SetVertexShaderConstantF);
}
HRESULT RecordingDevice::CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) {
    UNEXPECTED(CreatePixelShader);
}
HRESULT RecordingDevice::SetPixelShader(IDirect3DPixelShader9*) {
    UNEXPECTED(SetPixelShader);
}
HRESULT RecordingDevice::GetPixelShader(IDirect3DPixelShader9**) {
    UNEXPECTED(GetPixelShader);
}
HRESULT RecordingDevice::SetPixelShaderConstantF(UINT, const float*, UINT) {
    UNEXPECTED(SetPixelShaderConstantF);
}
