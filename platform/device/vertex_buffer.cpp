/*
 * Wraps a GL buffer as a Direct3D 9 vertex buffer. create allocates storage of the given length
 * with undefined contents. Lock maps the whole buffer on the first of any nested locks and returns
 * a pointer at the requested offset. Unlock unmaps the buffer when the last lock is released.
 * Locks are counted, so each Lock needs a matching Unlock.
 */
#include "device/vertex_buffer.h"

#include <algorithm>
#include <new>

#include <epoxy/gl.h>

#include "device/device.h"

namespace platform {

HRESULT VertexBuffer::create(std::shared_ptr<GlContext> context, UINT length, DWORD usage,
                             DWORD fvf, D3DPOOL pool, VertexBuffer** buffer) {
    if (buffer == nullptr || length == 0) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (!context->makeCurrent()) return D3DERR_DEVICELOST;
    VertexBuffer* created =
        new (std::nothrow) VertexBuffer(std::move(context), length, usage, fvf, pool);
    if (created == nullptr) return E_OUTOFMEMORY;

    // GL storage only, its contents undefined as a new Direct3D buffer's are: nothing is
    // written to it until a lock does
    created->buffer_ = GlObject::create(GlKind::Buffer);
    // GL_COPY_WRITE_BUFFER is a binding point that vertex fetch does not read, so creating or
    // mapping a buffer leaves the array and element buffer bindings as they were.
    glBindBuffer(GL_COPY_WRITE_BUFFER, created->buffer_.id());
    // D3DUSAGE_DYNAMIC only picks GL's usage hint; the storage asked for is the same.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), nullptr,
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return D3D_OK;
}

VertexBuffer::VertexBuffer(std::shared_ptr<GlContext> context, size_t size, DWORD usage, DWORD fvf,
                           D3DPOOL pool)
    : context_(std::move(context)), size_(size), usage_(usage), fvf_(fvf), pool_(pool) {}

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
    (void)flags;  // the mapping serves reads and writes alike
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = nullptr;
    size_t offset = offsetToLock;
    // size 0 locks everything from the offset on
    size_t size = sizeToLock == 0 ? size_ - std::min(offset, size_) : sizeToLock;
    // The min keeps size_ - offset from wrapping. With size_ 100, offset 40 and size 0, the lock
    // covers 60 bytes. Offset 120 gives size 0 and is then refused, as is offset 40 with size 70.
    if (offset >= size_ || size > size_ - offset) return D3DERR_INVALIDCALL;

    // the first lock maps the whole GL buffer; nested locks share that mapping
    if (locks_ == 0) {
        if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_.id());
        mapped_ = static_cast<uint8_t*>(glMapBufferRange(GL_COPY_WRITE_BUFFER, 0,
                                                         static_cast<GLsizeiptr>(size_),
                                                         GL_MAP_READ_BIT | GL_MAP_WRITE_BIT));
        // A failed map returns before counting, so locks_ stays 0 and the next Lock maps again.
        if (mapped_ == nullptr) return D3DERR_INVALIDCALL;
    }
    ++locks_;
    *data = mapped_ + offset;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    // Inner unlocks only count down; the mapping stays until the outermost one.
    if (--locks_ > 0) return D3D_OK;
    // mapped_ is cleared first, so no later Lock reuses it; the next first lock maps afresh.
    mapped_ = nullptr;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_.id());
    // false: the driver lost the contents while mapped
    return glUnmapBuffer(GL_COPY_WRITE_BUFFER) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    // size_ came from a UINT length, so the cast loses nothing.
    desc->Size = static_cast<UINT>(size_);
    desc->FVF = fvf_;
    return D3D_OK;
}

}  // namespace platform
