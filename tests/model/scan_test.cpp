// The model's formatted input against the C library's: the same operations on the same
// text must give the same results and leave the input at the same place. Numbers "%f" are
// decimal only: they are compared with fscanf on the texts where its reading is decimal
// too, and everywhere with a decimal reading made of strtof.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "model/scan_number.h"
#include "model/text_scanner.h"
#include "model_test_util.h"

namespace {

enum Op { SCAN_FLOAT, SCAN_INT, READ_WORD, READ_LINE, MATCH_SLASH, SKIP_SEPARATOR, SKIP_LINE };
const int OP_COUNT = 7;

uint32_t bitsOf(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal number at the start of `text` (no white space before it) as strtof reads it,
// but for the forms strtof reads that are not decimal: "0x" is the number 0 followed by
// "x", and "inf" and "nan" begin no number. Returns the characters it takes (0: none).
size_t decimalByStrtof(const char* text, float* value) {
    const char* q = text + (*text == '-' || *text == '+');
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
        *value = strtof(std::string(text, q + 1).c_str(), nullptr);
        return static_cast<size_t>(q + 1 - text);
    }
    if (strchr("iInN", *q) && *q) return 0;
    char* stop;
    float v = strtof(text, &stop);
    if (stop == text) return 0;
    *value = v;
    return static_cast<size_t>(stop - text);
}

// "%f" as a decimal reading, on a file the C library reads: the number by strtof, the file
// put back after what it takes.
std::string decimalReferenceOp(FILE* f) {
    int c;
    do c = fgetc(f);
    while (c != EOF && isSpace(c));
    if (c == EOF) return "f-1:0";
    ungetc(c, f);
    long start = ftell(f);
    std::string word;
    while ((c = fgetc(f)) != EOF && !isSpace(c)) word += static_cast<char>(c);
    float v = -1234.5f;
    size_t taken = decimalByStrtof(word.c_str(), &v);
    fseek(f, start + static_cast<long>(taken), SEEK_SET);
    return "f" + std::to_string(taken > 0) + ":" + std::to_string(taken > 0 ? bitsOf(v) : 0);
}

// Where "%f" is compared: with fscanf itself (on texts where fscanf reads decimals), or
// with the decimal reading made of strtof (on every text).
enum FloatReference { FSCANF, STRTOF };

// One operation through the C library: its result as text.
std::string referenceOp(FILE* f, Op op, FloatReference floats = STRTOF) {
    char text[TEXT_BUFFER_SIZE + 64];
    switch (op) {
        case SCAN_FLOAT: {
            if (floats == STRTOF) return decimalReferenceOp(f);
            float v = -1234.5f;
            int r = fscanf(f, "%f", &v);
            return "f" + std::to_string(r) + ":" + std::to_string(r == 1 ? bitsOf(v) : 0);
        }
        case SCAN_INT: {
            int v = -77;
            int r = fscanf(f, "%d", &v);
            return "d" + std::to_string(r) + ":" + std::to_string(r == 1 ? v : 0);
        }
        case READ_WORD: {
            strcpy(text, "kept");
            int r = fscanf(f, "%127s", text);
            return "s" + std::to_string(r == 1) + ":" + text;
        }
        case READ_LINE: {
            strcpy(text, "kept");
            bool r = fgets(text, TEXT_BUFFER_SIZE, f) != nullptr;
            return "l" + std::to_string(r) + ":" + text;
        }
        case MATCH_SLASH: {
            int c = fgetc(f);
            if (c == EOF) return "m-1";
            if (c != '/') {
                ungetc(c, f);
                return "m0";
            }
            return "m1";
        }
        case SKIP_SEPARATOR: {
            int c;
            do c = fgetc(f);
            while (c != EOF && c != ' ' && c != '\n' && c != '\0');
            return "sep";
        }
        case SKIP_LINE:
            fgets(text, TEXT_BUFFER_SIZE, f);
            return "skip";
    }
    return "";
}

// The same operation through the model's scanner.
std::string scannerOp(TextScanner& in, Op op) {
    char text[TEXT_BUFFER_SIZE];
    switch (op) {
        case SCAN_FLOAT: {
            float v = -1234.5f;
            int r = in.ScanFloat(&v);
            return "f" + std::to_string(r) + ":" + std::to_string(r == 1 ? bitsOf(v) : 0);
        }
        case SCAN_INT: {
            int32_t v = -77;
            int r = in.ScanInt(&v);
            return "d" + std::to_string(r) + ":" + std::to_string(r == 1 ? v : 0);
        }
        case READ_WORD: {
            strcpy(text, "kept");
            bool r = in.ReadWord(text);
            return "s" + std::to_string(r) + ":" + text;
        }
        case READ_LINE: {
            strcpy(text, "kept");
            bool r = in.ReadLine(text);
            return "l" + std::to_string(r) + ":" + text;
        }
        case MATCH_SLASH:
            return "m" + std::to_string(in.MatchLiteral('/'));
        case SKIP_SEPARATOR:
            in.SkipToSeparator();
            return "sep";
        case SKIP_LINE:
            in.SkipLine();
            return "skip";
    }
    return "";
}

// Runs `ops` on `text` through both; `reference` is what the C library reads (the same
// text, or its line ends as text mode gives them). Returns the first difference, or "".
std::string compareOps(const std::string& text, const std::vector<Op>& ops,
                       const std::string& reference, FloatReference floats = STRTOF) {
    FILE* a = fmemopen(const_cast<char*>(reference.data()), reference.size(), "r");
    FILE* b = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (reference.empty()) a = fopen("/dev/null", "r");
    if (text.empty()) b = fopen("/dev/null", "r");
    std::string difference;
    {
        TextScanner in(b);
        for (size_t i = 0; i < ops.size() && difference.empty(); ++i) {
            std::string want = referenceOp(a, ops[i], floats);
            std::string got = scannerOp(in, ops[i]);
            if (want != got)
                difference = "op " + std::to_string(i) + ": C library " + want + ", scanner " + got;
        }
        // and both are at the same place: the rest of the text reads alike
        for (int i = 0; i < 2000 && difference.empty(); ++i) {
            std::string want = referenceOp(a, READ_LINE);
            std::string got = scannerOp(in, READ_LINE);
            if (want != got) difference = "rest: C library " + want + ", scanner " + got;
            if (want.rfind("l0", 0) == 0) break;
        }
    }
    fclose(a);
    fclose(b);
    return difference;
}

std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Texts built from the pieces numbers and their near misses are made of.
std::string randomText(std::mt19937& rng) {
    static const char* pieces[] = {"0",
                                   "1",
                                   "7",
                                   "42",
                                   "0.5",
                                   ".",
                                   "-",
                                   "+",
                                   "e",
                                   "E",
                                   "e+",
                                   "e-",
                                   "x",
                                   "X",
                                   "0x",
                                   "0X1p",
                                   "p",
                                   "P-",
                                   "inf",
                                   "INF",
                                   "infin",
                                   "infinity",
                                   "InFiNiTy",
                                   "nan",
                                   "NaN",
                                   "nan(1)",
                                   "na",
                                   "i",
                                   "n",
                                   "a",
                                   "f",
                                   "g",
                                   "/",
                                   "//",
                                   " ",
                                   "  ",
                                   "\t",
                                   "\n",
                                   "\v",
                                   "\f",
                                   "#",
                                   "v",
                                   "1.5",
                                   "1e38",
                                   "1e39",
                                   "3.4028235e38",
                                   "3.4028236e38",
                                   "1e-45",
                                   "1e-46",
                                   "7e-46",
                                   "1.4e-45",
                                   "2147483647",
                                   "2147483648",
                                   "-2147483649",
                                   "9223372036854775808",
                                   "18446744073709551617",
                                   "123456789012345678901234567890",
                                   "0.000000000000000000000000000000000000001",
                                   "\x01",
                                   "\xff",
                                   "z"};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    std::string text;
    int n = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
        if (rng() % 40 == 0) {
            text += std::string(1 + rng() % 300, static_cast<char>('0' + rng() % 10));
        } else if (rng() % 200 == 0) {
            text += '\0';
        } else {
            text += pieces[rng() % count];
        }
    }
    return text;
}

