// The viewer's process-wide state and its free functions. Every variable starts empty;
// WinMain sets the window, InitGraphics the rest.
#pragma once

#include <cstddef>

#include "win32.h"
#include "d3d9.h"
#include "d3dx9.h"
#include "model/obj_model.h"

extern HWND g_window;
extern IDirect3D9* g_d3d;
extern IDirect3DDevice9* g_device;
extern IDirect3DTexture9* g_normalMap;
extern ID3DXEffect* g_effect;
extern ID3DXFont* g_font;
extern int g_renderMode;  // 0 normal mapper, 1 Gouraud shading, 2 show normals
extern ObjModel* g_model;

// Application shell
LRESULT CALLBACK ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Start-up, model loading and clean-up
void InitGraphics();
void LoadModelByName(const char* name);
[[noreturn]] void ShowFatalError(const char* message);
void ReleaseResources();

// Effect file and text font
void LoadEffectFile();
void CreateHudFont();

// Scene and frame
void RenderScene();
HRESULT RenderFrame();
