// Device creation and release, the frame, fixed state and resource creation.
#include "device/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "window/window_internal.h"

namespace platform {
namespace {

// One stage's uniform buffer: each constant register is four floats, 16 bytes.
constexpr size_t kConstantBufferBytes = kConstantRegisterCount * 4 * sizeof(float);

// One entry of the default table: a state and the value initialize stores for it.
struct StateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Direct3D 9's initial render states (ZENABLE follows the depth buffer; see initialize).
constexpr StateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, 2 /* D3DSHADE_GOURAUD */},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SCISSORTESTENABLE, FALSE},
};

// The render states that change GL state.
constexpr D3DRENDERSTATETYPE kGlRenderStates[] = {
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,      D3DRS_ZFUNC,    D3DRS_CULLMODE,
    D3DRS_FILLMODE,         D3DRS_ALPHABLENDENABLE,  D3DRS_SRCBLEND, D3DRS_BLENDOP,
    D3DRS_COLORWRITEENABLE, D3DRS_SCISSORTESTENABLE,
};

// Refuses values outside 1 to 8 without touching *function, so the caller keeps the previous GL
// depth function; D3DCMP_GREATER 5 gives GL_NEVER + 4, GL_GREATER.
bool compareFunction(DWORD value, GLenum* function) {
    // D3DCMP_NEVER .. D3DCMP_ALWAYS are in GL's order, GL_NEVER .. GL_ALWAYS
    if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS) return false;
    *function = GL_NEVER + (value - D3DCMP_NEVER);
    return true;
}

// The table is indexed by value minus one: D3DBLEND_INVSRCALPHA 6 reads entry 5,
// GL_ONE_MINUS_SRC_ALPHA. A false result leaves *factor alone.
bool blendFactor(DWORD value, GLenum* factor) {
    static constexpr GLenum kFactors[] = {
        GL_ZERO,
        GL_ONE,
        GL_SRC_COLOR,
        GL_ONE_MINUS_SRC_COLOR,
        GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA,
        GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA_SATURATE,
    };
    // Accepts 1 to 11; 11 has no D3DBLEND name in the header and gives GL_SRC_ALPHA_SATURATE.
    if (value < D3DBLEND_ZERO || value > D3DBLEND_ZERO + 10) return false;
    *factor = kFactors[value - D3DBLEND_ZERO];
    return true;
}

// Unknown operations return false, and the caller then leaves the GL blend equation unchanged.
bool blendEquation(DWORD value, GLenum* equation) {
    switch (value) {
        case D3DBLENDOP_ADD:
            *equation = GL_FUNC_ADD;
            return true;
        case D3DBLENDOP_SUBTRACT:
            *equation = GL_FUNC_SUBTRACT;
            return true;
        case D3DBLENDOP_REVSUBTRACT:
            *equation = GL_FUNC_REVERSE_SUBTRACT;
            return true;
        case D3DBLENDOP_MIN:
            *equation = GL_MIN;
            return true;
        case D3DBLENDOP_MAX:
            *equation = GL_MAX;
            return true;
        default:
            return false;
    }
}

void enable(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Maps a transform state to its index in transforms_, which needs 266 entries: VIEW 0, PROJECTION
// 1, states 16 to 23 to 2 to 9, world states 256 to 511 to 10 to 265; -1 makes SetTransform and
// GetTransform refuse the state.
int transformSlot(D3DTRANSFORMSTATETYPE state) {
    if (state == D3DTS_VIEW) return 0;
    if (state == D3DTS_PROJECTION) return 1;
    if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8) return 2 + (state - D3DTS_TEXTURE0);
    if (state >= D3DTS_WORLDMATRIX(0) && state <= D3DTS_WORLDMATRIX(255))
        return 10 + static_cast<int>(state - D3DTS_WORLDMATRIX(0));
    return -1;
}

