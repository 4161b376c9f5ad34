// Test doubles of the device and its vertex buffer: every call the model makes is written
// to one log, and the buffer keeps the bytes written into it. The rest is the base double's.
#pragma once

#include <string>
#include <vector>

#include "support/device_double.h"

class RecordingDevice;

// Lives as long as its device; filled with 0xAB so that unwritten bytes show.
class RecordingVertexBuffer
    : public test_support::NullVertexBuffer<test_support::Ownership::HeldByTest> {
public:
    RecordingVertexBuffer(RecordingDevice* device, int id, UINT length, DWORD usage, DWORD fvf,
                          D3DPOOL pool, HRESULT lockResult);

    ULONG Release() override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    int id() const { return id_; }

private:
    RecordingDevice* owner_;
    int id_;
    HRESULT lockResult_;
};

class RecordingDevice : public test_support::NullDevice {
public:
    ~RecordingDevice() override;

    // What CreateVertexBuffer and Lock answer (a buffer of 0 bytes is always refused).
    HRESULT createResult = D3D_OK;
    HRESULT lockResult = D3D_OK;
    // The log: one line per call, e.g. "CreateVertexBuffer 168 0x28 0x50312 1".
    std::vector<std::string> log;
    // Every buffer created, in order; they live as long as the device.
    std::vector<RecordingVertexBuffer*> buffers;
    // The material blocks passed to SetMaterial, in order.
    std::vector<D3DMATERIAL9> materials;

    void Record(const std::string& line) { log.push_back(line); }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                            UINT offsetInBytes, UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override;

protected:
    // Everything else the model must not call: each is logged as "unexpected <name>".
    HRESULT unhandled(const char* call) override;
};