std::vector<Op> randomOps(std::mt19937& rng, int count) {
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i) {
        // numbers most of the time: they are what this is about
        uint32_t r = rng() % 10;
        ops.push_back(r < 4 ? SCAN_FLOAT : r < 6 ? SCAN_INT : static_cast<Op>(rng() % OP_COUNT));
    }
    return ops;
}

// True when fscanf's "%f" reads `text` as decimal numbers wherever a read may begin: no
// letter of "inf" or "nan", no "0x", and no sign, point or exponent letter that fscanf
// would consume without a digit after it (it keeps them consumed; the decimal reading
// leaves them unread).
bool fscanfReadsDecimals(const std::string& text) {
    auto digitAt = [&](size_t i) { return i < text.size() && IsScanDigit(text[i]); };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (strchr("iInN", c) && c) return false;
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'))
            return false;
        if ((c == '-' || c == '+') && !digitAt(i + 1) &&
            !(i + 1 < text.size() && text[i + 1] == '.' && digitAt(i + 2)))
            return false;
        if (c == '.' && !digitAt(i + 1)) return false;
        if ((c == 'e' || c == 'E') && !digitAt(i + 1) &&
            !(i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+') && digitAt(i + 2)))
            return false;
    }
    return true;
}

TEST(ScanNumber, OddTextsAsTheCLibraryReadsThem) {
    // texts on which fscanf reads decimals; what follows a number is read next
    const char* texts[] = {"1.5e3x", "+.5",   "1e5e5",   "1.2.3",        "1e-50",         "1e50",
                           "-0",     "1e-45", "7e-46",   "3.4028235e38", "3.40282357e38", "0.5e1",
                           "e5",     "1e+5x", "-.5e-2/", "5/6"};
    for (const char* text : texts) {
        ASSERT_TRUE(fscanfReadsDecimals(text)) << text;
        std::vector<Op> ops = {SCAN_FLOAT, READ_WORD, SCAN_FLOAT, READ_WORD};
        EXPECT_EQ(compareOps(text, ops, text, FSCANF), "") << "text \"" << text << "\"";
    }
    // "%d" is the C library's on every text, partial numbers included
    const char* ints[] = {"1e", "-", "-x", "+", "0x", "++1", "-+1", "--", "1..2", "nan", "e5"};
    for (const char* text : ints) {
        std::vector<Op> ops = {SCAN_INT, READ_WORD, SCAN_INT, READ_WORD};
        EXPECT_EQ(compareOps(text, ops, text, FSCANF), "") << "text \"" << text << "\" as %d";
    }
}

// The texts on which the C library's "%f" reads something other than a decimal number, or
// consumes what it cannot use: the decimal reading takes the longest decimal number at the
// start and leaves the rest, or takes nothing.
TEST(ScanNumber, TextsWhereTheDecimalReadingDiffersFromTheCLibrary) {
    const float NONE = -1234.5f;
    struct Case {
        const char* text;
        float value;       // NONE: no number
        const char* rest;  // what the next word is (the text's end: "")
    } cases[] = {
        // partial exponents: the number without them
        {"1e", 1.0f, "e"},
        {"1e+", 1.0f, "e+"},
        {"1E-x", 1.0f, "E-x"},
        {"1ex", 1.0f, "ex"},
        {"0e", 0.0f, "e"},
        {"2.5e 3", 2.5f, "e"},
        // hexadecimal: the number 0, then the rest
        {"0x10", 0.0f, "x10"},
        {"0x", 0.0f, "x"},
        {"0xg", 0.0f, "xg"},
        {"0x1p", 0.0f, "x1p"},
        {"0x1p-149", 0.0f, "x1p-149"},
        {"0x1.8p1", 0.0f, "x1.8p1"},
        {"0X1P3", 0.0f, "X1P3"},
        {"0x.1", 0.0f, "x.1"},
        {"-0x10", -0.0f, "x10"},
        {"0xAbC.dEfP-2", 0.0f, "xAbC.dEfP-2"},
        {"0x1e5", 0.0f, "x1e5"},
        {"00x1", 0.0f, "x1"},
        // infinities and NaNs are no numbers
        {"nan", NONE, "nan"},
        {"NaN", NONE, "NaN"},
        {"-nan", NONE, "-nan"},
        {"-NAN", NONE, "-NAN"},
        {"nan(12)", NONE, "nan(12)"},
        {"nax", NONE, "nax"},
        {"na", NONE, "na"},
        {"inf", NONE, "inf"},
        {"infx", NONE, "infx"},
        {"infinity", NONE, "infinity"},
        {"-Infinity", NONE, "-Infinity"},
        {"INFINITYx", NONE, "INFINITYx"},
        // a sign or a point without a digit is no number and stays unread
        {"-", NONE, "-"},
        {"-x", NONE, "-x"},
        {"+", NONE, "+"},
        {"++1", NONE, "++1"},
        {"-+1", NONE, "-+1"},
        {"--", NONE, "--"},
        {".", NONE, "."},
        {".e5", NONE, ".e5"},
        {"-.x", NONE, "-.x"},
        // a point after digits belongs to the number
        {"1..2", 1.0f, ".2"},
        {"1.", 1.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(fscanfReadsDecimals(c.text));
        // in memory
        const size_t length = strlen(c.text);
        float v = NONE;
        ScanResult r = ScanFloatText(c.text, c.text + length, &v);
        EXPECT_EQ(r.converted, c.value != NONE);
        EXPECT_EQ(bitsOf(v), bitsOf(c.value));
        // on a file, the rest read next as a word; and the same as the strtof reading
        std::string text = std::string(c.text) + " next";
        FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(f, nullptr);
        {
            TextScanner in(f);
            v = NONE;
            EXPECT_EQ(in.ScanFloat(&v), c.value != NONE ? 1 : 0);
            EXPECT_EQ(bitsOf(v), bitsOf(c.value));
            char word[TEXT_BUFFER_SIZE];
            ASSERT_TRUE(in.ReadWord(word));
            EXPECT_STREQ(word, *c.rest ? c.rest : "next");
        }
        fclose(f);
        EXPECT_EQ(compareOps(text, {SCAN_FLOAT, READ_WORD, SCAN_FLOAT, READ_WORD}, text), "");
    }
}

TEST(ScanNumber, IntegersKeepTheLowBitsOfTheLongValue) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"-2147483649", 2147483647},
        {"4294967297", 1},
        {"99999999999", 1215752191},
        {"99999999999999999999", -1},
        {"-99999999999999999999", 0},
        {"-0", 0},
        {"007", 7},
        {"0x1F", 0},
    };
    for (const Case& c : cases) {
        int32_t v = 12345;
        ScanResult r = ScanIntText(c.text, c.text + strlen(c.text), &v);
        EXPECT_TRUE(r.converted) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        int reference = 0;
        sscanf(c.text, "%d", &reference);
        EXPECT_EQ(v, reference) << c.text;
    }
}

