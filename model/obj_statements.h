// The statements that both passes over a model file read alike: faces with their vertex
// forms and the vertex separator rule, group names, and the name rule of the material
// library, material use and material name statements. Both passes go through this code,
// so they consume the text of these statements in exactly the same way.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// ---- plain faces --------------------------------------------------------------------
// Almost every face of a model file is plain: vertex tokens of one form made of numbers
// (an optional sign and 1 to 9 digits) and slashes, each followed by a blank or a line
// feed, and after the last one nothing that could begin a number. The general reading
// then reduces to taking the tokens as they stand, which the functions below do in the
// scanner's buffer; they consume nothing and report false on anything else, which is then
// read the general way from the same place.

// The most vertices a plain face may have, and how much of the file is viewed for one.
const int PLAIN_FACE_VERTICES = 32;
const size_t PLAIN_FACE_VIEW = 512;

struct PlainFace {
    FaceForm form;
    int count;  // vertices
    int32_t numbers[PLAIN_FACE_VERTICES][3];
};

// A plain vertex number at s: returns the character after it, or null. Stores the value
// when `store`.
template <bool store>
inline const char* ScanPlainNumber(const char* s, const char* end, int32_t* out) {
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    const char* digits = s;
    uint32_t value = 0;
    while (s < end && IsScanDigit(*s)) {
        if (store) value = value * 10 + static_cast<uint32_t>(*s - '0');
        ++s;
    }
    if (s == digits || s - digits > 9) return nullptr;
    if (store) *out = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    return s;
}

// A plain vertex token of the given form at s, its numbers stored into v[] when `store`:
// returns the character after it, or null.
template <bool store>
inline const char* ScanPlainVertex(const char* s, const char* end, FaceForm form, int32_t v[3]) {
    s = ScanPlainNumber<store>(s, end, &v[VERTEX_POSITION]);
    if (!s || form == FACE_POSITION) return s;
    if (s == end || *s++ != '/') return nullptr;
    if (form == FACE_POSITION_NORMAL) {
        if (s == end || *s++ != '/') return nullptr;
        return ScanPlainNumber<store>(s, end, &v[VERTEX_NORMAL]);
    }
    s = ScanPlainNumber<store>(s, end, &v[VERTEX_TEXCOORD]);
    if (!s || form == FACE_POSITION_TEXCOORD) return s;
    if (s == end || *s++ != '/') return nullptr;
    return ScanPlainNumber<store>(s, end, &v[VERTEX_NORMAL]);
}

// The form a plain first vertex token at s has, as ScanFirstVertex would choose it.
inline FaceForm PlainFirstForm(const char* s, const char* end) {
    while (s < end && (IsScanDigit(*s) || *s == '-' || *s == '+')) ++s;
    if (s == end || *s != '/') return FACE_POSITION;
    ++s;
    if (s < end && *s == '/') return FACE_POSITION_NORMAL;
    while (s < end && IsScanDigit(*s)) ++s;
    return s < end && *s == '/' ? FACE_POSITION_TEXCOORD_NORMAL : FACE_POSITION_TEXCOORD;
}

// ---- short plain faces, a line at a time ----------------------------------------------
// A face line whose vertex tokens, after one blank, end within 64 characters, classified
// at once into bit masks (bit i for character i), is checked and read without a branch
// per character: the digit runs' lengths, which differ from number to number, then cost
// no mispredicted branches.
#if defined(__SSE2__)
#define MODEL_FACE_MASKS 1

typedef uint64_t FaceMask;
const int FACE_MASK_BITS = 64;

// How many characters from the face's start must be in view (the blank, the classified
// characters, and a number's last 8-byte read, which may reach past them).
const size_t FACE_MASK_VIEW = 1 + FACE_MASK_BITS + 16;

struct FaceMasks {
    FaceMask digit, slash, blank, lineFeed;
};

inline FaceMasks ClassifyFaceText(const char* text) {
    FaceMasks m = {0, 0, 0, 0};
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i slash = _mm_set1_epi8('/'), blank = _mm_set1_epi8(' ');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    auto bits = [](__m128i lanes) {
        return static_cast<FaceMask>(static_cast<uint16_t>(_mm_movemask_epi8(lanes)));
    };
    for (int i = 0; i < FACE_MASK_BITS / 16; ++i) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
        __m128i digitValue = _mm_sub_epi8(c, zero);
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digitValue, nine), digitValue);
        const int shift = 16 * i;
        m.digit |= bits(digit) << shift;
        m.slash |= bits(_mm_cmpeq_epi8(c, slash)) << shift;
        m.blank |= bits(_mm_cmpeq_epi8(c, blank)) << shift;
        m.lineFeed |= bits(_mm_cmpeq_epi8(c, lineFeed)) << shift;
    }
    return m;
}

// The lowest set bit of a mask that has one.
inline int LowestBit(FaceMask m) {
    return __builtin_ctzll(m);
}

