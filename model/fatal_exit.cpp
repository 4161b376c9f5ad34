// The model's one way of ending the process: exit code 1, no message. Alone in its file so
// that a program can put its own in its place at link time.
#include <cstdlib>

#include "model/obj_model.h"

void ModelFatalExit() {
    exit(1);
}
