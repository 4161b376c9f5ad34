// The eight variables every part of the viewer works on.
#include "viewer_state.h"

HWND g_window = NULL;
IDirect3D9* g_d3d = NULL;
IDirect3DDevice9* g_device = NULL;
IDirect3DTexture9* g_normalMap = NULL;
ID3DXEffect* g_effect = NULL;
ID3DXFont* g_font = NULL;
int g_renderMode = 0;
ObjModel* g_model = NULL;
