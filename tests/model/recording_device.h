// Test doubles of the device and its vertex buffer: every call the model makes is written
// to one log, and the buffer keeps the bytes written into it.
#pragma once

#include <string>
#include <vector>

#include "d3d9.h"

class RecordingDevice;

class RecordingVertexBuffer : public IDirect3DVertexBuffer9 {
public:
    RecordingVertexBuffer(RecordingDevice* device, int id, UINT length, HRESULT lockResult)
        : device_(device), id_(id), bytes_(length, 0xAB), lockResult_(lockResult) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    int id() const { return id_; }
    ULONG references() const { return references_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    RecordingDevice* device_;
    int id_;
    ULONG references_ = 1;
    std::vector<unsigned char> bytes_;  // filled with 0xAB so that unwritten bytes show
    HRESULT lockResult_;
};

class RecordingDevice : public IDirect3DDevice9 {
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

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                            UINT offsetInBytes, UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override;

    // Everything else the model must not call: each is logged as "unexpected <name>".
    HRESULT Clear(DWORD, const void*, DWORD, D3DCOLOR, float, DWORD) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT GetDeviceCaps(D3DCAPS9*) override;
    HRESULT SetViewport(const D3DVIEWPORT9*) override;
    HRESULT GetViewport(D3DVIEWPORT9*) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override;
    HRESULT GetMaterial(D3DMATERIAL9*) override;
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                          HANDLE*) override;
    HRESULT GetFVF(DWORD*) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override;
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override;
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override;
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override;
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override;
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9**) override;
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override;
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override;
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override;
};
