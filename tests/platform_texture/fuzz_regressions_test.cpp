// Files the texture fuzzer found: each must fail to decode at once, without the loader
// allocating what the file only claims.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "d3dx9_texture.h"
#include "image_files.h"
#include "texture/image_decoder.h"

namespace {

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (24 - 8 * i));
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A valid 9 x 9 PNG cut after its header, followed by a text chunk that claims 1.6 GB and
// holds a few bytes: libpng used to allocate and clear the claimed length before finding
// the file short.
TEST(PngFuzzRegression, ChunkLongerThanTheFileFailsWithoutAllocatingIt) {
    std::vector<uint8_t> png = image_files::encodePng(9, 9, std::vector<uint8_t>(9 * 9 * 4, 0x80));
    std::vector<uint8_t> file(png.begin(), png.begin() + 8 + 25);  // signature and IHDR
    size_t chunk = file.size();
    file.resize(chunk + 8);
    putU32(file, chunk, 1627389989u);
    file[chunk + 4] = 't', file[chunk + 5] = 'E', file[chunk + 6] = 'X', file[chunk + 7] = 't';
    file.insert(file.end(), {'d', 'a', 't', 'e', 0, '2', '0', '2', '6'});

    long before = peakRssKb();
    platform::Image image;
    EXPECT_EQ(platform::decodeImage(file.data(), file.size(), &image), D3DXERR_INVALIDDATA);
    EXPECT_EQ(image.width, 0u);
    EXPECT_LT(peakRssKb() - before, 256 * 1024) << "the claimed chunk length was allocated";
}

}  // namespace
