// The process entry: hands over to the program's WinMain, as the Windows start-up code does.
#include "win32.h"

int main(int, char**) {
    static char commandLine[] = "";
    int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
    return result;
}
