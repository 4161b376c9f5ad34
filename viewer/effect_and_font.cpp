// The effect file "ryv.fx" and the 11-point Tahoma font of the text lines. Neither failure
// is fatal: a box reports it and the program goes on without the object.
#include "viewer_state.h"

void LoadEffectFile() {
    ID3DXBuffer* errors = NULL;
    HRESULT hr =
        D3DXCreateEffectFromFileA(g_device, "ryv.fx", NULL, NULL, 0, NULL, &g_effect, &errors);
    if (FAILED(hr)) {
        // the compiler's text when there is one; without it the file could not be read
        const char* text = errors ? (const char*)errors->GetBufferPointer()
                                  : "ryv.fx: the effect file could not be read";
        MessageBoxA(NULL, text, "Fx Compile Error", MB_ICONWARNING);
    }
    if (errors) errors->Release();
}

void CreateHudFont() {
    // 11 points in pixels at the screen's vertical resolution
    HDC dc = GetDC(NULL);
    int pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    int height = MulDiv(11, pixelsPerInch, 72);
    ReleaseDC(NULL, dc);

    // a GDI font matched by character height, whose description D3DX copies
    HFONT font =
        CreateFontA(-height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
    if (font == NULL) {
        MessageBoxA(NULL, "error creating font", "REZadE3Z9", MB_OK);
        return;
    }
    if (FAILED(D3DXCreateFont(g_device, font, &g_font)))
        MessageBoxA(NULL, "error creating font", "REZadE3Z9", MB_OK);
    DeleteObject(font);
}
