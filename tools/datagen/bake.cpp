// Normal-map bake: coverage of the atlas, rays from the low-polygon surface, dilation.
#include "bake.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "raycast.h"

namespace datagen {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Blends three corner values by barycentric weights; with weights summing to one the result lies
// in the plane of the corners.
Vec3 interpolate(const Vec3 v[3], const float w[3]) {
    return v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
}

// Nearest surface of the scan along `direction` from `origin` whose face looks the same
// way as `normal`; skips surfaces that face away. The ray starts `backoff` behind the
// origin so that a scan surface through the origin itself (flat parts, where the
// low-polygon triangle lies in the scan's plane) is not lost to rounding.
bool facingHit(const RayScene& scene, const std::vector<Vec3>& faceNormal, Vec3 origin,
               Vec3 direction, Vec3 normal, float reach, float backoff, Hit& hit) {
    Vec3 start = origin - direction * backoff;
    float tNear = 0;
    // At most 32 surfaces are passed over; a ray that meets only back-facing surfaces beyond that
    // reports no hit.
    for (int layer = 0; layer < 32; ++layer) {
        // The far limit adds `backoff` because the ray now starts that far behind the origin.
        if (!scene.intersect(start, direction, tNear, reach + backoff, hit)) return false;
        if (dot(faceNormal[hit.face], normal) > 0) {
            // `hit.t` is measured from the moved start, so subtracting `backoff` gives the
            // distance from the origin; a hit between start and origin gives a small negative
            // value, kept as its magnitude.
            hit.t = std::fabs(hit.t - backoff);
            return true;
        }
        // The next search starts just past the rejected hit so the same surface is not found
        // again.
        tNear = std::nextafter(hit.t, 1e30f);
    }
    return false;
}

// Counts, per mip level, the blocks over a chart whose texels come from two charts.
void countMixedBlocks(const std::vector<uint32_t>& texelChart, const std::vector<uint8_t>& onChart,
                      int size, BakeStats& stats) {
    // Level L checks aligned blocks of 2^L texels per side, e.g. level 2 uses 4 x 4 blocks.
    for (int level = 0; level < BakeStats::kLevels; ++level) {
        const int block = 1 << level;
        size_t covered = 0, mixed = 0;
        for (int by = 0; by < size; by += block)
            for (int bx = 0; bx < size; bx += block) {
                bool over = false, two = false;
                // The block's top-left texel is the reference chart; any texel with a different
                // value, kNone included, marks the block as holding two.
                uint32_t first = texelChart[size_t(by) * size + bx];
                for (int y = by; y < by + block; ++y)
                    for (int x = bx; x < bx + block; ++x) {
                        size_t i = size_t(y) * size + x;
                        // `onChart` is set only for texels whose centre lies on a triangle, so
                        // padding texels alone do not make a block count.
                        over |= onChart[i] != 0;
                        two |= texelChart[i] != first;
                    }
                covered += over;
                mixed += over && two;
            }
        // Fraction of covered blocks that are mixed, e.g. 3 mixed out of 60 covered gives 0.05;
        // zero when nothing is covered.
        stats.mixedBlocks[level] = covered ? double(mixed) / double(covered) : 0;
    }
}

}  // namespace