// A plain face at text (the character after its keyword, FACE_MASK_VIEW characters in
// view): a blank, then a line that ends within the classified characters, followed by a
// line that begins with neither white space nor a number. Returns its length up to and
// including the line feed, or 0 for any other text. With `store` the vertices' numbers
// go into `face`.
template <bool store>
inline size_t ScanShortPlainFace(const char* text, PlainFace& face) {
    if (*text != ' ') return 0;
    const char* s = text + 1;
    const FaceMask one = 1;
    FaceMasks m = ClassifyFaceText(s);
    if (!m.lineFeed) return 0;
    const int lineEnd = LowestBit(m.lineFeed);
    if (lineEnd > FACE_MASK_BITS - 2) return 0;
    const unsigned char next = static_cast<unsigned char>(s[lineEnd + 1]);
    if (IsScanSpace(next) || IsScanDigit(static_cast<char>(next)) || next == '-' || next == '+')
        return 0;
    const FaceMask line = (one << lineEnd) - 1;
    const FaceMask digit = m.digit & line, slash = m.slash & line, blank = m.blank & line;
    // digits, slashes and blanks only, tokens that begin and end with digits
    if ((digit | slash | blank) != line) return 0;
    const FaceMask token = digit | slash;
    const FaceMask starts = token & ~(token << 1), ends = token & ~(token >> 1);
    if (!starts || ((starts | ends) & ~digit)) return 0;
    // at most 9 digits in a row
    FaceMask run = digit;
    for (int i = 1; i < 10; ++i) run &= digit >> i;
    if (run) return 0;
    // the first token's slashes choose the form; every slash of the line then keeps to it
    const FaceMask pairs = slash & (slash >> 1);
    const FaceMask firstToken = ((one << (LowestBit(ends) + 1)) - 1) & ~(starts - 1);
    const FaceMask firstSlashes = slash & firstToken;
    int perToken;
    if (!firstSlashes) {
        face.form = FACE_POSITION;
        perToken = 0;
        if (slash) return 0;
    } else if (!(firstSlashes & (firstSlashes - 1))) {
        face.form = FACE_POSITION_TEXCOORD;
        perToken = 1;
        if (pairs) return 0;
    } else {
        FaceMask rest = firstSlashes & (firstSlashes - 1);
        if (rest & (rest - 1)) return 0;  // three or more
        perToken = 2;
        if (firstSlashes & (firstSlashes >> 1)) {
            face.form = FACE_POSITION_NORMAL;
            if (slash != (pairs | (pairs << 1)) || (pairs & (pairs >> 1))) return 0;
        } else {
            face.form = FACE_POSITION_TEXCOORD_NORMAL;
            if (pairs) return 0;
        }
    }
    // each token with the form's slashes; its numbers where they begin
    int count = 0;
    FaceMask nextStarts = starts, nextEnds = ends;
    while (nextStarts) {
        if (count == PLAIN_FACE_VERTICES) return 0;
        const int first = LowestBit(nextStarts), last = LowestBit(nextEnds);
        nextStarts &= nextStarts - 1;
        nextEnds &= nextEnds - 1;
        const FaceMask tokenMask = ((one << (last + 1)) - 1) & ~((one << first) - 1);
        FaceMask tokenSlashes = slash & tokenMask;
        int slashes = 0;
        int numberAt[3] = {first, 0, 0};
        while (tokenSlashes) {
            if (slashes < 2) numberAt[slashes + 1] = LowestBit(tokenSlashes) + 1;
            tokenSlashes &= tokenSlashes - 1;
            ++slashes;
        }
        if (slashes != perToken) return 0;
        if (store) {
            int32_t* numbers = face.numbers[count];
            numbers[0] = numbers[1] = numbers[2] = 0;
            auto value = [&](int at) {
                int length = LowestBit(~(digit >> at));
                return static_cast<int32_t>(PlainDigitsValue(s + at, length));
            };
            numbers[VERTEX_POSITION] = value(first);
            if (face.form == FACE_POSITION_TEXCOORD_NORMAL) {
                numbers[VERTEX_TEXCOORD] = value(numberAt[1]);
                numbers[VERTEX_NORMAL] = value(numberAt[2]);
            } else if (face.form == FACE_POSITION_TEXCOORD) {
                numbers[VERTEX_TEXCOORD] = value(numberAt[1]);
            } else if (face.form == FACE_POSITION_NORMAL) {
                numbers[VERTEX_NORMAL] = value(numberAt[2]);
            }
        }
        ++count;
    }
    if (count < 3) return 0;
    face.count = count;
    return static_cast<size_t>(lineEnd) + 2;
}
#endif

