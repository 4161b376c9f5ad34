// The Direct3D 9 subset the viewer and the model are written against, implemented over
// OpenGL 3.3 (device/). Interfaces are abstract classes with reference counting, so a test
// can put a double in place of any of them.
#pragma once

#include "win32.h"

// ---- status codes ---------------------------------------------------------------
#define D3D_OK S_OK
// Failure codes; every one has the high bit set, so both FAILED and the test hr < 0 that
// BuildVertexBuffer uses see them as failures.
#define D3DERR_WRONGTEXTUREFORMAT ((HRESULT)0x88760818u)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017Cu)
// Device methods return this when the GL context can no longer be made current.
#define D3DERR_DEVICELOST ((HRESULT)0x88760868u)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086Au)
// The device returns this for a null out-pointer, a state, stage or transform it does not know, a
// rejected parameter, and a Present source rectangle that misses the back buffer.
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086Cu)

// Direct3DCreate9 gives no object for any other value.
#define D3D_SDK_VERSION 31
#define D3DADAPTER_DEFAULT 0

// ---- enumerations (plain integers, as the platform passes them) --------------------
typedef DWORD D3DCOLOR;
// Each argument is masked to its low 8 bits before shifting, so an out-of-range channel wraps
// instead of spilling into its neighbour: D3DCOLOR_ARGB(0x80, 0x11, 0x22, 0x133) is 0x80112233.
#define D3DCOLOR_ARGB(a, r, g, b)                                                     \
    ((D3DCOLOR)((((a) & 0xffu) << 24) | (((r) & 0xffu) << 16) | (((g) & 0xffu) << 8) | \
                ((b) & 0xffu)))
// Alpha is forced to 0xff: D3DCOLOR_XRGB(0x10, 0x20, 0x30) is 0xff102030.
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)

typedef DWORD D3DFORMAT;
// Device::create turns an UNKNOWN back-buffer format into X8R8G8B8 and accepts only X8R8G8B8 and
// A8R8G8B8 there; only A8R8G8B8 keeps an alpha channel in the back buffer.
#define D3DFMT_UNKNOWN 0u
#define D3DFMT_R8G8B8 20u
#define D3DFMT_A8R8G8B8 21u
#define D3DFMT_X8R8G8B8 22u
#define D3DFMT_R5G6B5 23u
#define D3DFMT_A8 28u
#define D3DFMT_L8 50u
// D32, D24S8, D24X8 and D16 are the only depth formats the device can allocate, and D24S8 alone
// brings a stencil buffer.
#define D3DFMT_D32 71u
#define D3DFMT_D24S8 75u
#define D3DFMT_D24X8 77u
#define D3DFMT_D16 80u
#define D3DFMT_VERTEXDATA 100u
#define D3DFMT_INDEX16 101u

typedef DWORD D3DDEVTYPE;
#define D3DDEVTYPE_HAL 1u
#define D3DDEVTYPE_REF 2u

typedef DWORD D3DRESOURCETYPE;
#define D3DRTYPE_SURFACE 1u
#define D3DRTYPE_TEXTURE 3u
#define D3DRTYPE_VERTEXBUFFER 6u

#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_DONOTCLIP 0x00000020u
#define D3DUSAGE_DYNAMIC 0x00000200u
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400u

typedef DWORD D3DPOOL;
#define D3DPOOL_DEFAULT 0u
#define D3DPOOL_MANAGED 1u
#define D3DPOOL_SYSTEMMEM 2u
#define D3DPOOL_SCRATCH 3u

#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

typedef DWORD D3DMULTISAMPLE_TYPE;
// The device refuses any other multisample type with D3DERR_NOTAVAILABLE.
#define D3DMULTISAMPLE_NONE 0u

typedef DWORD D3DSWAPEFFECT;
#define D3DSWAPEFFECT_DISCARD 1u
#define D3DSWAPEFFECT_FLIP 2u
#define D3DSWAPEFFECT_COPY 3u

// Only these three intervals pass Device::create; IMMEDIATE turns vsync off, and the other two ask
// for a swap interval of one.
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

