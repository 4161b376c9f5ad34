/*
 * Ray-casts one view three times: the scan with interpolated smooth normals, the low-polygon model
 * shaded through its normal map, and the same model with smooth normals. It then averages the
 * angle between each low-polygon normal and the scan's. Camera and light live in a box of side 10
 * about the origin, and Fit maps each mesh into that box by its own bounds, so both fill the same
 * space. The map is sampled trilinearly through mipChain, sampleBilinear and sampleNormal.
 */
#include "render.h"

#include <algorithm>

#include "raycast.h"

namespace datagen {
namespace {

// The viewer's fixed scene: eye (10, 5, 10) looking at the origin, light at (0, 0, 12),
// a model fitted to a box of side 10, vertical field of view of 45 radians.
const Vec3 kWorldEye{10, 5, 10};
const Vec3 kWorldLight{0, 0, 12};
constexpr float kFocal = 1.79259f;   // cot(45 / 2)
constexpr float kSamePlace = 0.05f;  // in the box of side 10

// Centres the bounds at the origin and scales the largest extent to 10: x from 0 to 2 gives centre
// 1 and scale 5, so x = 2 lands at 5; toModel undoes toBox.
struct Fit {
    Vec3 centre;
    float scale;
    explicit Fit(const Mesh& mesh) {
        Bounds b = boundsOf(mesh.positions);
        centre = b.centre();
        scale = 10.0f / b.largestExtent();
    }
    Vec3 toModel(Vec3 p) const { return p * (1 / scale) + centre; }
    Vec3 toBox(Vec3 p) const { return (p - centre) * scale; }
};

// Box-filtered mip chain, as the viewer's texture loader builds it.
std::vector<Image> mipChain(const Image& base) {
    // Width and height halve, rounded down but not below 1, until the width is 1, so a 256-square
    // map gives 9 levels.
    std::vector<Image> levels{base};
    while (levels.back().width > 1) {
        const Image& up = levels.back();
        Image down(std::max(1, up.width / 2), std::max(1, up.height / 2));
        for (int y = 0; y < down.height; ++y)
            for (int x = 0; x < down.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = up.at(2 * x, 2 * y)[c] + up.at(2 * x + 1, 2 * y)[c] +
                              up.at(2 * x, 2 * y + 1)[c] + up.at(2 * x + 1, 2 * y + 1)[c];
                    down.at(x, y)[c] = uint8_t((sum + 2) / 4);
                }
        levels.push_back(std::move(down));
    }
    return levels;
}

Vec3 sampleBilinear(const Image& map, float u, float v) {
    // Texel centres sit at half-integers: u = 0.5 on a 4-wide map gives x = 1.5, halfway between
    // texels 1 and 2 with fx = 0.5; taps past the edge clamp to the border.
    float x = u * map.width - 0.5f, y = v * map.height - 0.5f;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    Vec3 sum;
    for (int k = 0; k < 4; ++k) {
        int sx = std::clamp(x0 + (k & 1), 0, map.width - 1);
        int sy = std::clamp(y0 + (k >> 1), 0, map.height - 1);
        float w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
        const uint8_t* c = map.at(sx, sy);
        // Bytes 0..255 map to -1..1, and the sum is left unnormalised so that levels can blend.
        sum += Vec3{c[0] / 127.5f - 1, c[1] / 127.5f - 1, c[2] / 127.5f - 1} * w;
    }
    return sum;
}

// Trilinear lookup; `lod` is the mip level (log2 of texels per pixel).
Vec3 sampleNormal(const std::vector<Image>& mips, float u, float v, float lod) {
    lod = std::clamp(lod, 0.0f, float(mips.size() - 1));
    // level stays at most the second-to-last so that level + 1 exists, and it is -1 for a
    // one-level chain; with 9 levels, lod 3.25 gives level 3 and f 0.25, and lod 8 gives level 7
    // and f 1.
    int level = std::min(int(lod), int(mips.size()) - 2);
    if (level < 0) return normalize(sampleBilinear(mips[0], u, v));
    float f = std::fmin(1.0f, lod - level);
    return normalize(sampleBilinear(mips[level], u, v) * (1 - f) +
                     sampleBilinear(mips[level + 1], u, v) * f);
}

float shade(Vec3 point, Vec3 normal, Vec3 viewDir, Vec3 light) {
    Vec3 toLight = normalize(light - point);
    float diffuse = std::fmax(0.0f, dot(normal, toLight));
    // viewDir points away from the eye, so toLight - viewDir bisects the light and eye directions.
    Vec3 half = normalize(toLight - viewDir);
    float specular = std::pow(std::fmax(0.0f, dot(normal, half)), 32.0f);
    return std::fmin(1.0f, 0.15f + 0.75f * diffuse + 0.35f * specular);
}

float angleBetween(Vec3 a, Vec3 b) {
    // The clamp keeps acos defined when rounding pushes the dot of unit vectors past 1; the factor
    // turns radians into degrees.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot(a, b)))) * 57.29578f;
}

}  // namespace

Image renderComparison(const Mesh& high, const std::vector<Vec3>& highNormals, const Mesh& low,
                       const std::vector<Vec3>& lowNormals, const Atlas& atlas,
                       const Image& normalMap, int panel, float turnDegrees, CompareStats& stats) {
    // the model turned by `turnDegrees` about y: camera and light turn the other way
    float a = turnDegrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
    auto toModelSpace = [&](Vec3 p) { return Vec3{c * p.x - s * p.z, p.y, s * p.x + c * p.z}; };
    const Vec3 kEye = toModelSpace(kWorldEye), kLight = toModelSpace(kWorldLight);
    RayScene highScene(high), lowScene(low);
    Fit highFit(high), lowFit(low);
    // z looks from the eye at the origin and x is world up cross z; the eye only turns about y
    // from (10, 5, 10), so z never points straight up.
    Vec3 zAxis = normalize(kEye * -1.0f);
    Vec3 xAxis = normalize(cross(Vec3{0, 1, 0}, zAxis));
    Vec3 yAxis = cross(zAxis, xAxis);

    std::vector<Image> mips = mipChain(normalMap);
    const float pixelAngle = 2.0f / (panel * kFocal);  // radians per pixel at the centre
    Image image(panel * 3, panel);
    double sumMapped = 0, sumSmooth = 0;
    stats = CompareStats();
    for (int py = 0; py < panel; ++py)
        for (int px = 0; px < panel; ++px) {
            float ndcX = 2 * (px + 0.5f) / panel - 1, ndcY = 1 - 2 * (py + 0.5f) / panel;
            Vec3 dir = normalize(zAxis + xAxis * (ndcX / kFocal) + yAxis * (ndcY / kFocal));
            float value[3] = {0.5f, 0.5f, 0.5f};  // grey background
            Vec3 normal[3];
            bool hit[3] = {false, false, false};

            Hit h;
            Vec3 highPoint, lowPoint;
            // The eye goes into the mesh's own space with the direction unchanged, so h.t is in
            // mesh units; toBox brings the hit back to box space, where the two meshes' points can
            // be compared.
            if (highScene.intersect(highFit.toModel(kEye), dir, 0, 1e30f, h)) {
                const uint32_t* tri = &high.indices[h.face * 3];
                normal[0] = normalize(highNormals[tri[0]] * (1 - h.u - h.v) +
                                      highNormals[tri[1]] * h.u + highNormals[tri[2]] * h.v);
                Vec3 point = highFit.toBox(highFit.toModel(kEye) + dir * h.t);
                highPoint = point;
                value[0] = shade(point, normal[0], dir, kLight);
                hit[0] = true;
            }
            if (lowScene.intersect(lowFit.toModel(kEye), dir, 0, 1e30f, h)) {
                const uint32_t* tri = &low.indices[h.face * 3];
                float w[3] = {1 - h.u - h.v, h.u, h.v};
                Vec2 uv;
                Vec3 smooth;
                for (int k = 0; k < 3; ++k) {
                    uv = uv + atlas.cornerTexel[h.face * 3 + k] * (w[k] / atlas.size);
                    smooth += lowNormals[tri[k]] * w[k];
                }
                normal[2] = normalize(smooth);
                // the pixel's footprint on the surface in texels picks the mip level
                float texels = h.t * pixelAngle * atlas.texelsPerUnit /
                               std::fmax(0.2f, std::fabs(dot(normal[2], dir)));
                // A 4-texel footprint gives lod 2; the 0.2 floor on the cosine limits grazing
                // stretch to five times, and the 1e-6 floor keeps log2 finite.
                normal[1] = sampleNormal(mips, uv.x, uv.y, std::log2(std::fmax(texels, 1e-6f)));
                Vec3 point = lowFit.toBox(lowFit.toModel(kEye) + dir * h.t);
                lowPoint = point;
                value[1] = shade(point, normal[1], dir, kLight);
                value[2] = shade(point, normal[2], dir, kLight);
                hit[1] = hit[2] = true;
            }
            // compared where both pictures show the same place of the surface (not where a
            // silhouette or a crease of the low-polygon model puts another part in front)
            if (hit[0] && hit[1] && length(highPoint - lowPoint) < kSamePlace) {
                sumMapped += angleBetween(normal[0], normal[1]);
                sumSmooth += angleBetween(normal[0], normal[2]);
                ++stats.pixels;
            }
            for (int k = 0; k < 3; ++k) {
                uint8_t c = uint8_t(std::lround(value[k] * 255));
                // Panel k starts at x = k * panel, giving scan, mapped and smooth from left to
                // right.
                uint8_t* out = image.at(k * panel + px, py);
                out[0] = out[1] = out[2] = c;
            }
        }
    if (stats.pixels) {
        stats.meanErrorMapped = sumMapped / double(stats.pixels);
        stats.meanErrorSmooth = sumSmooth / double(stats.pixels);
    }
    return image;
}

}  // namespace datagen
