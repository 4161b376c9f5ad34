// The demo models and normal maps in data/, as the viewer reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/obj_model.h"

namespace {

struct DataCase {
    const char* name;
    uint32_t minTriangles, maxTriangles;
};

const DataCase kCases[] = {
    {"dragon", 9000, 11000},
    {"bunny", 2000, 3000},
};

void PrintTo(const DataCase& c, std::ostream* os) {
    *os << c.name;
}

std::string dataPath(const std::string& name, const char* extension) {
    return std::string(DATA_DIR) + "/" + name + extension;
}

D3DXVECTOR3 sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}
float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A 24-bit BMP read into rows from the top, RGB.
struct Bitmap {
    std::vector<uint8_t> file;
    int32_t width = 0, height = 0;
    uint32_t offset = 0;

    bool load(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            file.insert(file.end(), chunk, chunk + n);
        std::fclose(f);
        if (file.size() < 54) return false;
        width = int32_t(le32(&file[18]));
        height = int32_t(le32(&file[22]));
        offset = le32(&file[10]);
        return true;
    }
    // Normal stored at texel (x, y), y counted from the top row.
    D3DXVECTOR3 normalAt(int x, int y) const {
        size_t row = size_t(height - 1 - y);  // rows are stored bottom-up
        const uint8_t* p = &file[offset + row * ((size_t(width) * 3 + 3) & ~size_t(3)) + x * 3];
        return D3DXVECTOR3(p[2] / 127.5f - 1, p[1] / 127.5f - 1, p[0] / 127.5f - 1);
    }
    // Texel under the texture coordinates (u, v), v = 0 at the top row.
    D3DXVECTOR3 normalAtUv(float u, float v) const {
        int x = std::min(width - 1, std::max(0, int(std::floor(u * width))));
        int y = std::min(height - 1, std::max(0, int(std::floor(v * height))));
        return normalAt(x, y);
    }
};

class DataFiles : public testing::TestWithParam<DataCase> {
protected:
    void SetUp() override { ASSERT_EQ(model_.Load(dataPath(GetParam().name, ".obj").c_str()), 0); }
    void TearDown() override { model_.Destroy(); }
    ObjModel model_;
};

TEST_P(DataFiles, CountsFitTheModel) {
    EXPECT_GE(model_.numTriangles, GetParam().minTriangles);
    EXPECT_LE(model_.numTriangles, GetParam().maxTriangles);
    EXPECT_GT(model_.numPositions, model_.numTriangles / 3);
    // one texture coordinate and one tangent frame per distinct corner, no vn lines
    EXPECT_GE(model_.numFrames, model_.numPositions);
    EXPECT_EQ(model_.numTexCoords, model_.numFrames);
    EXPECT_EQ(model_.numNormals, 0u);
    ASSERT_NE(model_.tangents, nullptr);
    ASSERT_NE(model_.binormals, nullptr);
    ASSERT_NE(model_.texCoords, nullptr);
}

TEST_P(DataFiles, EveryIndexLiesInItsArray) {
    for (uint32_t t = 0; t < model_.numTriangles; ++t) {
        const ObjTriangle& tri = model_.triangles[t];
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(tri.positionIndex[k], 0) << "triangle " << t;
            ASSERT_LT(uint32_t(tri.positionIndex[k]), model_.numPositions) << "triangle " << t;
            ASSERT_GE(tri.normalIndex[k], 0) << "triangle " << t;
            ASSERT_LT(uint32_t(tri.normalIndex[k]), model_.numFrames) << "triangle " << t;
            ASSERT_GE(tri.texCoordIndex[k], 0) << "triangle " << t;
            ASSERT_LT(uint32_t(tri.texCoordIndex[k]), model_.numTexCoords) << "triangle " << t;
        }
    }
}

