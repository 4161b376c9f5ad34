// A 2D texture with its mip chain, held by GL alone: LockRect hands out a buffer of the level
// that lives only while it is locked (zeros for a level never written, else the level read
// back from GL), and UnlockRect uploads it. Rows are uploaded in memory order, so row 0 of a
// level is v = 0.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "device/com_object.h"
#include "device/gl_context.h"
#include "device/gl_object.h"

namespace platform {

class Texture final : public ComObject<IDirect3DTexture9> {
public:
    // Formats A8R8G8B8 and X8R8G8B8; levels 0 makes the whole chain down to 1 x 1.
    static HRESULT create(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT levels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, UINT maxSize,
                          Texture** texture);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint glTexture() const { return texture_.id(); }

private:
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    struct Level {
        UINT width = 0;
        UINT height = 0;
        // while locked: D3DCOLOR words, rows top to bottom, no padding
        std::unique_ptr<uint8_t, FreeBytes> locked;
        bool readOnly = false;
        // GL holds what a lock wrote; before that the level locks as zeros (and samples as
        // GL's fresh storage, zeros on Mesa)
        bool written = false;
    };

    Texture(std::shared_ptr<GlContext> context, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;
    bool readBack(UINT level, uint8_t* pixels);
    void upload(UINT level);

    std::shared_ptr<GlContext> context_;
    GlObject texture_;
    std::vector<Level> levels_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
};

// The texture unit that the layer binds textures to while it edits them; the sampler stages
// keep units 0 to 15.
constexpr GLenum kScratchTextureUnit = 16;

}  // namespace platform
