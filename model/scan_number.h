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

inline ScanResult ScanIntText(const char* p, const char* end, int32_t* out);
inline ScanResult ScanFloatText(const char* p, const char* end, float* out);

// The full conversions, for every text; the inline functions above take the short plain
// numbers of a model file themselves and hand everything else to these.
ScanResult ScanIntTextFull(const char* p, const char* end, int32_t* out);
ScanResult ScanFloatTextFull(const char* p, const char* end, float* out);

// White space as the formatted input functions skip it: blank, tab, line feed, vertical
// tab, form feed and carriage return.
inline bool IsScanSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsScanDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// A sign and at most 9 digits followed by something other than a digit: no overflow.
inline ScanResult ScanIntText(const char* p, const char* end, int32_t* out) {
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    const char* digits = s;
    uint32_t value = 0;
    while (s < end && s - digits < 9 && IsScanDigit(*s)) value = value * 10 + (*s++ - '0');
    if (s == digits) return {s, false};  // nothing, or a sign alone (which stays consumed)
    if (s < end && IsScanDigit(*s)) return ScanIntTextFull(p, end, out);
    *out = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    return {s, true};
}

// Digits with an optional point and sign, a value of at most 2^24 in its digits and at
// most 10 of them after the point, followed by neither a digit, a point nor an exponent:
// the value is the quotient of two floats that both hold exactly, which IEEE division
// rounds correctly.
inline ScanResult ScanFloatText(const char* p, const char* end, float* out) {
    static const float POWERS[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    const char* first = s;
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    while (s < end && IsScanDigit(*s) && digits < 19)
        mantissa = mantissa * 10 + (*s++ - '0'), ++digits;
    if (s < end && *s == '.') {
        ++s;
        while (s < end && IsScanDigit(*s) && digits < 19) {
            mantissa = mantissa * 10 + (*s++ - '0');
            ++digits;
            ++decimals;
        }
    }
    bool hex = s == first + 1 && *first == '0' && s < end && (*s == 'x' || *s == 'X');
    bool plain = digits > 0 && mantissa <= (uint64_t{1} << 24) && decimals <= 10 && !hex;
    if (!plain || (s < end && (IsScanDigit(*s) || *s == '.' || *s == 'e' || *s == 'E')))
        return ScanFloatTextFull(p, end, out);
    float value = static_cast<float>(mantissa) / POWERS[decimals];
    *out = negative ? -value : value;
    return {s, true};
}