// A plain face after its keyword: its form and vertex count, and with `store` the
// vertices' numbers as the general reading gives them. Consumes the face only when it
// returns true.
template <bool store>
inline bool ScanPlainFace(TextScanner& in, PlainFace& face) {
    const char* end;
    bool atInputEnd;
    const char* s = in.View(PLAIN_FACE_VIEW, &end, &atInputEnd);
#if defined(MODEL_FACE_MASKS)
    if (static_cast<size_t>(end - s) >= FACE_MASK_VIEW) {
        size_t length = ScanShortPlainFace<store>(s, face);
        if (length > 0) {
            in.Consume(s + length);
            return true;
        }
    }
#endif
    int32_t numbers[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        while (s < end && IsScanSpace(static_cast<unsigned char>(*s))) ++s;
        if (s == end) {
            if (!atInputEnd || count < 3) return false;
            break;  // the input ends after a complete face
        }
        if (*s == '-' || *s == '+') {
            if (end - s < 2 || !IsScanDigit(s[1])) return false;  // a sign alone
        } else if (!IsScanDigit(*s)) {
            if (count < 3) return false;
            break;  // the face ends before the next statement
        }
        if (count == 0) face.form = PlainFirstForm(s, end);
        if (count == PLAIN_FACE_VERTICES) return false;
        s = ScanPlainVertex<store>(s, end, face.form, numbers);
        if (!s || s == end || (*s != ' ' && *s != '\n')) return false;
        ++s;  // the separator
        if (store) {
            face.numbers[count][0] = numbers[0];
            face.numbers[count][1] = numbers[1];
            face.numbers[count][2] = numbers[2];
        }
        ++count;
    }
    face.count = count;
    in.Consume(s);
    return true;
}

// Reads a face statement after its keyword the general way (see ReadFace).
template <class OnVertex>
void ReadFaceGeneral(TextScanner& in, char* buffer, OnVertex vertex) {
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

// Reads a face statement after its keyword (held in `buffer`, which the first vertex
// token may then replace). Calls vertex(i, form, numbers) for each vertex i of the face
// after reading it: always for 0, 1 and 2, then for each further vertex whose read
// converted at least one number. Every call from i = 2 on completes one triangle.
// `numbers` holds the face's three vertex numbers, set to 0 at the start and overwritten
// only by what each read converts.
template <class OnVertex>
void ReadFace(TextScanner& in, char* buffer, OnVertex vertex) {
    PlainFace face;
    if (ScanPlainFace<true>(in, face)) {
        for (int i = 0; i < face.count; ++i) vertex(i, face.form, face.numbers[i]);
        return;
    }
    ReadFaceGeneral(in, buffer, vertex);
}

// The number of triangles of a face statement after its keyword, read as ReadFace reads
// it (one at least; a count that reaches the largest 32-bit value stays there).
inline uint32_t CountFaceTriangles(TextScanner& in, char* buffer) {
    PlainFace face;
    if (ScanPlainFace<false>(in, face)) return static_cast<uint32_t>(face.count - 2);
    uint32_t triangles = 0;
    ReadFaceGeneral(in, buffer, [&](int i, FaceForm, const int32_t*) {
        if (i >= 2 && triangles != UINT32_MAX) ++triangles;
    });
    return triangles;
}

// Reads up to `count` numbers of a value statement as "%f %f ..." does (those it cannot
// read stay as they were) and then skips the line from where the numbers began, as Mark,
// ScanFloats, ReturnToMark and SkipLine do, in the scanner's buffer. False, with nothing
// read or stored, when the line is too near the end of the view or of the input.
inline bool ReadValueLine(TextScanner& in, float* out, int count) {
    const char* end;
    bool atInputEnd;
    const char* start = in.View(PLAIN_FACE_VIEW, &end, &atInputEnd);
    if (end - start < 256) return false;
    float values[9];
    if (count > 9) return false;
    const char* s = start;
    int stored = 0;
    for (; stored < count; ++stored) {
        while (s < end && IsScanSpace(static_cast<unsigned char>(*s))) ++s;
        if (end - s < 64) return false;
        ScanResult r = ScanFloatText(s, end, &values[stored]);
        if (ScanNeedsMore(r, end)) return false;
        if (!r.converted) break;
        s = r.stop;
    }
    size_t available = static_cast<size_t>(end - start) < TEXT_BUFFER_SIZE - 1
                           ? static_cast<size_t>(end - start)
                           : TEXT_BUFFER_SIZE - 1;
    const char* lineEnd = static_cast<const char*>(memchr(start, '\n', available));
    in.Consume(lineEnd ? lineEnd + 1 : start + available);
    for (int i = 0; i < stored; ++i) out[i] = values[i];
    return true;
}

// Reads a group statement's name after its keyword into `buffer`: the rest of the line,
// its last character removed.
void ReadGroupName(TextScanner& in, char* buffer);

// The name rule: the second white-space-separated word of `text` when it has two or more,
// its only word when it has one, else `text` unchanged. Cuts the chosen word in place.
const char* TakeName(char* text);
