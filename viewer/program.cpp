// The viewer program. Its entry is WinMain (app_shell.cpp), which the platform's main()
// calls; every other part of the program is in viewer_core.
#include "viewer_state.h"
