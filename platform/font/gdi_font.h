// GDI font handles: what CreateFontA records, for D3DXCreateFont to copy.
#pragma once

#include <string>

#include "win32.h"

namespace platform {

// The logical font of a CreateFontA call, as given.
struct FontDescription {
    int height = 0;  // < 0: character (em) height in pixels; > 0: cell height; 0: default
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;  // FW_*: 0 = don't care, 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    DWORD charSet = 0;
    DWORD outPrecision = 0;
    DWORD clipPrecision = 0;
    DWORD quality = 0;
    DWORD pitchAndFamily = 0;
    std::string faceName;  // empty: the system's default face
};

// Longest face name a logical font keeps (LF_FACESIZE less its terminator).
constexpr size_t kMaxFaceNameLength = 31;

// Copies the description of a live font handle; false for any other handle.
bool describeFont(HFONT font, FontDescription* description);

}  // namespace platform
