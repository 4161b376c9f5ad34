// A vertex buffer: a system-memory copy that Lock hands out, and a GL buffer that Unlock
// brings up to date.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/com_object.h"
#include "device/gl_context.h"
#include "device/gl_object.h"

namespace platform {

class VertexBuffer final : public ComObject<IDirect3DVertexBuffer9> {
public:
    // D3DERR_INVALIDCALL for a zero length or a pool it cannot serve; E_OUTOFMEMORY.
    static HRESULT create(std::shared_ptr<GlContext> context, UINT length, DWORD usage, DWORD fvf,
                          D3DPOOL pool, VertexBuffer** buffer);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    GLuint glBuffer() const { return buffer_.id(); }
    size_t size() const { return memory_.size(); }

private:
    VertexBuffer(std::shared_ptr<GlContext> context, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;

    std::shared_ptr<GlContext> context_;
    GlObject buffer_;
    std::vector<uint8_t> memory_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
    UINT locks_ = 0;
    size_t dirtyBegin_ = 0;  // the bytes written through the open locks
    size_t dirtyEnd_ = 0;
};

}  // namespace platform
