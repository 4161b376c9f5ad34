// Face statements: the plain-face reading against the general one on the same text, and
// the value pass staying within each group's list when the file changes between the passes.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/model_internal.h"
#include "model/obj_model.h"
#include "model/obj_statements.h"
#include "model/text_scanner.h"
#include "model_test_util.h"

namespace {

// A temporary file holding `text`, at its start.
FILE* fileWith(const std::string& text) {
    FILE* file = tmpfile();
    if (!file) return nullptr;
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    return file;
}

// What one reading of a face gives: its vertex calls, its triangle count and every line
// that follows it, so that the reads must also stop at the same place.
struct FaceReading {
    std::string vertices;
    uint32_t triangles = 0;
    std::string rest;
};

std::string describeVertex(int i, FaceForm form, const int32_t* numbers) {
    std::string s = std::to_string(i) + ":" + std::to_string(form) + ":" +
                    std::to_string(numbers[VERTEX_POSITION]);
    if (FormHasTexCoord(form)) s += "/" + std::to_string(numbers[VERTEX_TEXCOORD]);
    if (FormHasNormal(form)) s += "/n" + std::to_string(numbers[VERTEX_NORMAL]);
    return s + " ";
}

std::string readRest(TextScanner& in) {
    std::string rest;
    char line[TEXT_BUFFER_SIZE];
    while (in.ReadLine(line)) rest += std::string(line) + "|";
    return rest;
}

// Reads the statement keyword at the start of `text` and the face after it, the way the
// value pass (`general` false: plain faces first) or the general way reads it; with `count`
// the way the counting pass does.
enum Way { VALUES, GENERAL, COUNT };
FaceReading readFace(const std::string& text, Way way) {
    FaceReading r;
    FILE* file = fileWith(text);
    if (!file) {
        ADD_FAILURE() << "tmpfile failed";
        return r;
    }
    {
        TextScanner in(file);
        char buffer[TEXT_BUFFER_SIZE];
        in.ReadWord(buffer);
        auto onVertex = [&](int i, FaceForm form, const int32_t* numbers) {
            r.vertices += describeVertex(i, form, numbers);
            if (i >= 2) ++r.triangles;
        };
        if (way == VALUES) ReadFace(in, buffer, onVertex);
        if (way == GENERAL) ReadFaceGeneral(in, buffer, onVertex);
        if (way == COUNT) r.triangles = CountFaceTriangles(in, buffer);
        r.rest = readRest(in);
    }
    fclose(file);
    return r;
}

// Compares the readings of `text` alone and with a long line after it (so that a short
// face has the whole of the view the line-at-a-time reading needs).
void expectSameReading(const std::string& text) {
    for (const std::string& whole : {text, text + "#" + std::string(100, '.') + "\n"}) {
        FaceReading general = readFace(whole, GENERAL);
        FaceReading values = readFace(whole, VALUES);
        FaceReading count = readFace(whole, COUNT);
        std::string shown = ::testing::PrintToString(whole);
        EXPECT_EQ(values.vertices, general.vertices) << shown;
        EXPECT_EQ(values.rest, general.rest) << shown;
        EXPECT_EQ(count.triangles, general.triangles) << shown;
        EXPECT_EQ(count.rest, general.rest) << shown;
    }
}

TEST(FaceReading, PlainAndGeneralReadingsAgree) {
    const std::string faces[] = {
        // the four forms, and fans
        "f 1 2 3\n",
        "f 1//2 3//4 5//6\n",
        "f 1/2/3 4/5/6 7/8/9\n",
        "f 1/2 3/4 5/6\n",
        "f 1 2 3 4 5 6\n",
        "f 1/1/1 2/2/2 3/3/3 4/4/4\nf 1 2 3\n",
        // signs, and 9 against 10 digits
        "f -1 +2 -3\n",
        "f 123456789 2 3\n",
        "f 1234567890 2 3\n",
        "f 1 2 0000000001\n",
        "f 1/123456789/3 1/2/3 1/2/3\n",
        "f 1/1234567890/3 1/2/3 1/2/3\n",
        "f 4294967297 2 3\n",
        "f -2147483648 2 3\n",
        // a sign alone, or a sign before the next statement
        "f 1 2 3 -\n",
        "f 1 2 3\n-x\n",
        "f 1 2 3\n-5 6\n",
        "f 1 2 -\n",
        "f + 2 3\n",
        // tokens that leave the first vertex's form
        "f 1/2/3 4/5 6/7/8\n",
        "f 1 2/2/2 3//3\n",
        "f 1/2//3 4//5 6//7\n",
        "f 1// 2// 3//\n",
        "f 1/2/ 3/4/ 5/6/\n",
        "f /1 2 3\n",
        "f 1/2/3/4 5 6\n",
        "f 1//2 3/4/5 6//7\n",
        // separators: several blanks, tabs, a line end within the face, CR LF, NUL
        "f  1   2  3\n",
        "f 1\t2 3 4\n",
        "f\t1 2 3\n",
        "f 1 2\n3\n",
        "f 1 2 3\r\nf 4 5 6\r\n",
        "f 1 2 3 \n",
        "f 1 2 3\t\n",
        "f 1 2 3\v4\n",
        std::string("f 1 2\0 3\n", 9),
        // the lines after a face: numbers go on with it, anything else ends it
        "f 1 2 3\n4 5\ng x\n",
        "f 1 2 3\n.5\n",
        "f 1 2 3\n\n\n7\n",
        "f 1 2 3\n# c 4\n",
        "f 1 2 3\nv 1 2 3\n",
        "f 1 2 3\n 9x\n",
        // too few vertices, the end of the input
        "f\n",
        "f",
        "f 1\n",
        "f 1 2\n",
        "f 1 2 3",
        "f 1 2 3 ",
        "f 1 2 3 4\n",
        "f 1/2/3",
        // keywords that only begin with f, and a keyword cut at 127 characters
        "fo 1 2 3\n",
        "f" + std::string(126, 'x') + "1/2/3 4/5/6 7/8/9\n",
        "f" + std::string(126, 'x') + "y 1 2 3\n",
        // long faces: the most vertices the plain reading takes, one more, a long view
        "f" +
            [] {
                std::string s;
                for (int i = 1; i <= PLAIN_FACE_VERTICES; ++i) s += " " + std::to_string(i);
                return s;
            }() +
            "\n",
        "f" +
            [] {
                std::string s;
                for (int i = 1; i <= PLAIN_FACE_VERTICES + 1; ++i) s += " " + std::to_string(i);
                return s;
            }() +
            "\n",
        "f 1 2" + std::string(600, ' ') + "3\n",
        // lines about the 64 or 128 characters the short-face reading classifies at once
        "f 1 2 3" + std::string(56, ' ') + "\ng\n",
        "f 1 2 3" + std::string(57, ' ') + "\ng\n",
        "f 1 2 3" + std::string(58, ' ') + "\ng\n",
        "f 1 2 3" + std::string(59, ' ') + "\ng\n",
        "f  1 2 3\ng\n",
        "f 1 2 3\ng" + std::string(70, '\n'),
        "f 1 2 " + std::string(119, '3') + "\nf 1 2 3\n",
        "f 1 2 3" + std::string(119, ' ') + "\ng\n",
        "f 1 2 3" + std::string(120, ' ') + "\ng\n",
        "f 1 2 3" + std::string(121, ' ') + "\ng\n",
        "f 1 2 3" + std::string(122, ' ') + "\ng\n",
        "f 435603/435603/435603 435604/435604/435604 435601/435601/435601\nf 1 2 3\n",
        "f 1/2/3 12345678/123456789/1 999999999/1/1 1/2/3\ng\n",
        "f 123456789/123456789/123456789 123456789/123456789/123456789 1/1/1\ng\n",
        "f 12345678 87654321 1 2\n#\n",
        "f 1//2 3//4 5///6\n#\n",
        "f 1//2 3//4 5//6//7\n#\n",
        "f 1/2/3 4/5/6 7/8/9/\n#\n",
        "f 1/2 3/4 5/6/7\n#\n",
        "f 1 2 3/\n#\n",
        "f 1 2 /3\n#\n",
        "f 1/2 3/4 5//6\n#\n",
        "f 1 2 3\n\tg\n",
        "f 1 2 3\n+\n",
        "f 1 2 3\n/\n",
    };
    for (const std::string& text : faces) expectSameReading(text);
}

// Random faces of the pieces vertex tokens and their near misses are made of, some
// standing where the scanner must fetch more of the file in the middle of them.
TEST(FaceReading, RandomFacesReadAlike) {
    static const char* pieces[] = {"1", "23", "456", "7890", "123456789", "1234567890", "/",  "//",
                                   "-", "+",  " ",   " ",    " ",         "\n",         "\t", "x",
                                   ".", "f",  "\r",  "0",    "1/2",       "3/4/5"};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string text = "f ";
        if (round % 5 == 0) {  // a plain face, sometimes with one piece changed
            int form = static_cast<int>(rng() % 4);
            int n = 3 + static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i) {
                // 1 to 10 digits
                auto number = [&] {
                    uint64_t limit = 10;
                    for (uint32_t d = rng() % 10; d > 0; --d) limit *= 10;
                    return std::to_string(rng() % limit);
                };
                std::string a = number(), b = number();
                const char* slash[] = {"//", "/", "/", ""};
                text += a;
                if (form < 3) text += slash[form] + b;
                if (form == 1) text += "/" + a;
                text += i + 1 < n ? " " : "\n";
            }
            if (rng() % 2) text.insert(rng() % text.size(), pieces[rng() % count]);
        } else {
            int n = 1 + static_cast<int>(rng() % 16);
            for (int i = 0; i < n; ++i) text += pieces[rng() % count];
        }
        static const char* after[] = {"g x\n", "7 8\n", "f 1 2 3\n", " 1\n", "-\n", "\n\n9\n"};
        text += after[rng() % 6];
        expectSameReading(text);
    }
}

