/*
 * Writes and reads 24-bit BMP files and writes PNG files for the RGB Image type, whose rows run
 * from the top. The BMP writer builds the 54-byte header with little-endian helpers, then writes
 * rows bottom-up with red and blue swapped and each row padded to four bytes; the reader undoes
 * that layout. PNG goes through libpng's simplified API, which takes the top-first RGB buffer as
 * it is.
 */
#include "image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace datagen {
namespace {

// Little-endian, the byte order of BMP header fields; put32 writes the low 16 bits first.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF), put16(p + 2, v >> 16);
}
uint32_t get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool writeBmp(const std::string& path, const Image& image) {
    // BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes), then BGR rows
    const uint32_t rowBytes = (uint32_t(image.width) * 3 + 3) & ~3u;
    // Rows pad to a multiple of four bytes: width 5 gives 15 bytes, rounded up by (15 + 3) & ~3 to
    // 16.
    const uint32_t dataBytes = rowBytes * uint32_t(image.height);
    uint8_t header[54] = {'B', 'M'};
    put32(header + 2, 54 + dataBytes);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, uint32_t(image.width));
    put32(header + 22, uint32_t(image.height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, dataBytes);
    put32(header + 38, 2835);  // 72 dpi
    put32(header + 42, 2835);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fwrite(header, 1, sizeof header, file);
    std::vector<uint8_t> row(rowBytes, 0);
    // A positive height in the header means the rows are stored bottom-up, so y starts at the last
    // row. Pixels go out as BGR, and the pad bytes stay zero because nothing is written to row
    // past width * 3.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            row[x * 3 + 0] = p[2], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[0];
        }
        std::fwrite(row.data(), 1, rowBytes, file);
    }
    return std::fclose(file) == 0;
}

bool readBmp(const std::string& path, Image& image) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t header[54];
    bool ok = std::fread(header, 1, 54, file) == 54 && header[0] == 'B' && header[1] == 'M' &&
              header[28] == 24;
    int32_t width = int32_t(get32(header + 18)), height = int32_t(get32(header + 22));
    ok = ok && width > 0 && height > 0 && width <= 16384 && height <= 16384;
    if (ok) {
        image = Image(width, height);
        // Pixel data begins at the offset stored at byte 10, which may lie past the 54 header
        // bytes.
        std::fseek(file, long(get32(header + 10)), SEEK_SET);
        const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
        std::vector<uint8_t> row(rowBytes);
        for (int y = height - 1; ok && y >= 0; --y) {
            ok = std::fread(row.data(), 1, rowBytes, file) == rowBytes;
            for (int x = 0; ok && x < width; ++x) {
                uint8_t* p = image.at(x, y);
                p[0] = row[x * 3 + 2], p[1] = row[x * 3 + 1], p[2] = row[x * 3];
            }
        }
    }
    std::fclose(file);
    return ok;
}

bool writePng(const std::string& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(image.width);
    png.height = uint32_t(image.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng use width * 3, which matches the top-first rows of Image.
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

}  // namespace datagen
