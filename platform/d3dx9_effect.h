// The D3DX9 effect facility: HLSL effect files compiled through glslang and SPIRV-Cross to
// GLSL for the device (effect/).
#pragma once

#include "d3dx9_math.h"

typedef const char* D3DXHANDLE;  // a parameter or technique name is accepted as a handle

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

struct ID3DXInclude;    // include handlers are not supported; pass none
struct ID3DXEffectPool; // effect pools are not supported; pass none
typedef ID3DXInclude* LPD3DXINCLUDE;
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;

// A block of bytes; for compiler messages, one NUL-terminated text.
struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// Begin flags: what the effect does not record for End to restore.
#define D3DXFX_DONOTSAVESTATE 0x00000001u
#define D3DXFX_DONOTSAVESHADERSTATE 0x00000002u
#define D3DXFX_DONOTSAVESAMPLERSTATE 0x00000004u

struct ID3DXEffect : IUnknown {
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    // Starts the current technique; with flags 0 the device state its passes change is
    // saved here and restored by End.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT Pass(UINT pass) = 0;
    virtual HRESULT End() = 0;
};
typedef ID3DXEffect* LPD3DXEFFECT;

HRESULT WINAPI D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile,
                                         const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                         DWORD flags, LPD3DXEFFECTPOOL pool,
                                         LPD3DXEFFECT* effect, LPD3DXBUFFER* compilationErrors);
// The same from text in memory; messages name it "memory".
HRESULT WINAPI D3DXCreateEffect(LPDIRECT3DDEVICE9 device, const void* srcData, UINT srcDataLen,
                                const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                                LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                LPD3DXBUFFER* compilationErrors);
