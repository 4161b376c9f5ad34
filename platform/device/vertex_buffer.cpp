#include "device/vertex_buffer.h"

#include <algorithm>
#include <new>

#include "device/device.h"

namespace platform {

HRESULT VertexBuffer::create(std::shared_ptr<GlContext> context, UINT length, DWORD usage,
                             DWORD fvf, D3DPOOL pool, VertexBuffer** buffer) {
    if (buffer == nullptr || length == 0) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (!context->makeCurrent()) return D3DERR_DEVICELOST;
    VertexBuffer* created = new (std::nothrow) VertexBuffer(std::move(context), usage, fvf, pool);
    if (created == nullptr) return E_OUTOFMEMORY;
    try {
        created->memory_.assign(length, 0);
    } catch (const std::bad_alloc&) {
        created->Release();
        return E_OUTOFMEMORY;
    }

    // the GL buffer starts as a copy of the zeroed system memory
    created->buffer_ = GlObject::create(GlKind::Buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, created->buffer_.id());
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), created->memory_.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return D3D_OK;
}

VertexBuffer::VertexBuffer(std::shared_ptr<GlContext> context, DWORD usage, DWORD fvf, D3DPOOL pool)
    : context_(std::move(context)), usage_(usage), fvf_(fvf), pool_(pool) {}

VertexBuffer::~VertexBuffer() {
    if (!context_->makeCurrent()) buffer_.abandon();
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device) {
    if (device == nullptr || context_->device == nullptr) return D3DERR_INVALIDCALL;
    *device = context_->device;
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    if (data == nullptr) return D3DERR_INVALIDCALL;
    size_t offset = offsetToLock;
    // size 0 locks everything from the offset on
    size_t size = sizeToLock == 0 ? memory_.size() - std::min(offset, memory_.size()) : sizeToLock;
    if (offset >= memory_.size() || size > memory_.size() - offset) {
        *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    if (!(flags & D3DLOCK_READONLY)) {
        if (dirtyEnd_ == dirtyBegin_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
    }
    ++locks_;
    *data = memory_.data() + offset;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    if (--locks_ > 0 || dirtyEnd_ == dirtyBegin_) return D3D_OK;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_.id());
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(dirtyBegin_),
                    static_cast<GLsizeiptr>(dirtyEnd_ - dirtyBegin_), memory_.data() + dirtyBegin_);
    dirtyBegin_ = dirtyEnd_ = 0;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = static_cast<UINT>(memory_.size());
    desc->FVF = fvf_;
    return D3D_OK;
}

}  // namespace platform
