// RGB images (top row first) and their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows from the top

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 0) {}
    uint8_t* at(int x, int y) { return &rgb[(size_t(y) * width + x) * 3]; }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// 24-bit uncompressed BMP; the file stores the rows bottom-up.
bool writeBmp(const std::string& path, const Image& image);
bool readBmp(const std::string& path, Image& image);
bool writePng(const std::string& path, const Image& image);

}  // namespace datagen
