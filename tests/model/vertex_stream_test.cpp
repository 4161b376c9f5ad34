// The vertex stream in every layout and drawing, through a recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/obj_model.h"
#include "model_test_util.h"
#include "recording_device.h"

namespace {

// Two groups of one triangle each with two materials, texture coordinates and frames.
const char* STREAM_MODEL =
    "mtllib lib.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "vt 0.25 0.5\nvt 0.75 0.5\nvt 0.5 1\n"
    "vx 0 0 1 1 0 0 0 1 0\n"
    "vx 0 1 0 0 0 1 1 0 0\n"
    "vx 1 0 0 0 1 0 0 0 1\n"
    "g first\nusemtl red\nf 1/1/1 2/2/2 3/3/3\n"
    "g second\nusemtl blue\nf 1/3/2 3/2/3 4/1/1\n";
// The blue diffuse colour lies outside 0 to 1 on purpose: the draw test shows the material keeps
// -0.1 and 1.5 as they are, while CORNERS holds the colour's packed bytes.
const char* STREAM_LIBRARY = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd -0.1 0 1.5\n";

// These arrays repeat the v and vt lines. Each vx line splits into N, T and B rows in that order;
// for example, "vx 0 0 1 1 0 0 0 1 0" gives N[0] {0,0,1}, T[0] {1,0,0} and B[0] {0,1,0}.
const float P[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float UV[3][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 1}};
const float N[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
const float T[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
const float B[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
const float ZERO[3] = {0, 0, 0};

// The stream's corners in order: the group " second" heads the list, then " first".
struct Corner {
    // Indices are zero-based copies of the face entries. For example, "f 1/3/2" becomes p 0, t 2,
    // n 1. The normal index also selects the tangent and binormal rows.
    int p, t, n;              // indices into the arrays above
    float faceNormal[3];      // the corner's triangle's
    unsigned char colour[4];  // its group's packed diffuse colour, bytes in memory
};
// The face normals follow from the positions: the second triangle's (0,1,0) x (0,0,1) is (1,0,0),
// and the first's (1,0,0) x (0,1,0) is (0,0,1).
const Corner CORNERS[6] = {
    {0, 2, 1, {1, 0, 0}, {0x7E, 0x00, 0xE7, 0xFF}},  // blue (-0.1, 0, 1.5, 1)
    {2, 1, 2, {1, 0, 0}, {0x7E, 0x00, 0xE7, 0xFF}}, {3, 0, 0, {1, 0, 0}, {0x7E, 0x00, 0xE7, 0xFF}},
    {0, 0, 0, {0, 0, 1}, {0x00, 0x00, 0xFF, 0xFF}},  // red (1, 0, 0, 1)
    {1, 1, 1, {0, 0, 1}, {0x00, 0x00, 0xFF, 0xFF}}, {2, 2, 2, {0, 0, 1}, {0x00, 0x00, 0xFF, 0xFF}},
};

// The fields of a vertex, in the order a layout holds them.
enum Field { POS, FACE_N, VERTEX_N, TANGENT, BINORMAL, COLOUR, TEXCOORD };

// Copies the floats' bytes in host order, so the expected stream has the same memory layout the
// buffer holds.
void append(std::vector<unsigned char>& out, const float* values, int count) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(float));
}

// Builds the stream one corner at a time, each field in the order given. A position, normal or
// frame vector adds 12 bytes, texture coordinates add 8 and the colour adds 4, so the sizes sum to
// the layout's stride.
std::vector<unsigned char> expectedStream(const std::vector<Field>& fields) {
    std::vector<unsigned char> out;
    for (const Corner& c : CORNERS) {
        for (Field f : fields) {
            switch (f) {
                case POS:
                    append(out, P[c.p], 3);
                    break;
                case FACE_N:
                    append(out, c.faceNormal, 3);
                    break;
                case VERTEX_N:
                    append(out, N[c.n], 3);
                    break;
                case TANGENT:
                    append(out, T[c.n], 3);
                    break;
                case BINORMAL:
                    append(out, B[c.n], 3);
                    break;
                case COLOUR:
                    out.insert(out.end(), c.colour, c.colour + 4);
                    break;
                case TEXCOORD:
                    append(out, UV[c.t], 2);
                    break;
            }
        }
    }
    return out;
}

// Every line ends in a newline, so comparing the joined strings shows a missing, extra or
// reordered call in the failure text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class VertexStreamTest : public ModelFileTest {
protected:
    // An ASSERT here only leaves this helper, so a failed load does not stop the calling test. The
    // group check fixes the order that CORNERS and the draw logs rely on.
    void LoadStreamModel() {
        dir.Write("lib.mtl", STREAM_LIBRARY);
        ASSERT_EQ(LoadText(STREAM_MODEL), 0);
        ASSERT_EQ(Groups(model), "' second' m2 [1], ' first' m1 [0], 'default' m0 []");
    }
    // Google Test runs TearDown before the fixture's members are destroyed, so the model lets go
    // of its buffer while this device still exists.
    void TearDown() override {
        model.Destroy();  // before the device and its buffers go
    }
    RecordingDevice device;
};

// Each row pairs the requested flags with the layout they must produce. The stride is the sum of
// the field sizes; for example, {POS, FACE_N, COLOUR} is 12 + 12 + 4 = 28.
TEST_F(VertexStreamTest, EveryLayoutWritesItsFieldsInOrder) {
    struct Case {
        uint32_t flags;
        uint32_t fvf;
        uint32_t stride;
        std::vector<Field> fields;
    } cases[] = {
        {0x00, 0x002, 12, {POS}},
        {0x01, 0x002, 12, {POS}},
        {0x04, 0x012, 24, {POS, FACE_N}},
        {0x08, 0x012, 24, {POS, VERTEX_N}},
        {0x0C, 0x012, 24, {POS, FACE_N}},  // the face normal wins
        {0x02, 0x042, 16, {POS, COLOUR}},
        {0x06, 0x052, 28, {POS, FACE_N, COLOUR}},
        {0x10, 0x102, 20, {POS, TEXCOORD}},
        {0x14, 0x112, 32, {POS, FACE_N, TEXCOORD}},
        {0x12, 0x142, 24, {POS, COLOUR, TEXCOORD}},
        {0x1A, 0x152, 36, {POS, VERTEX_N, COLOUR, TEXCOORD}},
        {0x20, 0x50312, 56, {POS, VERTEX_N, TANGENT, BINORMAL, TEXCOORD}},
        {0x30, 0x102, 20, {POS, TEXCOORD}},  // texture coordinates exist: the general layout
        {0x21, 0x002, 12, {POS}},
        {0x24, 0x012, 24, {POS, FACE_N}},
        {0x3E, 0x152, 36, {POS, FACE_N, COLOUR, TEXCOORD}},
        {0x60, 0x002, 12, {POS}},  // a bit above 0x20 keeps the tangent frame away
    };
    LoadStreamModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        // Clearing the log keeps each case's comparison to the calls made by this build alone.
        device.log.clear();
        model.BuildVertexBuffer(&device, c.flags);
        EXPECT_EQ(model.fvf, c.fvf);
        EXPECT_EQ(model.vertexStride, c.stride);
        EXPECT_EQ(model.layoutFlags, c.flags);
        ASSERT_NE(model.vertexBuffer, nullptr);
        // Every build creates a new buffer, so the newest recorded buffer must be the one the
        // model now holds.
        RecordingVertexBuffer* vb = device.buffers.back();
        ASSERT_EQ(model.vertexBuffer, vb);
        char create[96];
        // Six corners, two triangles of three, so the requested length is 6 times the stride; the
        // tangent frame's 56 gives 336.
        snprintf(create, sizeof create, "CreateVertexBuffer %u 0x28 0x%x 1", 6 * c.stride, c.fvf);
        std::vector<std::string> log = {create, "Lock vb" + std::to_string(vb->id()) + " 0 0 0",
                                        "Unlock vb" + std::to_string(vb->id())};
        // From the second build on, the previous buffer is released before the new one is created,
        // and its id is one lower.
        if (device.buffers.size() > 1)
            log.insert(log.begin(), "Release vb" + std::to_string(vb->id() - 1));
        EXPECT_EQ(joined(device.log), joined(log));
        EXPECT_TRUE(vb->bytes() == expectedStream(c.fields));
    }
    // every earlier buffer was given up, the last one is held
    for (size_t i = 0; i + 1 < device.buffers.size(); ++i)
        EXPECT_EQ(device.buffers[i]->references(), 0u);
    // Each rebuild dropped its predecessor to zero references, while the model keeps exactly one
    // on the buffer it holds.
    EXPECT_EQ(device.buffers.back()->references(), 1u);
}

