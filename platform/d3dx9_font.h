// The D3DX9 text font, made from a GDI font description; matched through fontconfig and
// rendered with FreeType (font/).
#pragma once

#include "d3d9.h"

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_SINGLELINE 0x00000020u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u

struct ID3DXFont : IUnknown {
    virtual HRESULT Begin() = 0;
    // Draws `count` characters (-1: up to the NUL) at the rectangle's left and top; returns
    // the height of the text drawn, 0 on failure.
    virtual INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) = 0;
    virtual HRESULT End() = 0;
};
typedef ID3DXFont* LPD3DXFONT;

// The DirectX 9.0 form: takes a GDI font handle, whose description it copies.
HRESULT WINAPI D3DXCreateFont(LPDIRECT3DDEVICE9 device, HFONT font, LPD3DXFONT* out);