TEST(FaceReading, FacesAcrossBufferRefillsReadAlike) {
    // a file longer than the scanner's buffer, with faces in every position against the
    // places where it reads on
    std::string head(262144 - 700, '#');
    head += '\n';
    for (int shift = 0; shift < 700; shift += 7) {
        std::string text = std::string(shift, ' ') + "1/2/3 4/5/6 7/8/9 10/11/12\nf 1 2 3\n";
        // the face is read from the start of the file, after a long first token
        std::string whole = "f" + text;
        std::string padded = head + "f" + text;
        expectSameReading(whole);
        // the general reading and the plain one agree after the long comment line too
        FILE* file = fileWith(padded);
        ASSERT_NE(file, nullptr);
        std::string readings[2];
        for (int way = 0; way < 2; ++way) {
            rewind(file);
            TextScanner in(file);
            char buffer[TEXT_BUFFER_SIZE];
            while (in.ReadWord(buffer) && buffer[0] == '#') in.SkipLine();
            auto onVertex = [&](int i, FaceForm form, const int32_t* numbers) {
                readings[way] += describeVertex(i, form, numbers);
            };
            if (way == 0) ReadFace(in, buffer, onVertex);
            if (way == 1) ReadFaceGeneral(in, buffer, onVertex);
            readings[way] += "| " + readRest(in);
        }
        fclose(file);
        EXPECT_EQ(readings[0], readings[1]) << "shift " << shift;
    }
}