TEST_F(VertexStreamTest, DrawWholeOrGroupByGroup) {
    LoadStreamModel();
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    device.log.clear();
    // The whole-model draw sets no material and issues a single call covering both triangles from
    // vertex 0.
    model.Draw(&device);
    EXPECT_EQ(joined(device.log),
              joined({"SetStreamSource 0 vb1 0 56", "SetFVF 0x50312", "DrawPrimitive 4 0 2"}));

    // Group drawing sets each group's material before its own call. Starts advance by three
    // vertices per earlier triangle: 0, 3, then 6 for the empty default group.
    model.BuildVertexBuffer(&device, LAYOUT_GROUPS | LAYOUT_TEXCOORD);
    device.log.clear();
    // Clearing the recorded materials makes entries 0 and 1 those of this draw's first two groups.
    device.materials.clear();
    model.Draw(&device);
    EXPECT_EQ(joined(device.log),
              joined({"SetStreamSource 0 vb2 0 20", "SetFVF 0x102",
                      "SetMaterial diffuse -0.1 0 1.5 1 power 65", "DrawPrimitive 4 0 1",
                      "SetMaterial diffuse 1 0 0 1 power 65", "DrawPrimitive 4 3 1",
                      "SetMaterial diffuse 0.8 0.8 0.8 1 power 65", "DrawPrimitive 4 6 0"}));
    // the blocks are the records' own
    ASSERT_EQ(device.materials.size(), 3u);
    // ' second' uses m2 and ' first' uses m1, so the recorded blocks must match those records byte
    // for byte.
    EXPECT_EQ(memcmp(&device.materials[0], &model.materials[2].material, sizeof(D3DMATERIAL9)), 0);
    EXPECT_EQ(memcmp(&device.materials[1], &model.materials[1].material, sizeof(D3DMATERIAL9)), 0);
}

