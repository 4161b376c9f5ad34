#include "model/obj_statements.h"

FaceForm ChooseFaceForm(const char* token) {
    if (strstr(token, "//")) return FACE_POSITION_NORMAL;
    int32_t numbers[3];
    TextCursor full(token);
    if (ScanVertex(full, FACE_POSITION_TEXCOORD_NORMAL, numbers) == 3)
        return FACE_POSITION_TEXCOORD_NORMAL;
    TextCursor pair(token);
    if (ScanVertex(pair, FACE_POSITION_TEXCOORD, numbers) == 2) return FACE_POSITION_TEXCOORD;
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
