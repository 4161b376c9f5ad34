// The process entry: hands over to the program's WinMain, as the Windows start-up code does.
#include <malloc.h>

#include "win32.h"

int main(int, char**) {
    // Large blocks (a model's arrays, an image's texels) are mapped for themselves and given
    // back when freed. Left to itself, the C library raises this threshold to the largest
    // block freed so far, and the same blocks, taken again at every model change, then come
    // from the heap and stay there, fragmented: memory grows with every reload.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    static char commandLine[] = "";
    int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
    return result;
}