// Seven faces in x, none in y and five in z. Here the groups are drawn z, y, x, then default, each
// starting after the vertices of the groups before it: 0, 15, 15 + 0, then 15 + 21 = 36.
TEST_F(VertexStreamTest, GroupsDrawFromTheirFirstVertex) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\ng x\n";
    for (int i = 0; i < 7; ++i) obj += "f 1 2 3\n";
    obj += "g y\ng z\n";
    for (int i = 0; i < 5; ++i) obj += "f 1 2 3\n";
    ASSERT_EQ(LoadText(obj), 0);
    model.BuildVertexBuffer(&device, LAYOUT_GROUPS);
    device.log.clear();
    model.Draw(&device);
    // no material records: each group is drawn with the default values
    const char* material = "SetMaterial diffuse 0.8 0.8 0.8 1 power 65";
    EXPECT_EQ(joined(device.log),
              joined({"SetStreamSource 0 vb1 0 12", "SetFVF 0x2", material, "DrawPrimitive 4 0 5",
                      material, "DrawPrimitive 4 15 0", material, "DrawPrimitive 4 15 7", material,
                      "DrawPrimitive 4 36 0"}));
}

TEST_F(VertexStreamTest, WhatTheModelLacksIsWrittenAsZeros) {
    // no frames, no texture coordinates, no materials; one corner beyond the positions
    ASSERT_EQ(LoadText("v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\nf 1 2 9\n"), 0);
    // The corner that points past the last position is written as zeros. The second triangle is
    // therefore (0,0,0), (2,0,0), (0,0,0), which has no area, so its face normal is zero too.
    const float position[6][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 0}};
    const float z[3] = {0, 0, 1};
    const float* vertexNormal[6] = {z, z, z, z, z, ZERO};      // computed; none for the lost corner
    const float* faceNormal[6] = {z, z, z, ZERO, ZERO, ZERO};  // the second has no area
    const unsigned char grey[4] = {0xCC, 0xCC, 0xCC, 0xFF};    // the default diffuse colour
    struct Case {
        uint32_t flags;
        uint32_t fvf;
        std::vector<Field> fields;
    } cases[] = {
        {0x20, 0x50312, {POS, VERTEX_N, TANGENT, BINORMAL, TEXCOORD}},
        {0x30, 0x50312, {POS, VERTEX_N, TANGENT, BINORMAL, TEXCOORD}},  // 0x10 drops
        {0x10, 0x002, {POS}},
        {0x1E, 0x052, {POS, FACE_N, COLOUR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        // The log is not cleared here; only the newest buffer's bytes and the model's fields are
        // checked.
        model.BuildVertexBuffer(&device, c.flags);
        EXPECT_EQ(model.fvf, c.fvf);
        // The model records the flags as requested, even where the layout ignores some of them.
        EXPECT_EQ(model.layoutFlags, c.flags);
        std::vector<unsigned char> want;
        for (int k = 0; k < 6; ++k) {
            for (Field f : c.fields) {
                switch (f) {
                    case POS:
                        append(want, position[k], 3);
                        break;
                    case VERTEX_N:
                        append(want, vertexNormal[k], 3);
                        break;
                    case FACE_N:
                        append(want, faceNormal[k], 3);
                        break;
                    case COLOUR:
                        want.insert(want.end(), grey, grey + 4);
                        break;
                    default:
                        append(want, ZERO, f == TEXCOORD ? 2 : 3);
                        break;
                }
            }
        }
        EXPECT_TRUE(device.buffers.back()->bytes() == want);
    }
}

TEST_F(VertexStreamTest, ARefusedBufferLeavesNothingToDraw) {
    LoadStreamModel();
    // The creation call is still recorded and the format is still set, but no buffer is kept and
    // Draw issues nothing.
    device.createResult = D3DERR_OUTOFVIDEOMEMORY;
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    EXPECT_EQ(model.vertexBuffer, nullptr);
    EXPECT_EQ(model.fvf, 0x50312u);
    model.Draw(&device);
    EXPECT_EQ(joined(device.log), joined({"CreateVertexBuffer 336 0x28 0x50312 1"}));
}

TEST_F(VertexStreamTest, AFailedLockWritesNothingAndGivesTheBufferUp) {
    LoadStreamModel();
    device.lockResult = D3DERR_INVALIDCALL;
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    EXPECT_EQ(model.vertexBuffer, nullptr);
    model.Draw(&device);
    EXPECT_EQ(joined(device.log),
              joined({"CreateVertexBuffer 336 0x28 0x50312 1", "Lock vb1 0 0 0", "Release vb1"}));
    ASSERT_EQ(device.buffers.size(), 1u);
    EXPECT_EQ(device.buffers[0]->references(), 0u);
    // Every byte still reads 0xAB, so nothing was copied in before the lock failed.
    for (unsigned char b : device.buffers[0]->bytes()) ASSERT_EQ(b, 0xAB);
}

TEST_F(VertexStreamTest, AModelWithoutTrianglesAsksForZeroBytesAndDrawsNothing) {
    // One position and no faces: a zero length is still requested, and no buffer results.
    ASSERT_EQ(LoadText("v 1 2 3\n"), 0);
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    EXPECT_EQ(model.vertexBuffer, nullptr);
    model.Draw(&device);
    EXPECT_EQ(joined(device.log), joined({"CreateVertexBuffer 0 0x28 0x50312 1"}));
}

TEST_F(VertexStreamTest, ALengthBeyond32BitsGetsNoBuffer) {
    LoadStreamModel();
    uint32_t triangles = model.numTriangles;
    // At 56 bytes and three corners per triangle, the length overflows 32 bits, so the device is
    // never called.
    model.numTriangles = 0x20000000;  // x 56 x 3 needs more than 32 bits
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    EXPECT_EQ(model.vertexBuffer, nullptr);
    model.Draw(&device);
    EXPECT_TRUE(device.log.empty()) << joined(device.log);
    // 25565281 x 168 = 4294967208, which fits in 32 bits and is requested. The refusal keeps the
    // huge buffer from being made.
    model.numTriangles = 25565281;  // x 56 x 3 = 4294967208, still 32 bits: asked for
    device.createResult = E_OUTOFMEMORY;
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    EXPECT_EQ(joined(device.log), joined({"CreateVertexBuffer 4294967208 0x28 0x50312 1"}));
    // Restores the real count before TearDown destroys the model.
    model.numTriangles = triangles;
}

TEST_F(VertexStreamTest, DrawBeforeABuildAndDestroyAfterOne) {
    LoadStreamModel();
    // Before any build there is no buffer, so Draw logs nothing.
    model.Draw(&device);
    EXPECT_TRUE(device.log.empty());
    model.BuildVertexBuffer(&device, 0);
    // Destroy releases the built buffer, leaving it no references.
    model.Destroy();
    EXPECT_EQ(device.log.back(), "Release vb1");
    EXPECT_EQ(device.buffers[0]->references(), 0u);
}

}  // namespace
