#include "model/obj_statements.h"

MODEL_FLATTEN FaceForm ScanFirstVertex(const char* token, int32_t numbers[3]) {
    // "//" anywhere: position//normal
    const char* p = token;
    bool doubleSlash = false;
    for (; *p; ++p)
        if (p[0] == '/' && p[1] == '/') doubleSlash = true;
    TextCursor in(token, p);
    if (doubleSlash) {
        ScanVertex(in, FACE_POSITION_NORMAL, numbers);
        return FACE_POSITION_NORMAL;
    }
    // "%d/%d" reads what "%d/%d/%d" reads first, so one scan both chooses among the other
    // three forms and reads the token as the chosen form's format does
    int converted = ScanVertex(in, FACE_POSITION_TEXCOORD_NORMAL, numbers);
    if (converted == 3) return FACE_POSITION_TEXCOORD_NORMAL;
    if (converted == 2) return FACE_POSITION_TEXCOORD;
    return FACE_POSITION;
}

void ReadGroupName(TextScanner& in, char* buffer) {
    in.ReadLine(buffer);  // at the end of the file the buffer keeps the keyword
    size_t length = strlen(buffer);
    if (length > 0) buffer[length - 1] = '\0';
}

const char* TakeName(char* text) {
    char* words[2] = {nullptr, nullptr};
    char* p = text;
    for (int i = 0; i < 2; ++i) {
        while (*p && IsScanSpace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        words[i] = p;
        while (*p && !IsScanSpace(static_cast<unsigned char>(*p))) ++p;
        if (*p) *p++ = '\0';
    }
    if (words[1]) return words[1];
    if (words[0]) return words[0];
    return text;
}