// A value statement's numbers and the skip of its line, in the buffer against the
// scanner's own reads, on texts followed by enough for the buffer reading to take them.
TEST(ValueLineReading, BufferAndScannerReadingsAgree) {
    static const char* pieces[] = {
        "0.5",          "-0.0503644",   "1", "-", "+2", ".",        "e5", "1e",
        "nan",          "0x1p3",        " ", " ", "\t", "\n",       "#",  "x",
        "1234567890.5", "3.4028236e38", "v", "/", "\r", "123456789"};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        int n = static_cast<int>(rng() % 14);
        for (int i = 0; i < n; ++i) line += pieces[rng() % count];
        if (rng() % 4 == 0) line += std::string(rng() % 200, rng() % 2 ? ' ' : '7');
        std::string text = line + "\n#" + std::string(300, '.') + "\nv 1 2 3\n";
        int wanted = 1 + static_cast<int>(rng() % 9);
        std::string readings[2];
        for (int way = 0; way < 2; ++way) {
            FILE* file = fileWith(text);
            ASSERT_NE(file, nullptr);
            {
                TextScanner in(file);
                float v[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
                bool inBuffer = way == 0 && ReadValueLine(in, v, wanted);
                if (way == 0 && !inBuffer) readings[way] += "(not in buffer) ";
                if (!inBuffer) {
                    in.Mark();
                    in.ScanFloats(v, wanted);
                    in.ReturnToMark();
                    in.SkipLine();
                }
                for (float f : v) {
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    readings[way] += std::to_string(bits) + " ";
                }
                readings[way] += "| " + readRest(in);
            }
            fclose(file);
        }
        EXPECT_EQ(readings[0], readings[1]) << ::testing::PrintToString(line);
    }
}

