// Buffered formatted input over an open text file: the reads of the model file and the
// material library ("%s" words, fgets lines, "%d" and "%f" numbers, literal characters and
// single characters) with the C library's semantics, over one fixed streaming buffer
// instead of a call into stdio per character.
//
// The file is read as text: a carriage return directly before a line feed is dropped, so a
// CR LF pair reads as one line end on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
    bool ReadWord(char* buffer);
    // fgets with a 128-character buffer: up to and including the next line feed, at most
    // 127 characters. At the end of the input returns false and leaves `buffer` as it was.
    bool ReadLine(char* buffer);
    // Consumes what ReadLine would read.
    void SkipLine();

    // "%d" and "%f": 1 when a value was stored, 0 when the conversion failed (what it
    // consumed stays consumed), -1 when the input ended before a number could begin.
    int ScanInt(int32_t* out);
    int ScanFloat(float* out);
    // Reads up to `count` numbers as "%f %f ..." does, stopping at the first that cannot
    // be read; returns how many were stored, or -1 when the input ended before the first.
    int ScanFloats(float* out, int count);
    // A literal character of a format: 1 when it is next (and is consumed), 0 when another
    // character is next (and stays unread), -1 at the end of the input.
    int MatchLiteral(char c);

    // Reads and drops characters up to and including a blank, a line feed or a NUL
    // character, or to the end of the input.
    void SkipToSeparator();

    // Remembers the read position; ReturnToMark goes back to it (and forgets it). The text
    // read in between is kept in the buffer.
    void Mark();
    void ReturnToMark();

private:
    void Fill(size_t want);
    int SkipSpace();
    template <class T, class Scan>
    int ScanNumber(Scan scan, T* out);

    FILE* file;
    char* buffer;
    size_t capacity;
    char* pos;
    char* end;
    char* mark;
    bool atEnd;   // the file has no more characters to give
    bool heldCR;  // a carriage return ends the text read so far; its follower decides
};
