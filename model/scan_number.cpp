// The "%d" and "%f" conversions. "%d" follows the C library's scanf character by
// character (a sign alone stays consumed), its value that of strtol. "%f" takes decimal
// numbers only: the longest prefix of the text that is one, its value correctly rounded as
// strtof gives it; the rest stays unread, and so does everything when no number begins.
#include "model/scan_number.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

inline bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// strtof over [start, stop), which holds no terminator of its own.
float strtofRange(const char* start, const char* stop) {
    size_t length = static_cast<size_t>(stop - start);
    char small[64];
    if (length < sizeof(small)) {
        memcpy(small, start, length);
        small[length] = '\0';
        return strtof(small, nullptr);
    }
    std::string copy(start, length);
    return strtof(copy.c_str(), nullptr);
}

}  // namespace

ScanResult ScanIntTextFull(const char* p, const char* end, int32_t* out) {
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) {
        negative = *s == '-';
        ++s;
    }
    const char* digits = s;
    // strtol: the magnitude saturates at the long range; "%d" then keeps the low 32 bits
    uint64_t magnitude = 0;
    bool saturated = false;
    for (; s < end && isDigit(*s); ++s) {
        if (!saturated) {
            const uint64_t limit = uint64_t{1} << 63;  // the largest magnitude a long holds
            uint64_t digit = static_cast<uint64_t>(*s - '0');
            if (magnitude > limit / 10 || (magnitude == limit / 10 && digit > limit % 10)) {
                saturated = true;
            } else {
                magnitude = magnitude * 10 + digit;
            }
        }
    }
    if (s == digits) return {s, false};  // nothing, or a sign alone (which stays consumed)

    int64_t value;
    if (negative) {
        value = (saturated || magnitude >= (uint64_t{1} << 63)) ? INT64_MIN
                                                                : -static_cast<int64_t>(magnitude);
    } else {
        value = (saturated || magnitude > static_cast<uint64_t>(INT64_MAX))
                    ? INT64_MAX
                    : static_cast<int64_t>(magnitude);
    }
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    return {s, true};
}

ScanResult ScanFloatTextFull(const char* p, const char* end, float* out) {
    // the longest prefix of the form [sign] (digits [. [digits]] | . digits) [e [sign] digits]
    const char* s = p;
    bool ranOut = false;
    auto digitsFrom = [&](const char* q) {
        while (q < end && isDigit(*q)) ++q;
        if (q == end) ranOut = true;
        return q;
    };
    if (s < end && (*s == '-' || *s == '+')) ++s;
    const char* whole = s;
    s = digitsFrom(s);
    bool gotDigit = s > whole;
    if (s < end && *s == '.') {
        const char* fraction = s + 1;
        const char* after = digitsFrom(fraction);
        if (gotDigit || after > fraction) {
            s = after;
            gotDigit = true;
        }
    }
    if (!gotDigit) return {p, false, ranOut || s == end};
    // an exponent only when it has digits: "1e" and "1e+" are the number 1
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* exponent = s + 1;
        if (exponent < end && (*exponent == '-' || *exponent == '+')) ++exponent;
        const char* after = digitsFrom(exponent);
        if (after > exponent) s = after;
    }

    // its value, correctly rounded
    const char* first = *p == '+' ? p + 1 : p;
    float value;
    std::from_chars_result r = std::from_chars(first, s, value);
    if (r.ec == std::errc::result_out_of_range) {
        value = strtofRange(p, s);  // overflow and underflow as strtof rounds them
    } else if (r.ec != std::errc() || r.ptr != s) {
        return {p, false, ranOut};  // not reached: the text is a decimal number
    }
    *out = value;
    return {s, true, ranOut};
}
