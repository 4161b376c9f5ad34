// Creation of effects from text, for D3DXCreateEffect, D3DXCreateEffectFromFileA and the
// tests, which name their text in messages.
#pragma once

#include <cstddef>
#include <string>

#include "d3dx9_effect.h"

namespace platform {

// The largest effect text accepted.
constexpr size_t kMaxEffectSize = 4u << 20;

HRESULT createEffect(IDirect3DDevice9* device, const char* source, size_t size,
                     const std::string& sourceName, const D3DXMACRO* defines, ID3DXEffect** effect,
                     ID3DXBuffer** errors);

// A buffer holding `text` and its terminating NUL.
ID3DXBuffer* createTextBuffer(const std::string& text);

}  // namespace platform
