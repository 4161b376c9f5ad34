// Checks GLSL 3.30 core source the way a GL driver would, through glslang's GLSL front end.
#pragma once

#include <string>

namespace effect_test {

// Compiles and links the two stages; empty on success, else glslang's messages.
std::string checkGlslProgram(const std::string& vertex, const std::string& fragment);

}  // namespace effect_test