// These values index the device's render-state array, so SetRenderState refuses only states at or
// above that array's size; eleven of them reach GL through applyRenderState, and the others are
// only stored for GetRenderState.
typedef DWORD D3DRENDERSTATETYPE;
// Starts TRUE only when the device has a depth buffer, and never enables the depth test without
// one.
#define D3DRS_ZENABLE 7u
#define D3DRS_FILLMODE 8u
#define D3DRS_SHADEMODE 9u
#define D3DRS_ZWRITEENABLE 14u
#define D3DRS_ALPHATESTENABLE 15u
#define D3DRS_SRCBLEND 19u
#define D3DRS_DESTBLEND 20u
#define D3DRS_CULLMODE 22u
#define D3DRS_ZFUNC 23u
#define D3DRS_ALPHAREF 24u
#define D3DRS_ALPHAFUNC 25u
#define D3DRS_DITHERENABLE 26u
#define D3DRS_ALPHABLENDENABLE 27u
#define D3DRS_SPECULARENABLE 29u
#define D3DRS_LIGHTING 137u
#define D3DRS_AMBIENT 139u
#define D3DRS_NORMALIZENORMALS 143u
#define D3DRS_COLORWRITEENABLE 168u
#define D3DRS_BLENDOP 171u
#define D3DRS_SCISSORTESTENABLE 174u

typedef DWORD D3DZBUFFERTYPE;
#define D3DZB_FALSE 0u
#define D3DZB_TRUE 1u

typedef DWORD D3DCULL;
// D3DCULL_CW culls GL front faces and D3DCULL_CCW GL back faces; any other value leaves culling as
// it was.
#define D3DCULL_NONE 1u
#define D3DCULL_CW 2u
#define D3DCULL_CCW 3u

typedef DWORD D3DCMPFUNC;
// The device maps these onto GL's functions by their offset from GL_NEVER, so they must stay
// consecutive in this order; LESSEQUAL 4 becomes GL_NEVER + 3, GL_LEQUAL.
#define D3DCMP_NEVER 1u
#define D3DCMP_LESS 2u
#define D3DCMP_EQUAL 3u
#define D3DCMP_LESSEQUAL 4u
#define D3DCMP_GREATER 5u
#define D3DCMP_NOTEQUAL 6u
#define D3DCMP_GREATEREQUAL 7u
#define D3DCMP_ALWAYS 8u

typedef DWORD D3DFILLMODE;
// Any other fill mode leaves the polygon mode unchanged.
#define D3DFILL_POINT 1u
#define D3DFILL_WIREFRAME 2u
#define D3DFILL_SOLID 3u

typedef DWORD D3DBLEND;
// The device's blend table is indexed by value minus one, so these must stay consecutive from 1;
// it also takes 11, which has no name here, as GL_SRC_ALPHA_SATURATE.
#define D3DBLEND_ZERO 1u
#define D3DBLEND_ONE 2u
#define D3DBLEND_SRCCOLOR 3u
#define D3DBLEND_INVSRCCOLOR 4u
#define D3DBLEND_SRCALPHA 5u
#define D3DBLEND_INVSRCALPHA 6u
#define D3DBLEND_DESTALPHA 7u
#define D3DBLEND_INVDESTALPHA 8u
#define D3DBLEND_DESTCOLOR 9u
#define D3DBLEND_INVDESTCOLOR 10u

typedef DWORD D3DBLENDOP;
#define D3DBLENDOP_ADD 1u
#define D3DBLENDOP_SUBTRACT 2u
#define D3DBLENDOP_REVSUBTRACT 3u
#define D3DBLENDOP_MIN 4u
#define D3DBLENDOP_MAX 5u

typedef DWORD D3DTRANSFORMSTATETYPE;
// The device keeps VIEW in slot 0, PROJECTION in 1, TEXTURE0 to TEXTURE0 + 7 in slots 2 to 9 and
// world matrices 0 to 255 in slots 10 to 265; other values are refused.
#define D3DTS_VIEW 2u
#define D3DTS_PROJECTION 3u
#define D3DTS_TEXTURE0 16u
// World matrix n is state n + 256, so D3DTS_WORLDMATRIX(3) is 259, kept in slot 13.
#define D3DTS_WORLDMATRIX(index) ((D3DTRANSFORMSTATETYPE)((index) + 256u))
#define D3DTS_WORLD D3DTS_WORLDMATRIX(0)

