// The program's entry, its message loop and the window procedure with the keyboard
// commands.
#include <cstring>

#include "viewer_state.h"

static const char kClassName[] = "REZadE3Z9";

LRESULT CALLBACK ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_ESCAPE:
                    PostQuitMessage(0);
                    break;
                case '1':
                    g_renderMode = 0;
                    break;
                case '2':
                    g_renderMode = 1;
                    break;
                case '3':
                    g_renderMode = 2;
                    break;
                // A message box shown during set-up runs a modal loop that delivers key-downs
                // here before any device exists; a model is only loaded once there is one.
                case 'A':
                    if (g_device) LoadModelByName("dragon");
                    break;
                case 'B':
                    if (g_device) LoadModelByName("bunny");
                    break;
            }
            return 0;
        case WM_CLOSE:
            // The window is not destroyed: it goes away with the process.
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
    (void)previousInstance;
    (void)commandLine;

    // register the window class
    WNDCLASSEX wc;
    wc.cbSize = sizeof(WNDCLASSEX);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ViewerWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCE(129));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = kClassName;
    wc.hIconSm = NULL;
    if (RegisterClassExA(&wc) == 0) return E_FAIL;

    // create and show the window; its outer size is 800 x 800, frame included
    g_window = CreateWindowExA(0, kClassName, kClassName, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               800, 800, NULL, NULL, instance, NULL);
    if (g_window == NULL) return E_FAIL;
    ShowWindow(g_window, showCommand);
    UpdateWindow(g_window);

    // device, first model, effect and font; a fatal failure ends the process inside
    InitGraphics();

    // one message or one frame per pass, until the quit message has been taken out
    MSG msg;
    memset(&msg, 0, sizeof(msg));
    while (msg.message != WM_QUIT) {
        if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            RenderFrame();
        }
    }

    ReleaseResources();
    UnregisterClassA(kClassName, instance);
    return (int)msg.wParam;
}