TEST_P(DataFiles, EveryGroupHasTheLibrarysMaterial) {
    // the name that the library's newmtl line gives
    FILE* mtl = std::fopen(dataPath(GetParam().name, ".mtl").c_str(), "r");
    ASSERT_NE(mtl, nullptr);
    char word[128], name[128] = "";
    while (std::fscanf(mtl, "%127s", word) == 1) {
        if (!std::strcmp(word, "newmtl") && std::fscanf(mtl, "%127s", name) != 1) break;
    }
    std::fclose(mtl);
    EXPECT_STREQ(name, GetParam().name);

    ASSERT_EQ(model_.numMaterials, 2u);  // "default" and the library's one
    uint32_t listed = 0;
    for (ObjGroup* g = model_.groups; g; g = g->next) {
        listed += g->numTriangles;
        if (g->numTriangles == 0) continue;
        ASSERT_LT(g->material, model_.numMaterials);
        EXPECT_STREQ(model_.materials[g->material].name, name) << "group '" << g->name << "'";
    }
    EXPECT_EQ(listed, model_.numTriangles);
    const D3DMATERIAL9& m = model_.materials[1].material;
    EXPECT_FLOAT_EQ(m.Diffuse.r, 0.8f);
    EXPECT_GT(m.Specular.r, 0.0f);
    EXPECT_GT(m.Power, 0.0f);
}

TEST_P(DataFiles, FramesAreOrthonormal) {
    for (uint32_t i = 0; i < model_.numFrames; ++i) {
        const D3DXVECTOR3 &n = model_.normals[i], &t = model_.tangents[i], &b = model_.binormals[i];
        for (const D3DXVECTOR3* v : {&n, &t, &b})
            ASSERT_NEAR(std::sqrt(dot(*v, *v)), 1.0f, 1e-3f) << "frame " << i;
        ASSERT_NEAR(dot(n, t), 0.0f, 1e-3f) << "frame " << i;
        ASSERT_NEAR(dot(n, b), 0.0f, 1e-3f) << "frame " << i;
        ASSERT_NEAR(dot(t, b), 0.0f, 1e-3f) << "frame " << i;
    }
}

// Frames agree with the geometry: normals on the outer side of the triangles, tangents and
// binormals along the directions in which u and v grow.
TEST_P(DataFiles, FramesFollowTheSurfaceAndTheTextureCoordinates) {
    uint32_t outward = 0, alongU = 0, alongV = 0, measured = 0;
    for (uint32_t f = 0; f < model_.numTriangles; ++f) {
        const ObjTriangle& tri = model_.triangles[f];
        D3DXVECTOR3 p[3];
        float uv[3][2];
        for (int k = 0; k < 3; ++k) {
            p[k] = model_.positions[tri.positionIndex[k]];
            uv[k][0] = model_.texCoords[tri.texCoordIndex[k]][0];
            uv[k][1] = model_.texCoords[tri.texCoordIndex[k]][1];
            ASSERT_GE(uv[k][0], 0.0f);
            ASSERT_LE(uv[k][0], 1.0f);
            ASSERT_GE(uv[k][1], 0.0f);
            ASSERT_LE(uv[k][1], 1.0f);
        }
        D3DXVECTOR3 e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]);
        float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
        float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
        float det = du1 * dv2 - du2 * dv1;
        D3DXVECTOR3 faceNormal = cross(e1, e2);
        if (det == 0 || dot(faceNormal, faceNormal) == 0) continue;
        // dP/du and dP/dv of the triangle
        D3DXVECTOR3 dpdu((e1.x * dv2 - e2.x * dv1) / det, (e1.y * dv2 - e2.y * dv1) / det,
                         (e1.z * dv2 - e2.z * dv1) / det);
        D3DXVECTOR3 dpdv((e2.x * du1 - e1.x * du2) / det, (e2.y * du1 - e1.y * du2) / det,
                         (e2.z * du1 - e1.z * du2) / det);
        ++measured;
        int frame = tri.normalIndex[0];
        outward += dot(model_.normals[frame], faceNormal) > 0;
        alongU += dot(model_.tangents[frame], dpdu) > 0;
        alongV += dot(model_.binormals[frame], dpdv) > 0;
    }
    ASSERT_GT(measured, model_.numTriangles * 99 / 100);
    EXPECT_GT(outward, measured * 99 / 100);
    EXPECT_GT(alongU, measured * 99 / 100);
    EXPECT_GT(alongV, measured * 99 / 100);
}