typedef DWORD D3DSAMPLERSTATETYPE;
// These values index each stage's sampler-state array; the device sends ADDRESSU through
// MAXANISOTROPY to GL in one loop, so the range must stay consecutive, and it refuses 0.
#define D3DSAMP_ADDRESSU 1u
#define D3DSAMP_ADDRESSV 2u
#define D3DSAMP_ADDRESSW 3u
// Packed like D3DCOLOR, with alpha in the top byte.
#define D3DSAMP_BORDERCOLOR 4u
#define D3DSAMP_MAGFILTER 5u
#define D3DSAMP_MINFILTER 6u
#define D3DSAMP_MIPFILTER 7u
// Holds a float's bit pattern, not an integer.
#define D3DSAMP_MIPMAPLODBIAS 8u
#define D3DSAMP_MAXMIPLEVEL 9u
#define D3DSAMP_MAXANISOTROPY 10u

typedef DWORD D3DTEXTUREFILTERTYPE;
// The device treats every value from LINEAR up as linear filtering, so ANISOTROPIC filters
// linearly and adds anisotropy where GL offers it; as a mip filter, NONE means no mipmaps.
#define D3DTEXF_NONE 0u
#define D3DTEXF_POINT 1u
#define D3DTEXF_LINEAR 2u
#define D3DTEXF_ANISOTROPIC 3u

typedef DWORD D3DTEXTUREADDRESS;
#define D3DTADDRESS_WRAP 1u
#define D3DTADDRESS_MIRROR 2u
#define D3DTADDRESS_CLAMP 3u
#define D3DTADDRESS_BORDER 4u
// Needs GL 4.4 or a mirror-clamp extension; without them the device samples it as MIRROR.
#define D3DTADDRESS_MIRRORONCE 5u

typedef DWORD D3DPRIMITIVETYPE;
#define D3DPT_POINTLIST 1u
#define D3DPT_LINELIST 2u
#define D3DPT_LINESTRIP 3u
// DrawPrimitive counts triangles here, three vertices each, so Draw passes start vertex 3 * start
// for a group that begins at triangle start.
#define D3DPT_TRIANGLELIST 4u
#define D3DPT_TRIANGLESTRIP 5u
#define D3DPT_TRIANGLEFAN 6u

// Flexible vertex format bits.
#define D3DFVF_XYZ 0x002u
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_PSIZE 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
#define D3DFVF_TEXCOUNT_MASK 0xf00u
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000u
// The texture-coordinate set count sits in bits 8 to 11: TEX3 is 3 << 8.
#define D3DFVF_TEX1 0x100u
#define D3DFVF_TEX2 0x200u
#define D3DFVF_TEX3 0x300u
#define D3DFVF_TEX4 0x400u
#define D3DFVF_TEX5 0x500u
#define D3DFVF_TEX6 0x600u
#define D3DFVF_TEX7 0x700u
#define D3DFVF_TEX8 0x800u
// A set's size is two bits at bit 16 + 2 * set; size two has code 0 and needs no bits, which is
// why TEXCOORDSIZE2 ignores its set. TEXCOORDSIZE3(1) is 1 << 18, 0x40000.
#define D3DFVF_TEXTUREFORMAT1 3u
#define D3DFVF_TEXTUREFORMAT2 0u
#define D3DFVF_TEXTUREFORMAT3 1u
#define D3DFVF_TEXTUREFORMAT4 2u
#define D3DFVF_TEXCOORDSIZE1(set) (D3DFVF_TEXTUREFORMAT1 << ((set) * 2 + 16))
#define D3DFVF_TEXCOORDSIZE2(set) (D3DFVF_TEXTUREFORMAT2)
#define D3DFVF_TEXCOORDSIZE3(set) (D3DFVF_TEXTUREFORMAT3 << ((set) * 2 + 16))
#define D3DFVF_TEXCOORDSIZE4(set) (D3DFVF_TEXTUREFORMAT4 << ((set) * 2 + 16))