// The counting pass on one text and the value pass on another that has more triangles in
// each group (as when the file changes between the passes): no group lists more triangles
// than its list holds, and every listed triangle is one the model holds.
class ChangedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        counted = fileWith("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng a\nf 1 2 3\n");
        grown = fileWith(
            "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 3 1 2 3\ng a\n"
            "f 1 2 3 1 2 3 1 2 3\nf 1/1/1 2/2/2 3/3/3\n");
        ASSERT_NE(counted, nullptr);
        ASSERT_NE(grown, nullptr);
    }
    void TearDown() override {
        model.Destroy();
        fclose(counted);
        fclose(grown);
    }
    // The value arrays as Load allocates them, the triangle array with room to spare so
    // that only the group lists are too short.
    void allocate() {
        model.positions = ModelAllocArray<D3DXVECTOR3>(model.numPositions);
        model.triangles = ModelAllocArray<ObjTriangle>(model.numTriangles + 20);
        model.numTriangles += 20;
    }
    void expectWithinLists(const std::vector<uint32_t>& rooms) {
        size_t index = 0;
        for (const ObjGroup* g = model.groups; g; g = g->next, ++index) {
            ASSERT_LT(index, rooms.size());
            EXPECT_LE(g->numTriangles, rooms[index]) << g->name;
            for (uint32_t i = 0; i < g->numTriangles; ++i)
                EXPECT_LT(g->triangleIndices[i], model.numTriangles) << g->name;
        }
    }

    ObjModel model;
    FILE* counted = nullptr;
    FILE* grown = nullptr;
};

TEST_F(ChangedFileTest, ValuePassStaysWithinTheCountedLists) {
    std::vector<uint32_t> capacities;
    ModelFirstPass(model, counted, &capacities);
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 1}));  // "a", then "default"
    allocate();
    ModelSecondPass(model, grown, &capacities);
    expectWithinLists(capacities);
    EXPECT_EQ(Groups(model), "' a' m0 [1], 'default' m0 [0]");
    EXPECT_EQ(model.numTriangles, 2u);
}

TEST_F(ChangedFileTest, PublicPassesStayWithinTheListBlocks) {
    model.FirstPass(counted);
    allocate();
    std::vector<uint32_t> rooms;
    for (const ObjGroup* g = model.groups; g; g = g->next)
        rooms.push_back(static_cast<uint32_t>(malloc_usable_size(g->triangleIndices) / 4));
    model.SecondPass(grown);
    expectWithinLists(rooms);
}

TEST_F(ChangedFileTest, UnchangedFileFillsTheListsExactly) {
    std::vector<uint32_t> capacities;
    ModelFirstPass(model, grown, &capacities);
    model.positions = ModelAllocArray<D3DXVECTOR3>(model.numPositions);
    model.triangles = ModelAllocArray<ObjTriangle>(model.numTriangles);
    rewind(grown);
    ModelSecondPass(model, grown, &capacities);
    EXPECT_EQ(Groups(model), "' a' m0 [5 6 7 8 9 10 11 12], 'default' m0 [0 1 2 3 4]");
}

}  // namespace
