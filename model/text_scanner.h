// Buffered formatted input over an open text file: the reads of the model file and the
// material library ("%s" words, fgets lines, "%d" numbers, literal characters and single
// characters) with the C library's semantics, and decimal "%f" numbers (scan_number.h),
// over one fixed streaming buffer instead of a call into stdio per character.
//
// The file is read as text: a carriage return directly before a line feed is dropped, so a
// CR LF pair reads as one line end on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/scan_number.h"

// Buffer size of the word and line reads: a word or a line piece holds at most 127
// characters and a terminator.
const size_t TEXT_BUFFER_SIZE = 128;

class TextScanner {
public:
    explicit TextScanner(FILE* file);
    ~TextScanner();
    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    // Starts again at the beginning of the file.
    void Rewind();

    // "%s": skips white space and reads up to 127 characters up to the next white space.
    // At the end of the input returns false and leaves `buffer` as it was.
    inline bool ReadWord(char* buffer);
    // fgets with a 128-character buffer: up to and including the next line feed, at most
    // 127 characters. At the end of the input returns false and leaves `buffer` as it was.
    bool ReadLine(char* buffer);
    // Consumes what ReadLine would read.
    void SkipLine();

    // "%d" and "%f" (decimal numbers only; see scan_number.h): 1 when a value was stored, 0
    // when the conversion failed (what it consumed stays consumed), -1 when the input ended
    // before a number could begin.
    int ScanInt(int32_t* out);
    int ScanFloat(float* out);
    // Reads up to `count` numbers as "%f %f ..." does, stopping at the first that cannot
    // be read; returns how many were stored, or -1 when the input ended before the first.
    inline int ScanFloats(float* out, int count);
    // A literal character of a format: 1 when it is next (and is consumed), 0 when another
    // character is next (and stays unread), -1 at the end of the input.
    int MatchLiteral(char c);

    // Reads and drops characters up to and including a blank, a line feed or a NUL
    // character, or to the end of the input.
    void SkipToSeparator();

    // The text in view from the read position, at least `want` characters unless the file
    // ends sooner; `atInputEnd` tells whether the view ends where the input does. Consume
    // moves the read position to a place within the view.
    const char* View(size_t want, const char** viewEnd, bool* atInputEnd) {
        if (static_cast<size_t>(end - pos) < want) Fill(want);
        *viewEnd = end;
        *atInputEnd = atEnd;
        return pos;
    }
    void Consume(const char* to) { pos = const_cast<char*>(to); }

    // Remembers the read position; ReturnToMark goes back to it (and forgets it). The text
    // read in between is kept in the buffer.
    void Mark();
    void ReturnToMark();

private:
    // Characters kept in view before a number is converted, so that almost every number
    // lies whole in the buffer and is converted in place.
    static const size_t NUMBER_WINDOW = 512;

    void Fill(size_t want);
    int SkipSpace();
    int SkipSpaceSlow();
    template <class T, class Scan>
    int ScanNumber(Scan scan, T* out);
    int MatchLiteralSlow(char c);
    void SkipToSeparatorSlow();

    FILE* file;
    char* buffer;
    size_t capacity;
    char* pos;
    char* end;
    char* mark;
    bool atEnd;   // the file has no more characters to give
    bool heldCR;  // a carriage return ends the text read so far; its follower decides
};

// ---- the hot paths, inline ------------------------------------------------------------

inline int TextScanner::SkipSpace() {
    while (pos < end && IsScanSpace(static_cast<unsigned char>(*pos))) ++pos;
    if (pos < end) return static_cast<unsigned char>(*pos);
    return SkipSpaceSlow();
}

// Converts the number at pos with `scan`, which treats the end of its text as the end of
// the input: a number whose reading came to the end of the buffer is converted again once
// more of the file is in view.
template <class T, class Scan>
inline int TextScanner::ScanNumber(Scan scan, T* out) {
    if (SkipSpace() < 0) return -1;
    if (static_cast<size_t>(end - pos) < NUMBER_WINDOW) Fill(NUMBER_WINDOW);
    for (;;) {
        T value;
        ScanResult r = scan(pos, end, &value);
        if (!ScanNeedsMore(r, end) || atEnd) {
            pos = const_cast<char*>(r.stop);
            if (!r.converted) return 0;
            *out = value;
            return 1;
        }
        Fill(static_cast<size_t>(end - pos) * 2);
    }
}

inline int TextScanner::ScanInt(int32_t* out) {
    return ScanNumber(ScanIntText, out);
}

inline int TextScanner::ScanFloat(float* out) {
    return ScanNumber(ScanFloatText, out);
}

inline int TextScanner::MatchLiteral(char c) {
    if (pos == end) return MatchLiteralSlow(c);
    if (*pos != c) return 0;
    ++pos;
    return 1;
}

inline void TextScanner::SkipToSeparator() {
    while (pos < end) {
        char c = *pos++;
        if (c == ' ' || c == '\n' || c == '\0') return;
    }
    SkipToSeparatorSlow();
}

inline int TextScanner::ScanFloats(float* out, int count) {
    for (int i = 0; i < count; ++i) {
        int r = ScanFloat(&out[i]);
        if (r < 0) return i > 0 ? i : -1;
        if (r == 0) return i;
    }
    return count;
}

inline bool TextScanner::ReadWord(char* out) {
    if (SkipSpace() < 0) return false;
    if (static_cast<size_t>(end - pos) < TEXT_BUFFER_SIZE - 1) Fill(TEXT_BUFFER_SIZE - 1);
    const char* s = pos;
    const char* limit =
        end - s > static_cast<ptrdiff_t>(TEXT_BUFFER_SIZE - 1) ? s + (TEXT_BUFFER_SIZE - 1) : end;
    char* o = out;
    while (s < limit && !IsScanSpace(static_cast<unsigned char>(*s))) *o++ = *s++;
    *o = '\0';
    pos = const_cast<char*>(s);
    return true;
}
