// The "%d" and "%f" conversions of formatted input, over text in memory. Both take the
// text from `p` (the first character after the white space that the conversion skips) to
// `end`, which stands for the end of the input, store the value only on success, and
// report where reading stopped. "%d" consumes what the C library's scanf consumes (a sign
// alone stays consumed). "%f" reads decimal numbers only (an optional sign, digits with an
// optional point, an optional exponent): it consumes the longest prefix that is one ("1e+"
// is the number 1, "e+" unread) and nothing when none begins, so "nan", "inf" and the "x"
// of "0x10" are read as text.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct ScanResult {
    const char* stop;     // first character not consumed
    bool converted;       // a value was stored
    bool ranOut = false;  // looked at the end of the text (always so when stop is end): more
                          // text there could change the reading
};

// Whether a reading of text that ends at `end` may change once the text goes on.
inline bool ScanNeedsMore(const ScanResult& r, const char* end) {
    return r.ranOut || r.stop == end;
}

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

// The value of `length` (1 to 9) digits at p, of which at least 8 characters can be read.
inline uint32_t PlainDigitsValue(const char* p, int length) {
    uint32_t high = 0;
    if (length == 9) {
        high = static_cast<uint32_t>(*p++ - '0') * 100000000u;
        length = 8;
    }
    uint64_t v;
    memcpy(&v, p, 8);
    // digit values, the characters after the digits shifted out as leading zeros (a
    // borrow from those characters only runs towards the bytes shifted out)
    v -= 0x3030303030303030ull;
    v <<= 8 * (8 - length);
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return high + static_cast<uint32_t>(v);
}

#if defined(__SSE2__)
// Bit i tells whether p[i] is a decimal digit, for the 16 characters at p.
inline uint32_t DigitMask16(const char* p) {
    __m128i value =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
    return static_cast<uint32_t>(_mm_movemask_epi8(digit));
}
#endif

// A plain decimal as model files write them ("-0.0503644": a sign, at most 8 digits, a
// point and at most 8 digits, then white space) at p, at least 40 characters in view:
// read with a fixed number of steps instead of a branch per digit. Takes the numbers the
// short form below would take, with the same value; false (nothing stored) for others.
inline bool ScanShortDecimal(const char* p, float* out, const char** stop) {
#if defined(__SSE2__)
    static const uint32_t SCALES[9] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};
    static const float POWERS[9] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
    const bool negative = *p == '-';
    const char* s = p + negative;
    const uint32_t digits = DigitMask16(s);
    const int whole = __builtin_ctz(~digits);
    int fraction = 0;
    const char* after = s + whole;
    if (*after == '.') {
        fraction = __builtin_ctz(~(digits >> (whole + 1)));
        after += 1 + fraction;
    }
    if (whole > 8 || fraction > 8 || whole + fraction == 0 ||
        !IsScanSpace(static_cast<unsigned char>(*after)))
        return false;
    uint64_t mantissa = whole > 0 ? PlainDigitsValue(s, whole) : 0;
    if (fraction > 0)
        mantissa = mantissa * SCALES[fraction] + PlainDigitsValue(s + whole + 1, fraction);
    if (mantissa > (uint64_t{1} << 24)) return false;
    // both operands hold exactly, so the division rounds the quotient correctly
    float value = static_cast<float>(static_cast<int32_t>(mantissa)) / POWERS[fraction];
    *out = negative ? -value : value;
    *stop = after;
    return true;
#else
    (void)p;
    (void)out;
    (void)stop;
    return false;
#endif
}

// Digits with an optional point and sign, a value of at most 2^24 in its digits and at
// most 10 of them after the point, followed by neither a digit, a point nor an "e" (the "x"
// of "0x" ends the number 0 like any other letter): the value is the quotient of two floats
// that both hold exactly, which IEEE division rounds correctly.
inline ScanResult ScanFloatText(const char* p, const char* end, float* out) {
    const char* shortStop;
    if (end - p >= 40 && ScanShortDecimal(p, out, &shortStop)) return {shortStop, true};
    static const float POWERS[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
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
    bool plain = digits > 0 && mantissa <= (uint64_t{1} << 24) && decimals <= 10;
    if (!plain || (s < end && (IsScanDigit(*s) || *s == '.' || *s == 'e' || *s == 'E')))
        return ScanFloatTextFull(p, end, out);
    float value = static_cast<float>(mantissa) / POWERS[decimals];
    *out = negative ? -value : value;
    return {s, true};
}
