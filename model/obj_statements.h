// The statements that both passes over a model file read alike: faces with their vertex
// forms and the vertex separator rule, group names, and the name rule of the material
// library, material use and material name statements. Both passes go through this code,
// so they consume the text of these statements in exactly the same way.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/scan_number.h"
#include "model/text_scanner.h"

// Inlines everything a hot read calls (the reads of a vertex are a handful of
// instructions each, and calls would cost more than they do).
#if defined(__GNUC__)
#define MODEL_FLATTEN __attribute__((flatten))
#else
#define MODEL_FLATTEN
#endif

// The form of a face's vertex tokens, chosen from its first vertex token.
enum FaceForm {
    FACE_POSITION_NORMAL,           // "%d//%d"
    FACE_POSITION_TEXCOORD_NORMAL,  // "%d/%d/%d"
    FACE_POSITION_TEXCOORD,         // "%d/%d"
    FACE_POSITION,                  // "%d"
};

// Which index kinds a form carries.
inline bool FormHasTexCoord(FaceForm form) {
    return form == FACE_POSITION_TEXCOORD_NORMAL || form == FACE_POSITION_TEXCOORD;
}
inline bool FormHasNormal(FaceForm form) {
    return form == FACE_POSITION_NORMAL || form == FACE_POSITION_TEXCOORD_NORMAL;
}

// Vertex numbers in the order position, texture coordinate, normal.
enum { VERTEX_POSITION = 0, VERTEX_TEXCOORD = 1, VERTEX_NORMAL = 2 };

// Formatted reads over text in memory whose end stands for the end of the input: sscanf's
// view of a text, or the part of a file in the scanner's view. `ranOut` records that a read
// came to the end, where a file may hold more.
struct TextCursor {
    const char* p;
    const char* end;
    bool ranOut = false;

    explicit TextCursor(const char* text) : p(text), end(text + strlen(text)) {}
    TextCursor(const char* from, const char* to) : p(from), end(to) {}
    int ScanInt(int32_t* out) {
        while (p < end && IsScanSpace(static_cast<unsigned char>(*p))) ++p;
        if (p == end) {
            ranOut = true;
            return -1;
        }
        ScanResult r = ScanIntText(p, end, out);
        p = r.stop;
        if (p == end) ranOut = true;
        return r.converted ? 1 : 0;
    }
    int MatchLiteral(char c) {
        if (p == end) {
            ranOut = true;
            return -1;
        }
        if (*p != c) return 0;
        ++p;
        return 1;
    }
};

// Reads one vertex with the form's scan format into numbers[] (only the numbers converted
// are stored). Returns how many numbers were converted, or -1 when the input ended before
// the first, as the formatted read does.
template <class Input>
int ScanVertex(Input& in, FaceForm form, int32_t numbers[3]) {
    int r = in.ScanInt(&numbers[VERTEX_POSITION]);
    if (r <= 0 || form == FACE_POSITION) return r;
    if (form == FACE_POSITION_NORMAL) {
        if (in.MatchLiteral('/') <= 0 || in.MatchLiteral('/') <= 0) return 1;
        return in.ScanInt(&numbers[VERTEX_NORMAL]) == 1 ? 2 : 1;
    }
    if (in.MatchLiteral('/') <= 0 || in.ScanInt(&numbers[VERTEX_TEXCOORD]) != 1) return 1;
    if (form == FACE_POSITION_TEXCOORD) return 2;
    if (in.MatchLiteral('/') <= 0) return 2;
    return in.ScanInt(&numbers[VERTEX_NORMAL]) == 1 ? 3 : 2;
}

// ScanVertex on the file: in the scanner's buffer when the vertex lies whole in view (the
// common case), else through the scanner's own reads.
MODEL_FLATTEN inline int ScanVertexFromFile(TextScanner& in, FaceForm form, int32_t numbers[3]) {
    const char* viewEnd;
    bool atInputEnd;
    const char* view = in.View(64, &viewEnd, &atInputEnd);
    TextCursor cursor(view, viewEnd);
    int32_t read[3] = {numbers[0], numbers[1], numbers[2]};
    int converted = ScanVertex(cursor, form, read);
    if (cursor.ranOut && !atInputEnd) return ScanVertex(in, form, numbers);
    in.Consume(cursor.p);
    numbers[0] = read[0];
    numbers[1] = read[1];
    numbers[2] = read[2];
    return converted;
}

// Chooses the form of a face from its first vertex token and scans the token with the
// form's format into numbers[] (as sscanf would, the token ending at its first NUL).
FaceForm ScanFirstVertex(const char* token, int32_t numbers[3]);

// Reads a face statement after its keyword (held in `buffer`, which the first vertex
// token then replaces). Calls vertex(i, form, numbers) for each vertex i of the face after
// reading it: always for 0, 1 and 2, then for each further vertex whose read converted at
// least one number. Every call from i = 2 on completes one triangle. `numbers` holds the
// face's three vertex numbers, set to 0 at the start and overwritten only by what each read
// converts.
template <class OnVertex>
void ReadFace(TextScanner& in, char* buffer, OnVertex vertex) {
    int32_t numbers[3] = {0, 0, 0};
    // the first vertex token chooses the form (at the end of the file the buffer keeps
    // the keyword)
    in.ReadWord(buffer);
    FaceForm form = ScanFirstVertex(buffer, numbers);
    vertex(0, form, numbers);
    in.SkipToSeparator();
    // the second and third vertices, read whether or not they are there
    for (int i = 1; i <= 2; ++i) {
        ScanVertexFromFile(in, form, numbers);
        vertex(i, form, numbers);
        in.SkipToSeparator();
    }
    // every further vertex that begins with a number
    for (int i = 3; ScanVertexFromFile(in, form, numbers) >= 1; ++i) {
        vertex(i, form, numbers);
        in.SkipToSeparator();
    }
}

// Reads a group statement's name after its keyword into `buffer`: the rest of the line,
// its last character removed.
void ReadGroupName(TextScanner& in, char* buffer);

// The name rule: the second white-space-separated word of `text` when it has two or more,
// its only word when it has one, else `text` unchanged. Cuts the chosen word in place.
const char* TakeName(char* text);
