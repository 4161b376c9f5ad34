/*
 * Creates a Texture whose level sizes and GL storage are fixed at creation, and serves each lock
 * with a heap copy of the whole level. LockRect fills that copy with zeros, or with what readBack
 * fetches from GL, and returns a pointer into it. UnlockRect uploads the copy unless the lock was
 * read-only, then frees it. An upload marks the level written, which switches its later locks from
 * zeros to read-back. Each level locks on its own and cannot be locked twice before it is
 * unlocked.
 */
#include "device/texture.h"

#include <new>

#include "device/device.h"

namespace platform {
namespace {

constexpr UINT kBytesPerPixel = 4;

// Counts the levels down to 1 along the longer side: 256 x 64 halves 256 eight times, giving 9
// levels.
UINT fullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT size = width > height ? width : height; size > 1; size >>= 1) ++levels;
    return levels;
}

}  // namespace

HRESULT Texture::create(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT levels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, UINT maxSize,
                        Texture** texture) {
    if (texture == nullptr || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    if (width > maxSize || height > maxSize) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP))
        return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    UINT chain = fullChainLength(width, height);
    if (levels == 0) levels = chain;
    if (levels > chain) return D3DERR_INVALIDCALL;
    if (!context->makeCurrent()) return D3DERR_DEVICELOST;

    Texture* created = new (std::nothrow) Texture(std::move(context), usage, format, pool);
    if (created == nullptr) return E_OUTOFMEMORY;
    try {
        created->levels_.resize(levels);
    } catch (const std::bad_alloc&) {
        created->Release();
        return E_OUTOFMEMORY;
    }
    for (UINT i = 0; i < levels; ++i) {
        Level& level = created->levels_[i];
        // Each level halves, with a floor of 1: level 7 of 256 x 64 is 2 x 1.
        level.width = width >> i > 0 ? width >> i : 1;
        level.height = height >> i > 0 ? height >> i : 1;
    }

    // GL's storage for every level, filled by the first unlock; X8R8G8B8 keeps no alpha, so
    // sampling reads alpha 1
    created->texture_ = GlObject::create(GlKind::Texture);
    // Binding on the scratch unit leaves units 0 to 15, held by the sampler stages, as they were;
    // the binding is cleared afterwards.
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, created->texture_.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // MAX_LEVEL limits sampling to the levels made, so a texture with fewer levels than the full
    // chain is still complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    // Pixels are 4 bytes, so an alignment of 4 never pads, and a row length of 0 reads rows packed
    // tight, as the locked buffer lays them out.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLint internalFormat = format == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8;
    for (UINT i = 0; i < levels; ++i) {
        const Level& level = created->levels_[i];
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), internalFormat,
                     static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                     GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

Texture::Texture(std::shared_ptr<GlContext> context, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : context_(std::move(context)), usage_(usage), format_(format), pool_(pool) {}

Texture::~Texture() {
    // The GL texture is abandoned rather than deleted only when the context cannot be made
    // current.
    if (!context_->makeCurrent()) texture_.abandon();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
    if (device == nullptr || context_->device == nullptr) return D3DERR_INVALIDCALL;
    *device = context_->device;
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = levels_[level].width;
    desc->Height = levels_[level].height;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (lockedRect == nullptr || level >= levels_.size() || levels_[level].locked)
        return D3DERR_INVALIDCALL;
    Level& target = levels_[level];
    LONG left = 0, top = 0;
    if (rect != nullptr) {
        // Right and bottom are exclusive: on a 64-wide level, right 64 is accepted and 65 refused;
        // an empty or inverted rectangle is refused.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || static_cast<UINT>(rect->right) > target.width ||
            static_cast<UINT>(rect->bottom) > target.height)
            return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }

    // the level's bytes: fresh zeros (calloc takes them from the system, cleared for free)
    // until a lock has written it, then what GL holds
    INT pitch = static_cast<INT>(target.width * kBytesPerPixel);
    // The buffer always spans the whole level, whatever the rectangle, so upload can send the
    // whole level and texels outside the rectangle keep their read-back values.
    size_t bytes = static_cast<size_t>(pitch) * target.height;
    uint8_t* pixels =
        static_cast<uint8_t*>(target.written ? std::malloc(bytes) : std::calloc(bytes, 1));
    if (pixels == nullptr) return E_OUTOFMEMORY;
    target.locked.reset(pixels);
    // If the read-back fails, the buffer is dropped so the level is not left locked.
    if (target.written && !readBack(level, pixels)) {
        target.locked.reset();
        return D3DERR_DEVICELOST;
    }
    lockedRect->Pitch = pitch;
    // The pointer is moved to the rectangle's corner while Pitch stays the whole level's: left 8,
    // top 2 on a 64-wide level gives 2 x 256 + 8 x 4 = 544 bytes.
    lockedRect->pBits = pixels + static_cast<size_t>(top) * static_cast<size_t>(pitch) +
                        static_cast<size_t>(left) * kBytesPerPixel;
    target.readOnly = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
    HRESULT result = D3D_OK;
    // A read-only lock uploads nothing and leaves written as it was.
    if (!levels_[level].readOnly) {
        // Without a current context the edits are lost, but the buffer is still freed, so the
        // level unlocks either way.
        if (context_->makeCurrent()) {
            upload(level);
        } else {
            result = D3DERR_DEVICELOST;
        }
    }
    levels_[level].locked.reset();
    return result;
}

bool Texture::readBack(UINT index, uint8_t* pixels) {
    if (!context_->makeCurrent()) return false;
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture_.id());
    // These pack settings match the locked buffer's tight rows, so glGetTexImage fills exactly
    // pitch x height bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(index), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void Texture::upload(UINT index) {
    Level& level = levels_[index];
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture_.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, 0,
                    static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, level.locked.get());
    glBindTexture(GL_TEXTURE_2D, 0);
    // From here on, locks of this level read back from GL instead of starting from zeros.
    level.written = true;
}

}  // namespace platform
