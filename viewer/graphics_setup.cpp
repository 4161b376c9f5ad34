// Start-up of the device and the first model, model replacement by name, fatal start-up
// errors and the release of everything at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "viewer_state.h"

[[noreturn]] void ShowFatalError(const char* message) {
    MessageBoxA(NULL, message ? message : "Error occured !", "DIVozIZ9", MB_ICONWARNING | MB_OK);
    ReleaseResources();
    exit(1);
}

// A new empty model in g_model; running out of memory for it ends the process as any
// fatal error does.
static void CreateEmptyModel() {
    g_model = new (std::nothrow) ObjModel();
    if (g_model == NULL) ShowFatalError(NULL);
}

void LoadModelByName(const char* name) {
    char path[512];

    // drop the current model and normal map
    if (g_model) {
        g_model->Destroy();
        delete g_model;
        g_model = NULL;
    }
    if (g_normalMap) {
        g_normalMap->Release();
        g_normalMap = NULL;
    }

    // read the model; a missing file leaves it empty, which every later step accepts
    snprintf(path, sizeof(path), "./data/%s.obj", name);
    CreateEmptyModel();
    g_model->Load(path);

    // its normal map; a missing file leaves g_normalMap empty
    snprintf(path, sizeof(path), "./data/%s.bmp", name);
    D3DXCreateTextureFromFileA(g_device, path, &g_normalMap);

    g_model->FitToBox();
    g_model->BuildVertexBuffer(g_device, LAYOUT_TANGENT_FRAME);
}

void InitGraphics() {
    D3DDISPLAYMODE displayMode;
    D3DCAPS9 caps;
    D3DPRESENT_PARAMETERS present;
    memset(&displayMode, 0, sizeof(displayMode));
    memset(&caps, 0, sizeof(caps));

    // Direct3D object, display format and its 16-bit depth buffer
    g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (g_d3d == NULL) ShowFatalError("Error creating Direct3D Object");
    if (FAILED(g_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &displayMode)))
        ShowFatalError("Error getting Adapter Display Mode");
    if (g_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayMode.Format,
                                 D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                 D3DFMT_D16) == D3DERR_NOTAVAILABLE)
        ShowFatalError("Desired Z-Buffer Format (16Bit) not available");
    if (FAILED(g_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
        ShowFatalError("Error reading Device Caps");

    // the device: an 800 x 800 windowed back buffer with a 16-bit depth buffer
    memset(&present, 0, sizeof(present));
    present.BackBufferWidth = 800;
    present.BackBufferHeight = 800;
    present.BackBufferFormat = D3DFMT_X8R8G8B8;
    present.BackBufferCount = 0;
    present.MultiSampleType = D3DMULTISAMPLE_NONE;
    present.MultiSampleQuality = 0;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = NULL;
    present.Windowed = TRUE;
    present.EnableAutoDepthStencil = TRUE;
    present.AutoDepthStencilFormat = D3DFMT_D16;
    present.Flags = 0;
    present.FullScreen_RefreshRateInHz = 0;
    present.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    DWORD behavior = caps.VertexProcessingCaps != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (FAILED(g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window, behavior, &present,
                                   &g_device)))
        ShowFatalError("Error creating Direct3D device");

    // fixed render states
    g_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    g_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    g_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    g_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);

    // first model: nothing exists yet to be released
    LoadModelByName("dragon");

    // shaders of version 1.1 or later, or the process ends without a word
    if (caps.PixelShaderVersion < D3DPS_VERSION(1, 1)) exit(1);
    if (caps.VertexShaderVersion < D3DVS_VERSION(1, 1)) exit(1);

    LoadEffectFile();
    CreateHudFont();
}

// Everything made on the device goes before the device, the device before Direct3D. The
// variables are emptied as they go, so a second call finds nothing left to release.
void ReleaseResources() {
    if (g_normalMap) g_normalMap->Release();
    g_normalMap = NULL;
    if (g_font) g_font->Release();
    g_font = NULL;
    if (g_effect) g_effect->Release();
    g_effect = NULL;
    if (g_model) {
        g_model->Destroy();
        delete g_model;
    }
    g_model = NULL;
    if (g_device) g_device->Release();
    g_device = NULL;
    if (g_d3d) g_d3d->Release();
    g_d3d = NULL;
}