TEST(ScanNumber, RandomTextsAndOperationsMatchTheCLibrary) {
    std::mt19937 rng(20261216);
#if defined(__SANITIZE_ADDRESS__)
    const int texts = 4000;  // the memory checks, on a share of the texts
#else
    const int texts = 20000;
#endif
    // fscanf itself where it reads decimals; the strtof reading on every text
    int withFscanf = 0;
    for (int i = 0; i < texts; ++i) {
        std::string text = randomText(rng);
        std::vector<Op> ops = randomOps(rng, 8);
        ASSERT_EQ(compareOps(text, ops, text), "") << "text \"" << printable(text) << "\"";
        if (!fscanfReadsDecimals(text)) continue;
        ++withFscanf;
        ASSERT_EQ(compareOps(text, ops, text, FSCANF), "")
            << "text \"" << printable(text) << "\" with fscanf";
    }
    EXPECT_GT(withFscanf, texts / 20);
}

// The decimal reading at every place of random texts, in memory, against strtof's.
TEST(ScanNumber, RandomTextsReadAsStrtofReadsDecimals) {
    std::mt19937 rng(4471);
    for (int i = 0; i < 20000; ++i) {
        std::string text = randomText(rng);
        if (i % 2) text += std::string(40, ' ');  // room for the fixed-step reading
        const char* end = text.data() + text.size();
        for (const char* p = text.data(); p < end; ++p) {
            if (isSpace(static_cast<unsigned char>(*p))) continue;
            float got = -1, want = -1;
            ScanResult r = ScanFloatText(p, end, &got);
            size_t taken = decimalByStrtof(std::string(p, end).c_str(), &want);
            ASSERT_EQ(r.converted, taken > 0) << printable(std::string(p, end));
            ASSERT_EQ(r.stop, r.converted ? p + taken : p) << printable(std::string(p, end));
            if (r.converted) {
                ASSERT_EQ(bitsOf(got), bitsOf(want)) << printable(std::string(p, end));
            }
        }
    }
}

