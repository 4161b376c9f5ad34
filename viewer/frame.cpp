// One whole frame: clear, the scene, four lines of white text, present.
#include <cstdio>

#include "viewer_state.h"

static const char* RenderModeText(int mode) {
    switch (mode) {
        case 0:
            return "render mode: normal mapper";
        case 1:
            return "render mode: gouraud shading";
        case 2:
            return "render mode: show normals";
    }
    return "render mode: unknown";
}

HRESULT RenderFrame() {
    g_device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00707070, 1.0f, 0);
    g_device->BeginScene();

    RenderScene();

    if (g_font) {
        // the lines, formatted anew each frame into fixed buffers
        char lines[4][80];
        snprintf(lines[0], sizeof(lines[0]), "%s", "Object Space Bump Mapping");
        snprintf(lines[1], sizeof(lines[1]), "%s",
                 "hit 1, 2, or 3 for render modes, A or B for models");
        snprintf(lines[2], sizeof(lines[2]), "%s", RenderModeText(g_renderMode));
        snprintf(lines[3], sizeof(lines[3]), "vertices: %d, triangles: %d",
                 (int)g_model->numPositions, (int)g_model->numTriangles);

        // one batch; the tops step by 20 pixels whatever the font's height
        RECT rect;
        g_font->Begin();
        for (int i = 0; i < 4; i++) {
            SetRect(&rect, 5, 5 + 20 * i, 0, 0);
            g_font->DrawTextA(lines[i], -1, &rect, DT_SINGLELINE, 0xFFFFFFFF);
        }
        g_font->End();
    }

    g_device->EndScene();
    return g_device->Present(NULL, NULL, NULL, NULL);
}
