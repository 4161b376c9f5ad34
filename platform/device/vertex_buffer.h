// A vertex buffer: a GL buffer, which Lock maps into memory and Unlock unmaps, so that no copy
// of its contents is kept beside the driver's.
#pragma once

#include <cstdint>
#include <memory>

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
    size_t size() const { return size_; }
    bool locked() const { return locks_ > 0; }

private:
    VertexBuffer(std::shared_ptr<GlContext> context, size_t size, DWORD usage, DWORD fvf,
                 D3DPOOL pool);
    ~VertexBuffer() override;

    std::shared_ptr<GlContext> context_;
    GlObject buffer_;
    size_t size_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
    UINT locks_ = 0;
    uint8_t* mapped_ = nullptr;  // the GL buffer's mapping while locked
};

}  // namespace platform
