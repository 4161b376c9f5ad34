// The Direct3D 9 device over OpenGL 3.3 core.
//
// Direct3D's conventions meet GL's here:
// - The back buffer is a framebuffer object whose first row is the top row of the picture;
//   shaders end with kDirect3DClipToGl, which flips y and maps depth 0..1 to GL's -1..1.
//   Present flips the picture again as it draws it into the window.
// - Because of that flip, Direct3D's clockwise-on-screen front faces are GL's
//   counter-clockwise ones: D3DCULL_CCW culls GL's back faces, D3DCULL_CW its front faces.
// - Viewport, scissor and clear rectangles keep their top-left origin: FBO rows count from the top.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "device/com_object.h"
#include "device/gl_context.h"
#include "device/gl_object.h"
#include "device/presenter.h"
#include "device/shader.h"
#include "device/texture.h"
#include "device/vertex_buffer.h"
#include "device/vertex_layout.h"

namespace platform {

// The widest and tallest texture the device reports and makes: what a Direct3D 9 part of
// shader model 3 offers, or less where GL offers less.
constexpr UINT kMaxTextureSize = 4096;

// Capabilities of the GL device; maxTextureSize is the device's (kMaxTextureSize or GL's
// GL_MAX_TEXTURE_SIZE, whichever is less) when a context exists.
D3DCAPS9 deviceCaps(UINT adapter, UINT maxTextureSize);

class Device final : public ComObject<IDirect3DDevice9> {
public:
    static HRESULT create(HWND focusWindow, D3DPRESENT_PARAMETERS* parameters, Device** device);

    // Frame
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;

    // Fixed state
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;

    // Resources
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;

    // Vertex input and drawing
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                            UINT offsetInBytes, UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                            const void* vertexData, UINT vertexStride) override;

    // Textures and samplers
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;

    // Shaders
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data,
                                     UINT vector4fCount) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data,
                                    UINT vector4fCount) override;

    // Drops the linked programs that use a shader that is going away.
    void forgetShader(uint64_t serial);
    // Test access (device_testing.h).
    bool readBackBuffer(std::vector<uint32_t>* argbRows, UINT* width, UINT* height);
    unsigned drainGlErrors();

private:
    static constexpr size_t kRenderStateCount = 256;
    static constexpr size_t kSamplerStateCount =
        14;  // D3DSAMP_ADDRESSU (1) .. D3DSAMP_DMAPOFFSET (13)
    static constexpr size_t kTransformCount =
        2 + 8 + 256;  // view, projection, 8 texture, 256 world

    struct ConstantFile {
        float registers[kConstantRegisterCount][4] = {};
        UINT dirtyBegin = 0;
        UINT dirtyEnd = 0;
    };

    struct Program {
        uint64_t vertexSerial = 0;
        uint64_t pixelSerial = 0;
        GlObject program;
        bool linked = false;
    };

    Device(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters);
    ~Device() override;
    HRESULT initialize(D3DFORMAT depthFormat);

    void applyRenderState(D3DRENDERSTATETYPE state);
    void applySamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type);
    void applyColorMask();
    HRESULT setConstants(ConstantFile& file, UINT start, const float* data, UINT count);
    void uploadConstants(ConstantFile& file, const GlObject& buffer);
    const Program* currentProgram();
    Program* linkProgram();
    HRESULT draw(D3DPRIMITIVETYPE type, UINT primitiveCount, GLuint buffer, size_t bufferSize,
                 size_t offset, UINT stride, UINT firstVertex);

    // declared first so that the context outlives every GL object of the device
    std::shared_ptr<GlContext> context_;
    D3DPRESENT_PARAMETERS parameters_;
    UINT width_;
    UINT height_;
    bool keepsAlpha_;  // A8R8G8B8, not X8R8G8B8
    bool hasDepth_ = false;
    bool hasStencil_ = false;
    UINT maxTextureSize_ = 0;
    bool anisotropy_ = false;
    bool mirrorOnce_ = false;

    GlObject framebuffer_;
    GlObject colorBuffer_;  // a texture, which Present draws from
    GlObject depthBuffer_;
    GlObject vertexArray_;
    GlObject userBuffer_;  // the vertices of DrawPrimitiveUP
    size_t userBufferSize_ = 0;
    GlObject constantBuffers_[2];  // vertex, pixel: binding points 0 and 1
    GlObject samplers_[kSamplerStageCount];
    Presenter presenter_;

    std::array<DWORD, kRenderStateCount> renderStates_{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplerStageCount> samplerStates_{};
    std::array<D3DMATRIX, kTransformCount> transforms_{};
    D3DMATERIAL9 material_{};
    D3DVIEWPORT9 viewport_{};
    bool inScene_ = false;

    std::array<Texture*, kSamplerStageCount> textures_{};
    VertexBuffer* streamBuffer_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    DWORD fvf_ = 0;
    VertexLayout layout_;
    bool layoutValid_ = false;
    VertexShader* vertexShader_ = nullptr;
    PixelShader* pixelShader_ = nullptr;
    ConstantFile constants_[2];

    std::vector<std::unique_ptr<Program>> programs_;
    const Program* program_ = nullptr;
    bool programDirty_ = true;
    // what the vertex array's attributes read now, so that an unchanged draw re-specifies nothing
    GLuint inputBuffer_ = 0;
    size_t inputOffset_ = 0;
    UINT inputStride_ = 0;
    bool inputDirty_ = true;
};

}  // namespace platform