// Vertex element semantics, as a vertex shader names its inputs.
typedef DWORD D3DDECLUSAGE;
#define D3DDECLUSAGE_POSITION 0u
#define D3DDECLUSAGE_BLENDWEIGHT 1u
#define D3DDECLUSAGE_BLENDINDICES 2u
#define D3DDECLUSAGE_NORMAL 3u
#define D3DDECLUSAGE_PSIZE 4u
#define D3DDECLUSAGE_TEXCOORD 5u
#define D3DDECLUSAGE_TANGENT 6u
#define D3DDECLUSAGE_BINORMAL 7u
#define D3DDECLUSAGE_POSITIONT 9u
#define D3DDECLUSAGE_COLOR 10u
#define D3DDECLUSAGE_FOG 11u
#define D3DDECLUSAGE_DEPTH 12u

// Device::Clear refuses 0 and any bit outside these three, and refuses ZBUFFER or STENCIL when the
// device has no such buffer.
#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

#define D3DLOCK_READONLY 0x00000010u
#define D3DLOCK_NOOVERWRITE 0x00001000u
#define D3DLOCK_DISCARD 0x00002000u

// The high word differs between vertex and pixel versions and the low word holds major and minor:
// D3DVS_VERSION(2, 0) is 0xFFFE0200.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))

// ---- records ------------------------------------------------------------------------
struct D3DVECTOR {
    // Three contiguous floats: BuildVertexBuffer copies three floats starting at &x of each
    // D3DXVECTOR3.
    float x;
    float y;
    float z;
};

// Floats in r, g, b, a order, unlike D3DCOLOR, whose top byte is alpha.
struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};

// BuildVertexBuffer packs Diffuse, alpha included, into each vertex's colour, and Draw hands the
// whole record to SetMaterial for each group.
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// A 4 x 4 matrix of floats, row-major: element (row, column) is m[row][column].
struct D3DMATRIX {
    // The union lets _rc and m[r - 1][c - 1] name the same float: _23 is m[1][2].
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// The capabilities the system reads, and a few more that describe the GL device.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxPrimitiveCount;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
};

// Device::create reads this record and writes back what it chose: a default back-buffer format, a
// window-sized width or height for a zero one, and a count of 1 for 0.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    // When set, this window rather than the focus window receives the device.
    HWND hDeviceWindow;
    // Must be TRUE; full-screen is refused.
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    // Only read when EnableAutoDepthStencil is set, and then it must be one of the four depth
    // formats.
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

// SetViewport refuses a zero width or height, a rectangle reaching past the back buffer, and MinZ
// or MaxZ outside 0 to 1.
struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

// Declared only; Present ignores its dirty-region argument.
struct RGNDATA;

// ---- interfaces ----------------------------------------------------------------------
// Every object starts with one reference held by its creator; Release frees it at zero.
struct IUnknown {
    // Both return the count after the change; the Release that drops it to zero deletes the
    // object.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so an interface pointer cannot be deleted directly and goes only through Release.
    virtual ~IUnknown() = default;
};

struct IDirect3DDevice9;

struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // BuildVertexBuffer locks with offset 0 and size 0 and then fills the buffer's whole length.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DVertexShader9 : IUnknown {};
struct IDirect3DPixelShader9 : IUnknown {};

struct IDirect3DDevice9 : IUnknown {
    // Frame
    virtual HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    // BeginScene and EndScene only track a flag: a second Begin without End, or an End without
    // Begin, is refused.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Only the device's own window is accepted as override, and the dirty region is ignored.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect,
                            HWND destWindowOverride, const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

    // Fixed state
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;

    // Resources
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer,
                                       HANDLE* sharedHandle) = 0;
    // The size limit passed on is the smaller of the device's own cap and GL's texture size.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  HANDLE* sharedHandle) = 0;

    // Vertex input and drawing
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                    UINT offsetInBytes, UINT stride) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    // startVertex counts vertices and primitiveCount counts primitives, so a triangle list reads 3
    // * primitiveCount vertices from startVertex.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                  UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void* vertexData, UINT vertexStride) = 0;

    // Textures and samplers
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    // Adds a reference to the texture it returns, which the caller must release.
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

    // Shaders. The function token stream is this layer's own shader blob (device/shader_blob.h).
    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data,
                                             UINT vector4fCount) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data,
                                            UINT vector4fCount) = 0;
};

struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** returnedDeviceInterface) = 0;
};

typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;

// Creates the Direct3D object; none when the SDK version is not 31 or no GL is available.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);
