// The D3DX9 texture loader: BMP read here, PNG through libpng, JPEG through libjpeg (texture/).
#pragma once

#include "d3d9.h"

// The file could not be read or decoded: missing, truncated, not a known format, or sizes
// that the file cannot hold.
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)

// Creates a managed A8R8G8B8 texture with a full mip chain from an image file; the file's
// content, not its name, decides the decoder. On failure `texture` is left untouched.
HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile,
                                          LPDIRECT3DTEXTURE9* texture);
HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, const void* srcData,
                                                 UINT srcDataSize, LPDIRECT3DTEXTURE9* texture);
