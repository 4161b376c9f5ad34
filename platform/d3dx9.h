// Everything of D3DX9 that the viewer uses.
#pragma once

#include "d3dx9_math.h"
#include "d3dx9_effect.h"
#include "d3dx9_texture.h"
#include "d3dx9_font.h"
