/*
 * Stands in for the rendering device while the model runs. Each call it receives, and each Lock,
 * Unlock and Release on a buffer it made, appends one formatted line to the device's log.
 * createResult and lockResult let a test force failures. The device keeps every buffer it creates
 * and deletes them when it is destroyed, so a buffer must not outlive its device. Calls the model
 * is not expected to make are logged through unhandled and answer E_NOTIMPL.
 */
#include "recording_device.h"

#include <cstdarg>
#include <cstdio>

namespace {
// The attribute lets the compiler check the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    // Lines longer than 255 characters are cut short.
    vsnprintf(text, sizeof(text), pattern, args);
    va_end(args);
    return text;
}
}  // namespace

RecordingVertexBuffer::RecordingVertexBuffer(RecordingDevice* device, int id, UINT length,
                                             DWORD usage, DWORD fvf, D3DPOOL pool,
                                             HRESULT lockResult)
    : NullVertexBuffer(device, length, usage, fvf, pool, 0xAB),
      owner_(device),
      id_(id),
      lockResult_(lockResult) {}

// The release is logged before it is passed to the base class.
ULONG RecordingVertexBuffer::Release() {
    owner_->Record(format("Release vb%d", id_));
    return NullVertexBuffer::Release();
}

HRESULT RecordingVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    owner_->Record(format("Lock vb%d %u %u %u", id_, offset, size, flags));
    // A forced failure is returned after logging, without reaching the base Lock, so the caller
    // gets no data pointer from it.
    if (FAILED(lockResult_)) return lockResult_;
    return NullVertexBuffer::Lock(offset, size, data, flags);
}

HRESULT RecordingVertexBuffer::Unlock() {
    owner_->Record(format("Unlock vb%d", id_));
    return NullVertexBuffer::Unlock();
}

RecordingDevice::~RecordingDevice() {
    for (RecordingVertexBuffer* buffer : buffers) delete buffer;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer,
                                            HANDLE* sharedHandle) {
    Record(format("CreateVertexBuffer %u 0x%x 0x%x %u%s", length, usage, fvf, pool,
                  sharedHandle ? " shared" : ""));
    // A forced failure is checked before the length, so it wins even for a zero-length request,
    // and nothing is created.
    if (createResult < 0) return createResult;
    if (length == 0) return D3DERR_INVALIDCALL;  // as the device refuses an empty buffer
    // Ids start at 1, so buffers[k] has id k+1. SetStreamSource logs vb0 for null or for a buffer
    // this device did not create.
    auto* buffer = new RecordingVertexBuffer(this, static_cast<int>(buffers.size()) + 1, length,
                                             usage, fvf, pool, lockResult);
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
    // The block is copied, so later changes to the model's material do not alter what was
    // recorded.
    materials.push_back(*material);
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                       UINT primitiveCount) {
    Record(format("DrawPrimitive %u %u %u", primitiveType, startVertex, primitiveCount));
    return D3D_OK;
}

HRESULT RecordingDevice::unhandled(const char* call) {
    Record(format("unexpected %s", call));
    return E_NOTIMPL;
}