Image bakeNormalMap(const BakeInput& input, BakeStats& stats) {
    const Mesh& high = *input.high;
    const Mesh& low = *input.low;
    const Atlas& atlas = *input.atlas;
    const int size = atlas.size;
    // The ring around each triangle that may own texels is as wide as the atlas padding.
    const float ringTexels = float(atlas.padding);

    // coverage: each texel is owned by the nearest triangle within the ring
    std::vector<uint32_t> owner(size_t(size) * size, kNone);
    // Starting at the ring width means a texel is taken only when strictly nearer than `padding`;
    // on equal distance the earlier triangle keeps it.
    std::vector<float> ownerDistance(size_t(size) * size, ringTexels);
    for (size_t f = 0; f < low.triangleCount(); ++f) {
        const Vec2* t = &atlas.cornerTexel[f * 3];
        // A triangle with no area in texel space cannot own texels.
        if (cross2(t[1] - t[0], t[2] - t[0]) == 0) continue;
        int x0 =
            std::max(0, int(std::floor(std::fmin(t[0].x, std::fmin(t[1].x, t[2].x)) - ringTexels)));
        int y0 =
            std::max(0, int(std::floor(std::fmin(t[0].y, std::fmin(t[1].y, t[2].y)) - ringTexels)));
        int x1 = std::min(
            size - 1, int(std::ceil(std::fmax(t[0].x, std::fmax(t[1].x, t[2].x)) + ringTexels)));
        int y1 = std::min(
            size - 1, int(std::ceil(std::fmax(t[0].y, std::fmax(t[1].y, t[2].y)) + ringTexels)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float w[3];
                float d = closestOnTriangle({x + 0.5f, y + 0.5f}, t[0], t[1], t[2], w);
                size_t i = size_t(y) * size + x;
                // The second test lets a texel inside a triangle be claimed even when padding is
                // zero, where `d < ownerDistance` could never hold.
                if (d < ownerDistance[i] || (d == 0 && owner[i] == kNone)) {
                    ownerDistance[i] = d;
                    owner[i] = uint32_t(f);
                }
            }
    }

    // unit face normals of the scan, for the facing test
    std::vector<Vec3> highFaceNormal(high.triangleCount());
    for (size_t f = 0; f < high.triangleCount(); ++f)
        highFaceNormal[f] = normalize(faceCross(high, f));
    RayScene scene(high);
    // The backoff scales with the scan's size, e.g. a largest extent of 2 units gives 0.0002.
    const float backoff = 1e-4f * boundsOf(high.positions).largestExtent();

    // bake: 2 x 2 samples per covered texel, rows shared out among threads
    Image image(size, size);
    // Marks texels that received a colour; dilation later grows from these.
    std::vector<uint8_t> filled(size_t(size) * size, 0);
    std::atomic<int> nextRow{0};
    std::mutex statsLock;
    auto worker = [&]() {
        BakeStats local;
        double distanceSum = 0;
        // Each thread takes the next unclaimed row from the atomic counter, so every texel of
        // `image`, `filled` and the local stats is written by one thread only.
        for (int y; (y = nextRow++) < size;) {
            for (int x = 0; x < size; ++x) {
                size_t i = size_t(y) * size + x;
                uint32_t f = owner[i];
                if (f == kNone) continue;
                const Vec2* t = &atlas.cornerTexel[f * 3];
                Vec3 p[3], n[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = low.corner(f, k);
                    n[k] = (*input.lowNormals)[low.indices[f * 3 + k]];
                }
                Vec3 sum;
                for (int s = 0; s < 4; ++s) {
                    // The four samples sit at quarter offsets: s = 0..3 gives (x+0.25, y+0.25),
                    // (x+0.75, y+0.25), (x+0.25, y+0.75), (x+0.75, y+0.75).
                    Vec2 at{x + 0.25f + 0.5f * (s & 1), y + 0.25f + 0.5f * (s >> 1)};
                    float w[3];
                    closestOnTriangle(at, t[0], t[1], t[2], w);
                    Vec3 origin = interpolate(p, w), normal = normalize(interpolate(n, w));
                    Hit ahead, behind;
                    // Rays go both ways along the interpolated normal, so scan surfaces above and
                    // below the low-polygon surface are both found; both calls require the scan
                    // face to look along `normal`.
                    bool a = facingHit(scene, highFaceNormal, origin, normal, normal, input.reach,
                                       backoff, ahead);
                    bool b = facingHit(scene, highFaceNormal, origin, normal * -1.0f, normal,
                                       input.reach, backoff, behind);
                    ++local.samples;
                    // With no hit the sample falls back to the low-polygon normal.
                    if (!a && !b) {
                        ++local.misses;
                        sum += normal;
                        continue;
                    }
                    // The nearer hit wins, and on a tie the one ahead.
                    const Hit& hit = (a && (!b || ahead.t <= behind.t)) ? ahead : behind;
                    const uint32_t* tri = &high.indices[hit.face * 3];
                    Vec3 hn[3] = {(*input.highNormals)[tri[0]], (*input.highNormals)[tri[1]],
                                  (*input.highNormals)[tri[2]]};
                    // `u` and `v` weight the second and third corners of the scan triangle.
                    float hw[3] = {1 - hit.u - hit.v, hit.u, hit.v};
                    sum += normalize(interpolate(hn, hw));
                    distanceSum += hit.t;
                    local.maxDistance = std::fmax(local.maxDistance, hit.t);
                }
                // Averages the four unit sample normals.
                Vec3 normal = normalize(sum);
                uint8_t* out = image.at(x, y);
                const float c[3] = {normal.x, normal.y, normal.z};
                // Maps each component from [-1, 1] to [0, 255], e.g. 0 becomes 127.5, rounded to
                // 128.
                for (int k = 0; k < 3; ++k)
                    out[k] = uint8_t(std::lround(
                        std::fmin(255.0f, std::fmax(0.0f, (c[k] * 0.5f + 0.5f) * 255))));
                filled[i] = 1;
                ++local.texels;
            }
        }
        // Thread totals are merged once, under the lock; `meanDistance` holds a sum until all
        // threads have joined.
        std::lock_guard<std::mutex> lock(statsLock);
        stats.texels += local.texels;
        stats.samples += local.samples;
        stats.misses += local.misses;
        stats.meanDistance += distanceSum;
        stats.maxDistance = std::fmax(stats.maxDistance, local.maxDistance);
    };
    std::vector<std::thread> threads;
    unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < threadCount; ++k) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();
    // Only samples that hit contribute distances, so the mean divides by hits, not by samples.
    size_t hits = stats.samples - stats.misses;
    stats.meanDistance = hits ? stats.meanDistance / double(hits) : 0;

    // dilation: every free texel takes the colour (and the chart) of the nearest baked one,
    // in a block that a chart holds that chart's own; a second round fills whatever the
    // first could not reach
    std::vector<uint32_t> texelChart(filled.size(), kNone);
    std::vector<uint8_t> onChart(filled.size(), 0);
    const int blocks = size / atlas.block;
    // Block index of texel i, e.g. size 8, block 4, i = 37 is x 5, y 4, so block row 1, column 1,
    // index 3.
    auto blockOf = [&](size_t i) {
        return size_t(i / size / atlas.block) * blocks + (i % size) / atlas.block;
    };
    std::vector<uint32_t> blockChart(size_t(blocks) * blocks, kNone);
    for (size_t i = 0; i < filled.size(); ++i)
        if (filled[i]) {
            texelChart[i] = atlas.faceChart[owner[i]];
            onChart[i] = ownerDistance[i] == 0;
            // When texels of two charts share a block, the later one in row order sets its holder.
            blockChart[blockOf(i)] = texelChart[i];
        }
    // The first round fills only blocks that are free or held by the spreading chart; the second
    // ignores holders.
    for (bool ownBlocks : {true, false}) {
        std::deque<size_t> frontier;
        // All filled texels seed one breadth-first queue, so each free texel takes the colour of a
        // baked texel that is fewest 4-neighbour steps away.
        for (size_t i = 0; i < filled.size(); ++i)
            if (filled[i]) frontier.push_back(i);
        while (!frontier.empty()) {
            size_t i = frontier.front();
            frontier.pop_front();
            int x = int(i % size), y = int(i / size);
            const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                int nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
                size_t j = size_t(ny) * size + nx;
                uint32_t holder = blockChart[blockOf(j)];
                if (filled[j] || (ownBlocks && holder != kNone && holder != texelChart[i]))
                    continue;
                filled[j] = 1;
                // Copies the three channels from the neighbour that reached this texel first.
                std::copy_n(image.at(x, y), 3, image.at(nx, ny));
                texelChart[j] = texelChart[i];
                frontier.push_back(j);
            }
        }
    }
    countMixedBlocks(texelChart, onChart, size, stats);
    return image;
}

}  // namespace datagen