D3DMATRIX identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Clears *stencil first, so a refused format never reports stencil; create uses this to validate
// the requested format, and initialize uses it to pick the renderbuffer's internal format and
// attachment point.
bool depthFormat(D3DFORMAT format, GLenum* internalFormat, bool* stencil) {
    *stencil = false;
    switch (format) {
        case D3DFMT_D16:
            *internalFormat = GL_DEPTH_COMPONENT16;
            return true;
        case D3DFMT_D24X8:
            *internalFormat = GL_DEPTH_COMPONENT24;
            return true;
        case D3DFMT_D32:
            *internalFormat = GL_DEPTH_COMPONENT32;
            return true;
        case D3DFMT_D24S8:
            *internalFormat = GL_DEPTH24_STENCIL8;
            *stencil = true;
            return true;
        default:
            return false;
    }
}

// The part of a (left, top, right, bottom) rectangle inside another; false when none is.
bool intersect(LONG* rect, const LONG* bounds) {
    rect[0] = std::max(rect[0], bounds[0]);
    rect[1] = std::max(rect[1], bounds[1]);
    rect[2] = std::min(rect[2], bounds[2]);
    rect[3] = std::min(rect[3], bounds[3]);
    // rect holds the clipped edges even when the result is false, and equal edges count as empty.
    // Example: {-5, 2, 10, 10} inside {0, 0, 8, 8} becomes {0, 2, 8, 8}.
    return rect[0] < rect[2] && rect[1] < rect[3];
}

}  // namespace

// ---- creation and release -------------------------------------------------------------