TEST(ScanNumber, DecimalValuesAreCorrectlyRounded) {
    // halfway points between neighbouring floats, just above and below them, across the
    // whole range including subnormals and the overflow boundary
    std::mt19937 rng(7);
    char text[160];
    int checked = 0;
    for (int i = 0; i < 30000; ++i) {
        uint32_t bits = rng() & 0x7f7fffffu;
        float f, g;
        memcpy(&f, &bits, 4);
        g = std::nextafter(f, INFINITY);
        double middle = (static_cast<double>(f) + g) / 2;  // exact in double
        const char* tails[] = {"", "1", "000000000000000000001"};
        for (const char* tail : tails) {
            int n = snprintf(text, sizeof text, "%.70e", middle);
            // put the tail before the exponent: a little above the halfway point
            std::string s(text, n);
            size_t e = s.find('e');
            s.insert(e, tail);
            if (rng() % 2) s = "-" + s;
            float got = -1;
            ScanResult r = ScanFloatText(s.data(), s.data() + s.size(), &got);
            ASSERT_TRUE(r.converted) << s;
            ASSERT_EQ(r.stop, s.data() + s.size()) << s;
            float want = strtof(s.c_str(), nullptr);
            ASSERT_EQ(bitsOf(got), bitsOf(want)) << s;
            ++checked;
        }
    }
    // short plain decimals (the inline fast path): every point position, leading zeros
    for (int i = 0; i < 60000; ++i) {
        uint32_t mantissa = rng() % (i % 2 ? 16777217u : 100000000u);
        std::string digits = std::to_string(mantissa);
        digits = std::string(rng() % 4, '0') + digits;
        size_t point = rng() % (digits.size() + 1);
        std::string s =
            (rng() % 3 == 0 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
        float got = -1;
        ScanResult r = ScanFloatText(s.data(), s.data() + s.size(), &got);
        ASSERT_TRUE(r.converted) << s;
        ASSERT_EQ(r.stop, s.data() + s.size()) << s;
        ASSERT_EQ(bitsOf(got), bitsOf(strtof(s.c_str(), nullptr))) << s;
    }
    // the same followed by more text (the fixed-step reading wants 40 characters in
    // view): as the full conversion reads them, whatever follows, about the limits of 8
    // digits either side of the point and of 2^24
    static const char* const after[] = {" ",  "\n", "\t1", " 2.5", "e5 ", "E-3", ".5",
                                        "x ", "5",  "/",   "-",    "\v",  "\r",  "\f"};
    for (int i = 0; i < 60000; ++i) {
        uint64_t limit = 10;
        for (uint32_t d = rng() % 12; d > 0; --d) limit *= 10;
        std::string digits = std::to_string((static_cast<uint64_t>(rng()) << 20 ^ rng()) % limit);
        digits = std::string(rng() % 3, '0') + digits;
        size_t point = rng() % (digits.size() + 2);
        std::string s = (rng() % 3 == 0 ? "-" : rng() % 9 == 0 ? "+" : "");
        s += point > digits.size() ? digits : digits.substr(0, point) + "." + digits.substr(point);
        s += after[rng() % (sizeof(after) / sizeof(after[0]))] + std::string(40, ' ');
        float got = -1, want = -1;
        ScanResult r = ScanFloatText(s.data(), s.data() + s.size(), &got);
        ScanResult w = ScanFloatTextFull(s.data(), s.data() + s.size(), &want);
        ASSERT_EQ(r.converted, w.converted) << s;
        ASSERT_EQ(r.stop, w.stop) << s;
        ASSERT_EQ(bitsOf(got), bitsOf(want)) << s;
    }
    // short forms as files write them
    for (int i = 0; i < 30000; ++i) {
        int n = snprintf(text, sizeof text, "%.*g", static_cast<int>(1 + rng() % 12),
                         std::ldexp(static_cast<double>(rng()) / 4294967296.0,
                                    static_cast<int>(rng() % 300) - 150));
        float got = -1;
        ScanFloatText(text, text + n, &got);
        ASSERT_EQ(bitsOf(got), bitsOf(strtof(text, nullptr))) << text;
    }
    EXPECT_GT(checked, 0);
}

// Numbers, words and line ends across the scanner's buffer refills.
TEST(TextScannerStream, LongInputAcrossBufferRefills) {
    std::mt19937 rng(99);
    std::string text;
    while (text.size() < 900000) {
        text += randomText(rng);
        text += rng() % 3 ? " " : "\n";
        if (rng() % 500 == 0) text += std::string(5000 + rng() % 300000, ' ');  // long gaps
        if (rng() % 700 == 0) text += std::string(70000, '7');                  // long digits
    }
    std::vector<Op> ops = randomOps(rng, 400000);
    TempDir dir;
    std::string path = dir.Write("long.txt", text);
    FILE* a = fopen(path.c_str(), "r");
    FILE* b = fopen(path.c_str(), "r");
    ASSERT_TRUE(a && b);
    {
        TextScanner in(b);
        for (size_t i = 0; i < ops.size(); ++i) {
            std::string want = referenceOp(a, ops[i]);
            std::string got = scannerOp(in, ops[i]);
            ASSERT_EQ(want, got) << "op " << i << " at offset " << ftell(a);
            if (want == "s0:kept" || want == "l0:kept") break;
        }
    }
    fclose(a);
    fclose(b);
}

// Text mode: CR LF reads as LF, a lone CR stays, also where a pair straddles a refill.
TEST(TextScannerStream, CarriageReturnBeforeLineFeedIsDropped) {
    std::mt19937 rng(5);
    std::string crlf, lf;
    auto add = [&](const std::string& piece) {
        crlf += piece;
        lf += piece;
    };
    while (crlf.size() < 600000) {
        add(randomText(rng));
        if (rng() % 4 == 0) {
            crlf += "\r\n";
            lf += "\n";
        } else if (rng() % 10 == 0) {
            add("\rz");  // a lone carriage return
        } else {
            add(" ");
        }
        // a pair right across the first two reads of the scanner (256 KiB, then on)
        for (size_t boundary : {size_t{1} << 18, (size_t{1} << 18) + (size_t{1} << 17)}) {
            if (crlf.size() < boundary && crlf.size() + 40 > boundary) {
                size_t pad = boundary - 1 - crlf.size();
                add(std::string(pad, 'w'));
                crlf += "\r\n";
                lf += "\n";
            }
        }
    }
    std::vector<Op> ops = randomOps(rng, 300000);
    TempDir dir;
    FILE* a = fopen(dir.Write("lf.txt", lf).c_str(), "r");
    FILE* b = fopen(dir.Write("crlf.txt", crlf).c_str(), "r");
    ASSERT_TRUE(a && b);
    {
        TextScanner in(b);
        for (size_t i = 0; i < ops.size(); ++i) {
            std::string want = referenceOp(a, ops[i]);
            std::string got = scannerOp(in, ops[i]);
            ASSERT_EQ(want, got) << "op " << i;
            if (want == "s0:kept" || want == "l0:kept") break;
        }
    }
    fclose(a);
    fclose(b);
}

TEST(TextScannerStream, WordsAndLinesHoldAtMost127Characters) {
    std::string word(300, 'w');
    word[127] = 'X';
    std::string line = std::string(200, 'l') + "\nnext\n";
    std::string text = word + " " + line;
    std::vector<Op> ops = {READ_WORD, READ_WORD, READ_WORD, READ_LINE,
                           READ_LINE, READ_LINE, READ_LINE, READ_LINE};
    EXPECT_EQ(compareOps(text, ops, text), "");

    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    TextScanner in(f);
    char buffer[TEXT_BUFFER_SIZE];
    ASSERT_TRUE(in.ReadWord(buffer));
    EXPECT_EQ(strlen(buffer), 127u);
    ASSERT_TRUE(in.ReadWord(buffer));
    EXPECT_EQ(buffer[0], 'X');  // the rest of the long word is a word of its own
    fclose(f);
}

TEST(TextScannerStream, ReturnToMarkRereadsTheSameText) {
    std::string text = "v 1 2\n3 g name\n";
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    TextScanner in(f);
    char buffer[TEXT_BUFFER_SIZE];
    ASSERT_TRUE(in.ReadWord(buffer));
    in.Mark();
    float v[3];
    EXPECT_EQ(in.ScanFloats(v, 3), 3);
    EXPECT_EQ(v[2], 3.0f);
    in.ReturnToMark();
    ASSERT_TRUE(in.ReadLine(buffer));
    EXPECT_STREQ(buffer, " 1 2\n");
    fclose(f);
}

}  // namespace
