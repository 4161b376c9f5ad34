// The "%d" and "%f" conversions. The accepted text follows the C library's scanf character
// by character: a conversion reads one character past what it can use and puts only that
// one back, so a partial number ("1e+", "-", "0x", "na") stays consumed. The value is then
// that of the longest valid prefix of the consumed text, as strtol and strtof give it.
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
inline bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int toLower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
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
    const char* s = p;
    auto next = [&]() -> int { return s < end ? static_cast<unsigned char>(*s++) : -1; };
    auto unget = [&](int c) {
        if (c >= 0) --s;
    };

    int c = next();
    bool gotSign = false;
    if (c == '-' || c == '+') {
        gotSign = true;
        c = next();
        if (c < 0) return {s, false};
    }

    // "nan", "inf" and "infinity", in any case; a mismatching character stays consumed
    if (toLower(c) == 'n' || toLower(c) == 'i') {
        const char* word = toLower(c) == 'n' ? "nan" : "inf";
        for (int i = 1; i < 3; ++i) {
            c = next();
            if (c < 0 || toLower(c) != word[i]) return {s, false};
        }
        if (word[0] == 'i') {
            c = next();
            if (c >= 0) {
                if (toLower(c) == 'i') {
                    for (const char* rest = "nity"; *rest; ++rest) {
                        c = next();
                        if (c < 0 || toLower(c) != *rest) return {s, false};
                    }
                } else {
                    unget(c);
                }
            }
        }
        *out = strtofRange(p, s);
        return {s, true};
    }

    // the longest run that could still begin a decimal or hexadecimal number
    bool hex = false;
    bool gotDigit = false, gotDot = false, gotExponent = false;
    int exponentChar = 'e';
    int last = 0;  // the last character taken
    if (c == '0') {
        last = c;
        c = next();
        if (toLower(c) == 'x') {
            hex = true;
            exponentChar = 'p';
            last = c;
            c = next();
        } else {
            gotDigit = true;
        }
    }
    for (;;) {
        if (isDigit(c) || (!gotExponent && hex && isHexDigit(c))) {
            gotDigit = true;
        } else if (gotExponent && toLower(last) == exponentChar && (c == '-' || c == '+')) {
        } else if (gotDigit && !gotExponent && toLower(c) == exponentChar) {
            gotExponent = gotDot = true;
        } else if (!gotDot && c == '.') {
            gotDot = true;
        } else {
            unget(c);
            break;
        }
        last = c;
        c = next();
        if (c < 0) break;
    }
    const char* start = gotSign ? p + 1 : p;
    if (s == start || (hex && s == start + 2)) return {s, false};

    // the value of the longest valid prefix, correctly rounded
    if (!hex) {
        const char* first = (*p == '+') ? p + 1 : p;
        float value;
        std::from_chars_result r = std::from_chars(first, s, value);
        if (r.ec == std::errc()) {
            *out = value;
            return {s, true};
        }
        if (r.ec != std::errc::result_out_of_range) return {s, false};
        *out = strtofRange(p, s);  // overflow and underflow as strtof rounds them
        return {s, true};
    }
    *out = strtofRange(p, s);
    return {s, true};
}
