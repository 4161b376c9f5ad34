// Malformed model files of every kind: the model stays within its arrays, its counts match
// what it holds, and it goes through fitting, building, drawing and destroying.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"
#include "recording_device.h"

namespace {

// Statements with arguments made of the characters numbers, indices and names are made
// of, but no 'v' or 'm' (a stray token beginning with one would end the process).
std::string randomModel(std::mt19937& rng) {
    static const char* keywords[] = {"v", "vn",     "vt", "vx", "f", "fo",
                                     "g", "usemtl", "#",  "s",  "o", "mtllib lib.mtl",
                                     "",  "f",      "v",  "vt"};
    static const char soup[] = "0123456789//--+..ee  \t\t\n#gufxnia";
    std::string text;
    int lines = static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
        std::string keyword = keywords[rng() % (sizeof(keywords) / sizeof(keywords[0]))];
        text += keyword;
        if (keyword[0] == 'm') {  // a library line names the library alone
            text += '\n';
            continue;
        }
        int length = static_cast<int>(rng() % 40);
        if (rng() % 50 == 0) length += 150;  // past the 127 characters of a line read
        text += ' ';
        for (int k = 0; k < length; ++k) text += soup[rng() % (sizeof(soup) - 1)];
        if (rng() % 10) text += '\n';
    }
    return text;
}

TEST(MalformedModelFiles, StayWithinTheArraysThroughEveryStep) {
    std::mt19937 rng(4242);
    TempDir dir;
    dir.Write("lib.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0 newmtl c\nNs\n");
    const uint32_t layouts[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x20, 0x21, 0x30};
    for (int i = 0; i < 2000; ++i) {
        std::string text = randomModel(rng);
        std::string path = dir.Write("model.obj", text);
        ObjModel model;
        ASSERT_EQ(model.Load(path.c_str()), 0) << text;
        SCOPED_TRACE(text);

        // every triangle listed once, in range; one face normal per triangle
        uint32_t listed = 0;
        for (const ObjGroup* g = model.groups; g; g = g->next) {
            for (uint32_t j = 0; j < g->numTriangles; ++j)
                ASSERT_LT(g->triangleIndices[j], model.numTriangles);
            listed += g->numTriangles;
        }
        ASSERT_EQ(listed, model.numTriangles);
        ASSERT_EQ(model.numFaceNormals, model.numTriangles);

        model.FitToBox();
        RecordingDevice device;
        for (uint32_t flags : layouts) {
            model.BuildVertexBuffer(&device, flags);
            model.Draw(&device);
            if (model.numTriangles > 0) {
                ASSERT_NE(model.vertexBuffer, nullptr);
                ASSERT_EQ(device.buffers.back()->bytes().size(),
                          3u * model.numTriangles * model.vertexStride);
            }
        }
        model.Destroy();
    }
}

}  // namespace
