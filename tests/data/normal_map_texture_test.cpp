// The normal maps in data/ decoded by the texture loader as the viewer loads them: the
// texture's top row is the file's top row (v = 0), texel for texel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "d3dx9_texture.h"
#include "recording_device.h"

namespace {

using testing_device::RecordingDevice;
using testing_device::RecordingTexture;

class NormalMapTexture : public testing::TestWithParam<const char*> {};

TEST_P(NormalMapTexture, LoadsWithTheFilesTopRowAtVZero) {
    std::string path = std::string(DATA_DIR) + "/" + GetParam() + ".bmp";
    std::vector<uint8_t> file;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
    ASSERT_EQ(file.size(), 54u + 1024u * 1024u * 3u);

    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3D_OK);
    auto* t = static_cast<RecordingTexture*>(texture);
    ASSERT_EQ(t->GetLevelCount(), 11u);  // 1024 down to 1
    const auto& top = t->level(0);
    ASSERT_EQ(top.width, 1024u);
    ASSERT_EQ(top.height, 1024u);
    // texture row y is file row 1023 - y (BMP rows are stored bottom-up)
    for (UINT y = 0; y < 1024; ++y)
        for (UINT x = 0; x < 1024; ++x) {
            const uint8_t* stored = &file[54 + (size_t(1023 - y) * 1024 + x) * 3];
            const uint8_t* texel = top.texel(x, y);
            ASSERT_TRUE(texel[0] == stored[0] && texel[1] == stored[1] && texel[2] == stored[2] &&
                        texel[3] == 255)
                << "texel " << x << ", " << y;
        }
    EXPECT_EQ(texture->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, NormalMapTexture, testing::Values("dragon", "bunny"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
