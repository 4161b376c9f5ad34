// The "%d" and "%f" conversions of the C library's formatted input, over text in memory.
// Both take the text from `p` (the first character after the white space that the
// conversion skips) to `end`, which stands for the end of the input. They consume exactly
// what the C library's scanf consumes on the same text (the longest run that could still
// begin a number, so "1e", "-" or "0x" are eaten whole), store the value only on success,
// and report where reading stopped.
#pragma once

#include <cstdint>

struct ScanResult {
    const char* stop;  // first character not consumed
    bool converted;    // a value was stored
};

ScanResult ScanIntText(const char* p, const char* end, int32_t* out);
ScanResult ScanFloatText(const char* p, const char* end, float* out);

// White space as the formatted input functions skip it: blank, tab, line feed, vertical
// tab, form feed and carriage return.
inline bool IsScanSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