// No triangle is turned over against its normals: every corner's normal has a positive dot
// product with the face normal that the model computes, (p1 - p0) x (p2 - p0). The bake
// casts its rays along the corner normals, so a turned-over triangle has its texels baked
// from surfaces facing away.
TEST_P(DataFiles, NoTriangleIsTurnedOverAgainstItsCornerNormals) {
    ASSERT_EQ(model_.numFaceNormals, model_.numTriangles);
    uint32_t turned = 0, first = 0;
    for (uint32_t f = 0; f < model_.numTriangles; ++f) {
        const ObjTriangle& tri = model_.triangles[f];
        const D3DXVECTOR3& face = model_.faceNormals[tri.faceIndex];
        bool against = false;
        for (int k = 0; k < 3; ++k) against |= !(dot(model_.normals[tri.normalIndex[k]], face) > 0);
        if (against && turned++ == 0) first = f;
    }
    EXPECT_EQ(turned, 0u) << "the first is triangle " << first;
}

TEST_P(DataFiles, NormalMapIsA24BitBmpOf1024Square) {
    Bitmap bmp;
    ASSERT_TRUE(bmp.load(dataPath(GetParam().name, ".bmp")));
    const uint8_t* h = bmp.file.data();
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(le32(h + 2), bmp.file.size());
    EXPECT_EQ(le32(h + 14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(bmp.width, 1024);
    EXPECT_EQ(bmp.height, 1024);  // positive: rows stored bottom-up
    EXPECT_EQ(le16(h + 26), 1);   // planes
    EXPECT_EQ(le16(h + 28), 24);  // bits per pixel
    EXPECT_EQ(le32(h + 30), 0u);  // BI_RGB, uncompressed
    EXPECT_EQ(bmp.file.size(), size_t(bmp.offset) + 1024u * 1024u * 3u);
}

// No texel holds an unbaked colour (black, or anything that is not a unit normal), so
// neither filtering nor mip levels can pull one in.
TEST_P(DataFiles, EveryTexelHoldsAUnitNormal) {
    Bitmap bmp;
    ASSERT_TRUE(bmp.load(dataPath(GetParam().name, ".bmp")));
    ASSERT_EQ(bmp.file.size(), size_t(bmp.offset) + size_t(bmp.width) * bmp.height * 3);
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            D3DXVECTOR3 n = bmp.normalAt(x, y);
            ASSERT_NEAR(std::sqrt(dot(n, n)), 1.0f, 0.03f) << "texel " << x << ", " << y;
        }
}

// The map is read with v = 0 at the top row: the normal under each triangle's centre is
// close to the triangle's own smooth normal (a map read upside down or in another space
// would not be).
TEST_P(DataFiles, MapNormalsMatchTheSurfaceUnderTheirTexels) {
    Bitmap bmp;
    ASSERT_TRUE(bmp.load(dataPath(GetParam().name, ".bmp")));
    uint32_t close = 0;
    for (uint32_t f = 0; f < model_.numTriangles; ++f) {
        const ObjTriangle& tri = model_.triangles[f];
        float u = 0, v = 0;
        D3DXVECTOR3 n(0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            u += model_.texCoords[tri.texCoordIndex[k]][0] / 3;
            v += model_.texCoords[tri.texCoordIndex[k]][1] / 3;
            const D3DXVECTOR3& c = model_.normals[tri.normalIndex[k]];
            n = D3DXVECTOR3(n.x + c.x, n.y + c.y, n.z + c.z);
        }
        D3DXVECTOR3 m = bmp.normalAtUv(u, v);
        close += dot(m, n) > 0.5f * std::sqrt(dot(n, n));  // within 60 degrees
    }
    EXPECT_GT(close, model_.numTriangles * 97 / 100);
}

INSTANTIATE_TEST_SUITE_P(Models, DataFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DataCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