HRESULT Device::create(HWND focusWindow, D3DPRESENT_PARAMETERS* parameters, Device** device) {
    // Null arguments are refused before *device is cleared, so on every later failure the caller
    // finds null there.
    if (parameters == nullptr || device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    D3DPRESENT_PARAMETERS& pp = *parameters;
    // The device window wins over the focus window; a handle with no SDL window behind it is
    // refused.
    SDL_Window* window = sdlWindowOf(pp.hDeviceWindow != nullptr ? pp.hDeviceWindow : focusWindow);
    if (window == nullptr) return D3DERR_INVALIDCALL;

    // what the back buffer can be: windowed, one colour buffer of 32 bits, no multisampling
    if (!pp.Windowed || pp.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    // pp refers to the caller's record, so the format, sizes and count chosen here are written
    // back into it.
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (pp.BackBufferFormat != D3DFMT_X8R8G8B8 && pp.BackBufferFormat != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    GLenum depthInternal = 0;
    bool stencil = false;
    // The depth format is only checked when an automatic depth buffer is asked for.
    if (pp.EnableAutoDepthStencil &&
        !depthFormat(pp.AutoDepthStencilFormat, &depthInternal, &stencil))
        return D3DERR_INVALIDCALL;
    if (pp.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
        pp.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        pp.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;
    // Each missing dimension comes from the window's size, at least 1, so a window reporting 0
    // still gives a one-pixel buffer.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
        // a windowed back buffer of size 0 takes the client area's
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (pp.BackBufferWidth == 0) pp.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        if (pp.BackBufferHeight == 0) pp.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
    }
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;

    const char* error = "";
    std::shared_ptr<GlContext> context = GlContext::create(window, &error);
    if (context == nullptr) {
        std::fprintf(stderr, "Direct3D device: no OpenGL 3.3 context: %s\n", error);
        return D3DERR_NOTAVAILABLE;
    }
    // nothrow new turns an allocation failure into E_OUTOFMEMORY instead of an exception.
    Device* created = new (std::nothrow) Device(std::move(context), pp);
    if (created == nullptr) return E_OUTOFMEMORY;
    // D3DFMT_UNKNOWN tells initialize to make no depth buffer.
    HRESULT result =
        created->initialize(pp.EnableAutoDepthStencil ? pp.AutoDepthStencilFormat : D3DFMT_UNKNOWN);
    if (FAILED(result)) {
        // Drops the one reference from construction, which deletes the half-initialized device
        // through its destructor.
        created->Release();
        return result;
    }
    *device = created;
    return D3D_OK;
}

Device::Device(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters)
    : context_(std::move(context)),
      parameters_(parameters),
      width_(parameters.BackBufferWidth),
      height_(parameters.BackBufferHeight),
      keepsAlpha_(parameters.BackBufferFormat == D3DFMT_A8R8G8B8) {
    // The context points back at its device; the destructor clears this.
    context_->device = this;
}

// Works in a fixed order: limits, the back-buffer framebuffer, vertex array and constant buffers,
// samplers, render states and viewport, swap interval, then a first clear; any GL error left along
// the way fails the device.
HRESULT Device::initialize(D3DFORMAT depth) {
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // Textures are capped by both the device's constant and GL's own limit.
    maxTextureSize_ = std::min(kMaxTextureSize, static_cast<UINT>(maxTexture));
    // The back buffer must fit GL's renderbuffer limit here and its texture limit below.
    if (width_ > static_cast<UINT>(maxRenderbuffer) || height_ > static_cast<UINT>(maxRenderbuffer))
        return D3DERR_INVALIDCALL;
    anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // epoxy reports the version as major * 10 + minor, so 44 is GL 4.4, where mirror-clamp-to-edge
    // is core.
    mirrorOnce_ = epoxy_gl_version() >= 44 ||
                  epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                  epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");

    // the back buffer: a colour texture and a depth renderbuffer in a framebuffer object
    if (width_ > static_cast<UINT>(maxTexture) || height_ > static_cast<UINT>(maxTexture))
        return D3DERR_INVALIDCALL;
    framebuffer_ = GlObject::create(GlKind::Framebuffer);
    // This framebuffer stays bound for all drawing; Present binds it again after presenting.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    colorBuffer_ = GlObject::create(GlKind::Texture);
    glBindTexture(GL_TEXTURE_2D, colorBuffer_.id());
    // Only level 0 is allocated; a maximum level of 0 keeps the texture complete when it is
    // sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // an X8R8G8B8 back buffer stores no alpha, so that it reads as 1
    glTexImage2D(GL_TEXTURE_2D, 0, keepsAlpha_ ? GL_RGBA8 : GL_RGB8, static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorBuffer_.id(),
                           0);
    GLenum depthInternal = 0;
    // create has already validated the format, so only D3DFMT_UNKNOWN skips the depth buffer here;
    // the call also sets hasStencil_.
    if (depth != D3DFMT_UNKNOWN && depthFormat(depth, &depthInternal, &hasStencil_)) {
        hasDepth_ = true;
        depthBuffer_ = GlObject::create(GlKind::Renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_.id());
        glRenderbufferStorage(GL_RENDERBUFFER, depthInternal, static_cast<GLsizei>(width_),
                              static_cast<GLsizei>(height_));
        // A D24S8 buffer goes to the combined depth-stencil attachment, the others to the depth
        // attachment alone.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  hasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthBuffer_.id());
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "Direct3D device: the back buffer framebuffer is incomplete\n");
        return D3DERR_NOTAVAILABLE;
    }

    // vertex input, constant registers and sampler stages
    vertexArray_ = GlObject::create(GlKind::VertexArray);
    // The one vertex array stays bound; Present binds it again after the presenter has drawn.
    glBindVertexArray(vertexArray_.id());
    userBuffer_ = GlObject::create(GlKind::Buffer);
    // Two constant sets, each in its own uniform buffer at binding point 0 or 1, filled from
    // constants_.
    for (int stage = 0; stage < 2; ++stage) {
        constantBuffers_[stage] = GlObject::create(GlKind::Buffer);
        glBindBuffer(GL_UNIFORM_BUFFER, constantBuffers_[stage].id());
        glBufferData(GL_UNIFORM_BUFFER, kConstantBufferBytes, constants_[stage].registers,
                     GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(stage),
                         constantBuffers_[stage].id());
    }
    // Each stage gets its own sampler object on texture unit stage, starts at wrap addressing,
    // point filtering, no mipmaps and anisotropy 1, and then sends every state from ADDRESSU to
    // MAXANISOTROPY to GL, including the border colour, LOD bias and maximum level not set here.
    for (DWORD stage = 0; stage < kSamplerStageCount; ++stage) {
        samplers_[stage] = GlObject::create(GlKind::Sampler);
        glBindSampler(stage, samplers_[stage].id());
        auto& states = samplerStates_[stage];
        states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = states[D3DSAMP_ADDRESSW] =
            D3DTADDRESS_WRAP;
        states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        states[D3DSAMP_MAXANISOTROPY] = 1;
        for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_MAXANISOTROPY; ++type)
            applySamplerState(stage, type);
    }
    // SetTexture switches back to this unit after each bind, so binds of GL_TEXTURE_2D made
    // elsewhere go to it.
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);

    // fixed state: Direct3D's defaults, the whole back buffer as viewport and scissor
    renderStates_[D3DRS_ZENABLE] = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
    // Written after ZENABLE, which the table leaves out.
    for (const StateDefault& entry : kRenderStateDefaults) renderStates_[entry.state] = entry.value;
    glFrontFace(GL_CCW);  // Direct3D's clockwise front faces, after the y flip
    glCullFace(GL_BACK);
    // The scissor rectangle spans the back buffer; scissoring itself stays off until
    // SCISSORTESTENABLE is set.
    glScissor(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    // These ten states cover every case applyRenderState handles, DESTBLEND being sent along with
    // SRCBLEND.
    for (D3DRENDERSTATETYPE state : kGlRenderStates) applyRenderState(state);
    transforms_.fill(identity());
    D3DVIEWPORT9 whole{0, 0, width_, height_, 0.0f, 1.0f};
    // SetViewport also sets the depth range to 0 to 1.
    SetViewport(&whole);

    // presentation: vsync unless immediate; not every driver lets it be chosen
    SDL_GL_SetSwapInterval(parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                                                                             : 1);

    // a defined picture before the first clear
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | (hasDepth_ ? GL_DEPTH_BUFFER_BIT : 0u) |
            (hasStencil_ ? GL_STENCIL_BUFFER_BIT : 0u));
    // The clear needed every channel writable; this puts back the mask COLORWRITEENABLE asks for.
    applyColorMask();
    // glGetError reports an error left by any earlier step, so this one check covers all of
    // initialize.
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_NOTAVAILABLE;
}

