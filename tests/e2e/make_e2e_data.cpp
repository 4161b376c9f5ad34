// Writes the small data set the end-to-end tests run the viewer on: two tessellated spheres
// with tangent frames ("dragon" and "bunny", of different counts) and, for each, a 24-bit BMP
// object-space normal map of a bumpy surface, so normal mapping shows detail that Gouraud
// shading lacks.
//
//   make_e2e_data <directory>    writes <directory>/data/{dragon,bunny}.{obj,bmp}
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};

Vec3 normalize(Vec3 v) {
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// The unit sphere at texture coordinates (u, v): u around the y axis, v from the top pole
// down; the tangent follows u, the binormal v.
struct Frame {
    Vec3 position, tangent, binormal;
};

Frame sphereFrame(double u, double v) {
    double phi = 2 * kPi * u, theta = kPi * v;
    Frame f;
    f.position = {std::sin(theta) * std::cos(phi), std::cos(theta),
                  std::sin(theta) * std::sin(phi)};
    f.tangent = {-std::sin(phi), 0, std::cos(phi)};
    f.binormal = {std::cos(theta) * std::cos(phi), -std::sin(theta),
                  std::cos(theta) * std::sin(phi)};
    return f;
}

bool writeObj(const std::string& path, int slices, int stacks) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) return false;
    fprintf(file, "# sphere of %d x %d quads with tangent frames\n", slices, stacks);
    for (int j = 0; j <= stacks; j++) {
        for (int i = 0; i <= slices; i++) {
            double u = (double)i / slices, v = (double)j / stacks;
            Frame f = sphereFrame(u, v);
            fprintf(file, "v %.6f %.6f %.6f\n", f.position.x, f.position.y, f.position.z);
            fprintf(file, "vt %.6f %.6f\n", u, v);
            fprintf(file, "vx %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", f.position.x,
                    f.position.y, f.position.z, f.tangent.x, f.tangent.y, f.tangent.z, f.binormal.x,
                    f.binormal.y, f.binormal.z);
        }
    }
    for (int j = 0; j < stacks; j++) {
        for (int i = 0; i < slices; i++) {
            int a = j * (slices + 1) + i + 1, b = a + 1, c = a + slices + 1, d = c + 1;
            fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, b, b, b);
            fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", b, b, b, c, c, c, d, d, d);
        }
    }
    return fclose(file) == 0;
}

// Bumps h = A sin(2 pi k u) sin(pi k v) tilt the sphere's normal against the height's slope
// along the tangent and the binormal; the map stores the result as RGB = n * 0.5 + 0.5.
bool writeNormalMap(const std::string& path, int width, int height, int bumps) {
    const double amplitude = 0.03;
    std::vector<uint8_t> rows;
    int rowBytes = (width * 3 + 3) & ~3;
    rows.assign((size_t)rowBytes * height, 0);
    for (int r = 0; r < height; r++) {
        double v = (r + 0.5) / height;
        for (int c = 0; c < width; c++) {
            double u = (c + 0.5) / width;
            Frame f = sphereFrame(u, v);
            double k = bumps;
            double dhdu =
                amplitude * 2 * kPi * k * std::cos(2 * kPi * k * u) * std::sin(kPi * k * v);
            double dhdv = amplitude * kPi * k * std::sin(2 * kPi * k * u) * std::cos(kPi * k * v);
            double su = std::fmax(2 * kPi * std::sin(kPi * v), 0.6), sv = kPi;
            Vec3 n = normalize({f.position.x - dhdu / su * f.tangent.x - dhdv / sv * f.binormal.x,
                                f.position.y - dhdu / su * f.tangent.y - dhdv / sv * f.binormal.y,
                                f.position.z - dhdu / su * f.tangent.z - dhdv / sv * f.binormal.z});
            // BMP rows go bottom-up, pixels as blue, green, red
            uint8_t* pixel = &rows[(size_t)(height - 1 - r) * rowBytes + c * 3];
            pixel[0] = (uint8_t)std::lround((n.z * 0.5 + 0.5) * 255);
            pixel[1] = (uint8_t)std::lround((n.y * 0.5 + 0.5) * 255);
            pixel[2] = (uint8_t)std::lround((n.x * 0.5 + 0.5) * 255);
        }
    }

    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&header](int at, uint32_t value) {
        for (int i = 0; i < 4; i++) header[at + i] = (uint8_t)(value >> (8 * i));
    };
    put32(2, 54 + (uint32_t)rows.size());  // file size
    put32(10, 54);                         // pixel data offset
    put32(14, 40);                         // BITMAPINFOHEADER
    put32(18, (uint32_t)width);
    put32(22, (uint32_t)height);
    header[26] = 1;   // planes
    header[28] = 24;  // bits per pixel
    put32(34, (uint32_t)rows.size());
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);

    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
              fwrite(rows.data(), 1, rows.size(), file) == rows.size();
    return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    std::string data = std::string(argv[1]) + "/data/";
    bool ok = writeObj(data + "dragon.obj", 48, 24) &&
              writeNormalMap(data + "dragon.bmp", 256, 128, 12) &&
              writeObj(data + "bunny.obj", 20, 10) &&
              writeNormalMap(data + "bunny.bmp", 128, 64, 5);
    if (!ok) {
        fprintf(stderr, "make_e2e_data: cannot write into %s\n", data.c_str());
        return 1;
    }
    return 0;
}