Device::~Device() {
    // If the context cannot be made current, the GL calls at the end are skipped.
    bool current = context_->makeCurrent();
    context_->device = nullptr;
    // drop the references to what is bound
    for (Texture*& texture : textures_) replaceReference(texture, static_cast<Texture*>(nullptr));
    // Releases the bound stream buffer and shaders so that their references do not outlive the
    // device.
    replaceReference(streamBuffer_, static_cast<VertexBuffer*>(nullptr));
    replaceReference(vertexShader_, static_cast<VertexShader*>(nullptr));
    replaceReference(pixelShader_, static_cast<PixelShader*>(nullptr));
    if (!current) {
        // the window has gone, and the GL objects with any way of deleting them
        for (auto& program : programs_) program->program.abandon();
        for (GlObject* object : {&framebuffer_, &colorBuffer_, &depthBuffer_, &vertexArray_,
                                 &userBuffer_, &constantBuffers_[0], &constantBuffers_[1]})
            object->abandon();
        for (GlObject& sampler : samplers_) sampler.abandon();
        presenter_.abandon();
        return;
    }
    // Unbinds the device's objects and drops the programs while the context is current.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    programs_.clear();
}

// ---- frame ------------------------------------------------------------------------------

HRESULT Device::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 || flags == 0)
        return D3DERR_INVALIDCALL;
    if (count > 0 && rects == nullptr) return D3DERR_INVALIDCALL;
    if (((flags & D3DCLEAR_ZBUFFER) && !hasDepth_) || ((flags & D3DCLEAR_STENCIL) && !hasStencil_))
        return D3DERR_INVALIDCALL;
    // Written so that a NaN z fails too.
    if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;

    // a clear writes every channel and the depth whatever the write masks say
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // D3DCOLOR is ARGB: 0xFF336699 clears to red 0.2, green 0.4, blue 0.6, alpha 1.
        glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(color & 0xFF) / 255.0f,
                     static_cast<float>((color >> 24) & 0xFF) / 255.0f);
        // Overrides the write mask for the clear; the end of Clear restores it from the render
        // states.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        // Only the low 8 bits are used, matching the 8-bit stencil of D24S8.
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }

    // the area is the viewport, cut down to each rectangle given (D3DRECT: x1, y1, x2, y2)
    LONG area[4] = {static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                    static_cast<LONG>(viewport_.X + viewport_.Width),
                    static_cast<LONG>(viewport_.Y + viewport_.Height)};
    // a clear of the whole back buffer needs no scissor, and is a fast clear for the driver
    bool whole = count == 0 && area[0] == 0 && area[1] == 0 &&
                 area[2] == static_cast<LONG>(width_) && area[3] == static_cast<LONG>(height_);
    // Example: count 0 with viewport 0, 0, 800, 600 on an 800 by 600 back buffer is whole and
    // clears without scissoring; every other case scissors.
    enable(GL_SCISSOR_TEST, !whole);
    auto clearRect = [&](const LONG* rect) {
        // Back-buffer rows count from the top, so the top edge goes to glScissor unflipped; the
        // extent is right minus left by bottom minus top.
        glScissor(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
        glClear(mask);
    };
    if (count == 0) {
        clearRect(area);
    } else {
        const LONG* edges = static_cast<const LONG*>(rects);
        for (DWORD i = 0; i < count; ++i) {
            LONG rect[4] = {edges[4 * i], edges[4 * i + 1], edges[4 * i + 2], edges[4 * i + 3]};
            // A rectangle wholly outside the viewport clears nothing and raises no error.
            if (intersect(rect, area)) clearRect(rect);
        }
    }

    // back to the state the render states ask for
    glScissor(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    // Scissor test, colour mask and depth mask go back to what the render states say.
    applyRenderState(D3DRS_SCISSORTESTENABLE);
    applyRenderState(D3DRS_COLORWRITEENABLE);
    applyRenderState(D3DRS_ZWRITEENABLE);
    return D3D_OK;
}

// No GL work; the flag only checks that scenes are not nested.
HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA*) {
    // An override must name the device's own window.
    if (destWindowOverride != nullptr && sdlWindowOf(destWindowOverride) != context_->window())
        return D3DERR_INVALIDCALL;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    int clientWidth = 0, clientHeight = 0;
    // The drawable size is in pixels, which on a high-density display can exceed the window size.
    SDL_GL_GetDrawableSize(context_->window(), &clientWidth, &clientHeight);

    // back-buffer rows count from the top, the window's GL rows from the bottom: the quad flips
    LONG source[4] = {0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    LONG dest[4] = {0, 0, clientWidth, clientHeight};
    // The source rectangle is clipped to the back buffer, and one that misses it entirely is
    // refused.
    if (sourceRect != nullptr) {
        LONG rect[4] = {sourceRect->left, sourceRect->top, sourceRect->right, sourceRect->bottom};
        if (!intersect(rect, source)) return D3DERR_INVALIDCALL;
        std::memcpy(source, rect, sizeof source);
    }
    // The destination is used as given, without clipping to the window.
    if (destRect != nullptr) {
        dest[0] = destRect->left;
        dest[1] = destRect->top;
        dest[2] = destRect->right;
        dest[3] = destRect->bottom;
    }
    // Takes the client height so that the presenter can flip top-based rows into the window's
    // bottom-based GL rows.
    presenter_.present(colorBuffer_.id(), width_, height_, source, dest, clientHeight);
    SDL_GL_SwapWindow(context_->window());

    // the device's own state again
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    // The presenter's drawing changes bindings and state, so the framebuffer, vertex array, GL
    // render states and viewport are put back, and programDirty_ marks the program state as stale.
    glBindVertexArray(vertexArray_.id());
    for (D3DRENDERSTATETYPE state : kGlRenderStates) applyRenderState(state);
    glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
               static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
    programDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = deviceCaps(0, maxTextureSize_);
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    // Summed in 64 bits so a huge X or Y cannot wrap round and pass: X 0xFFFFFFF0 with Width 0x20
    // would be 0x10 in 32 bits.
    if (static_cast<uint64_t>(viewport->X) + viewport->Width > width_ ||
        static_cast<uint64_t>(viewport->Y) + viewport->Height > height_)
        return D3DERR_INVALIDCALL;
    // MinZ above MaxZ is not refused; a NaN fails these tests.
    if (!(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f &&
          viewport->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    // Nothing is stored before this check, so a lost context leaves the previous viewport in
    // place.
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    viewport_ = *viewport;
    // FBO rows count from the top, as Direct3D's viewport does
    glViewport(static_cast<GLint>(viewport->X), static_cast<GLint>(viewport->Y),
               static_cast<GLsizei>(viewport->Width), static_cast<GLsizei>(viewport->Height));
    glDepthRange(viewport->MinZ, viewport->MaxZ);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (viewport == nullptr) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

// ---- fixed state ------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Any state below the array size is accepted and stored, whether or not applyRenderState gives
    // it a GL effect.
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    renderStates_[state] = value;
    applyRenderState(state);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (value == nullptr || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

void Device::applyColorMask() {
    // Bit 0 is red, 1 green, 2 blue, 3 alpha: 0x7 keeps alpha from being written.
    DWORD mask = renderStates_[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// A value the state does not know leaves the GL state as it was, while renderStates_ still keeps
// that value.
void Device::applyRenderState(D3DRENDERSTATETYPE state) {
    DWORD value = renderStates_[state];
    GLenum function = 0, source = 0, dest = 0;
    switch (state) {
        case D3DRS_ZENABLE:
            // Depth testing stays off without a depth buffer, whatever the state says.
            enable(GL_DEPTH_TEST, hasDepth_ && value != D3DZB_FALSE);
            break;
        case D3DRS_ZWRITEENABLE:
            glDepthMask(value != FALSE);
            break;
        case D3DRS_ZFUNC:
            if (compareFunction(value, &function)) glDepthFunc(function);
            break;
        case D3DRS_CULLMODE:
            if (value == D3DCULL_NONE) {
                glDisable(GL_CULL_FACE);
            } else if (value == D3DCULL_CW || value == D3DCULL_CCW) {
                glEnable(GL_CULL_FACE);
                // With GL's front faces set counter-clockwise after the y flip, Direct3D's
                // clockwise culling becomes culling of GL front faces.
                glCullFace(value == D3DCULL_CW ? GL_FRONT : GL_BACK);
            }
            break;
        case D3DRS_FILLMODE:
            if (value == D3DFILL_POINT)
                glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            else if (value == D3DFILL_WIREFRAME)
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            else if (value == D3DFILL_SOLID)
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
        case D3DRS_ALPHABLENDENABLE:
            enable(GL_BLEND, value != FALSE);
            break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            // glBlendFunc sets both factors at once, so a change to either state resends the pair,
            // and an invalid value in either keeps the old pair.
            if (blendFactor(renderStates_[D3DRS_SRCBLEND], &source) &&
                blendFactor(renderStates_[D3DRS_DESTBLEND], &dest))
                glBlendFunc(source, dest);
            break;
        case D3DRS_BLENDOP:
            if (blendEquation(value, &function)) glBlendEquation(function);
            break;
        case D3DRS_COLORWRITEENABLE:
            applyColorMask();
            break;
        case D3DRS_SCISSORTESTENABLE:
            enable(GL_SCISSOR_TEST, value != FALSE);
            break;
        default:
            break;  // kept for GetRenderState; the shaders do the rest
    }
}

// Matrices are only stored here; nothing is sent to GL.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    int slot = transformSlot(state);
    if (matrix == nullptr || slot < 0) return D3DERR_INVALIDCALL;
    transforms_[static_cast<size_t>(slot)] = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    int slot = transformSlot(state);
    if (matrix == nullptr || slot < 0) return D3DERR_INVALIDCALL;
    *matrix = transforms_[static_cast<size_t>(slot)];
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

// ---- resources ----------------------------------------------------------------------------

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    // Shared handles are refused; after this check *vertexBuffer is null on every failure.
    if (vertexBuffer == nullptr || sharedHandle != nullptr) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    VertexBuffer* created = nullptr;
    HRESULT result = VertexBuffer::create(context_, length, usage, fvf, pool, &created);
    if (SUCCEEDED(result)) *vertexBuffer = created;
    return result;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    if (texture == nullptr || sharedHandle != nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Texture* created = nullptr;
    HRESULT result = Texture::create(context_, width, height, levels, usage, format, pool,
                                     maxTextureSize_, &created);
    if (SUCCEEDED(result)) *texture = created;
    return result;
}

// ---- textures and samplers ------------------------------------------------------------

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kSamplerStageCount) return D3DERR_INVALIDCALL;
    Texture* ours = nullptr;
    if (texture != nullptr) {
        // Only this layer's own Texture objects can be bound; any other implementation of the
        // interface is refused.
        ours = dynamic_cast<Texture*>(texture);
        if (ours == nullptr) return D3DERR_INVALIDCALL;
    }
    // Setting the texture already bound does nothing, not even a context check.
    if (ours == textures_[stage]) return D3D_OK;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    replaceReference(textures_[stage], ours);
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, ours != nullptr ? ours->glTexture() : 0);
    // Returns to the scratch unit that initialize left active.
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (texture == nullptr || stage >= kSamplerStageCount) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    // The caller owns the reference added here and must release it.
    if (*texture != nullptr) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    // Type 0 and any type at or past the array size are refused; accepted values are stored even
    // for types that applySamplerState ignores.
    if (sampler >= kSamplerStageCount || type == 0 || type >= kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    samplerStates_[sampler][type] = value;
    applySamplerState(sampler, type);
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (value == nullptr || sampler >= kSamplerStageCount || type == 0 ||
        type >= kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

void Device::applySamplerState(DWORD stage, D3DSAMPLERSTATETYPE type) {
    const auto& states = samplerStates_[stage];
    GLuint sampler = samplers_[stage].id();
    // Unknown address modes fall back to GL_REPEAT, and MIRRORONCE without GL support becomes
    // plain mirrored repeat.
    auto wrap = [this](DWORD address) -> GLint {
        switch (address) {
            case D3DTADDRESS_MIRROR:
                return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP:
                return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER:
                return GL_CLAMP_TO_BORDER;
            case D3DTADDRESS_MIRRORONCE:
                return mirrorOnce_ ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
            default:
                return GL_REPEAT;
        }
    };
    switch (type) {
        case D3DSAMP_ADDRESSU:
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(states[type]));
            break;
        case D3DSAMP_ADDRESSV:
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(states[type]));
            break;
        case D3DSAMP_ADDRESSW:
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap(states[type]));
            break;
        case D3DSAMP_BORDERCOLOR: {
            // Packed like D3DCOLOR: 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.5.
            DWORD c = states[type];
            GLfloat color[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(c & 0xFF) / 255.0f,
                                static_cast<float>((c >> 24) & 0xFF) / 255.0f};
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, color);
            break;
        }
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
        case D3DSAMP_MIPFILTER:
        case D3DSAMP_MAXANISOTROPY: {
            // GL's minification filter combines the min and mip filters, so a change to any filter
            // state recomputes both filters. Example: MINFILTER LINEAR with MIPFILTER POINT gives
            // GL_LINEAR_MIPMAP_NEAREST, and MIPFILTER NONE leaves mipmaps out.
            bool magLinear = states[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
            bool minLinear = states[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
            DWORD mip = states[D3DSAMP_MIPFILTER];
            GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            if (mip == D3DTEXF_POINT)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip >= D3DTEXF_LINEAR)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            // Anisotropy is sent only when GL supports it: MAXANISOTROPY, at least 1, when either
            // filter is ANISOTROPIC, and 1 otherwise.
            if (anisotropy_) {
                bool anisotropic = states[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC ||
                                   states[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC;
                float amount =
                    anisotropic
                        ? static_cast<float>(std::max<DWORD>(1, states[D3DSAMP_MAXANISOTROPY]))
                        : 1.0f;
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
            }
            break;
        }
        case D3DSAMP_MIPMAPLODBIAS: {
            float bias = 0.0f;
            std::memcpy(&bias, &states[type], sizeof bias);  // the state holds a float's bits
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
            break;
        }
        // For example 2 becomes a minimum LOD of 2, so levels 0 and 1 are never sampled.
        case D3DSAMP_MAXMIPLEVEL:
            // Direct3D names the most detailed level that may be used
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(states[type]));
            break;
        // Other types are only stored.
        default:
            break;
    }
}

}  // namespace platform
