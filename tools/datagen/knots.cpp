// Knots: a region of triangles around each, its border loops, and the holes closed by
// triangulations of those loops.
#include "knots.h"

#include <algorithm>

namespace datagen {
namespace {

constexpr int kMostRings = 8;  // rings of triangles around a knot that a cut may take

// The triangles that share a position with `seed`, `rings` times over.
std::vector<uint32_t> faceRegion(const Mesh& mesh,
                                 const std::vector<std::vector<uint32_t>>& facesAt, uint32_t seed,
                                 int rings) {
    std::vector<uint32_t> region{seed};
    for (int ring = 0; ring < rings; ++ring) {
        std::vector<uint32_t> grown = region;
        for (uint32_t f : region)
            for (int k = 0; k < 3; ++k) {
                const auto& around = facesAt[mesh.indices[f * 3 + k]];
                grown.insert(grown.end(), around.begin(), around.end());
            }
        std::sort(grown.begin(), grown.end());
        grown.erase(std::unique(grown.begin(), grown.end()), grown.end());
        region.swap(grown);
    }
    return region;
}

// The border of a region as loops of positions, each running the way its triangles' edges
// run; false when a position lies on the border twice.
bool borderLoops(const Mesh& mesh, const std::vector<uint32_t>& region,
                 std::vector<std::vector<uint32_t>>& loops) {
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t f : region)
        for (int k = 0; k < 3; ++k)
            edges.push_back({mesh.indices[f * 3 + k], mesh.indices[f * 3 + (k + 1) % 3]});
    std::sort(edges.begin(), edges.end());
    std::vector<std::pair<uint32_t, uint32_t>> border;  // edges whose other side is outside
    for (auto [a, b] : edges)
        if (!std::binary_search(edges.begin(), edges.end(), std::make_pair(b, a)))
            border.push_back({a, b});
    for (size_t i = 1; i < border.size(); ++i)
        if (border[i].first == border[i - 1].first) return false;

    loops.clear();
    std::vector<uint8_t> used(border.size(), 0);
    for (size_t start = 0; start < border.size(); ++start) {
        if (used[start]) continue;
        std::vector<uint32_t> loop;
        for (size_t i = start; !used[i];) {
            used[i] = 1;
            loop.push_back(border[i].first);
            auto next = std::lower_bound(border.begin(), border.end(),
                                         std::make_pair(border[i].second, 0u));
            if (next == border.end() || next->first != border[i].second) return false;
            i = size_t(next - border.begin());
        }
        loops.push_back(std::move(loop));
    }
    return true;
}

// Closes a hole by triangulating its border loop (dynamic programming over the loop's
// chords, as in Liepa, "Filling holes in meshes", 2003): the smallest area, each triangle
// weighted by how far it turns from the normals of its corners around the hole, and none
// turned over against them where that can be had. Appends the triangles to `fill`.
void fillLoop(const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
              const std::vector<uint32_t>& loop, float minCornerCos, std::vector<uint32_t>& fill) {
    const size_t n = loop.size();
    auto weight = [&](size_t i, size_t m, size_t j) {
        const uint32_t c[3] = {loop[i], loop[m], loop[j]};
        Vec3 a = positions[c[0]];
        Vec3 normal = cross(positions[c[1]] - a, positions[c[2]] - a);
        float area = 0.5f * length(normal), worst = 1;
        for (uint32_t k : c) worst = std::fmin(worst, dot(normals[k], normalize(normal)));
        return double(area) * (2 - worst) + (worst <= minCornerCos ? 1e30 : 0);
    };
    // best[i * n + j]: the polygon loop[i..j] closed by the chord from j to i
    std::vector<double> best(n * n, 0);
    std::vector<size_t> split(n * n, 0);
    for (size_t span = 2; span < n; ++span)
        for (size_t i = 0; i + span < n; ++i) {
            size_t j = i + span;
            double lowest = INFINITY;
            for (size_t m = i + 1; m < j; ++m) {
                double w = best[i * n + m] + best[m * n + j] + weight(i, m, j);
                if (w < lowest) lowest = w, split[i * n + j] = m;
            }
            best[i * n + j] = lowest;
        }
    std::vector<std::pair<size_t, size_t>> open{{0, n - 1}};
    while (!open.empty()) {
        auto [i, j] = open.back();
        open.pop_back();
        if (j - i < 2) continue;
        size_t m = split[i * n + j];
        fill.insert(fill.end(), {loop[i], loop[m], loop[j]});
        open.push_back({i, m});
        open.push_back({m, j});
    }
}

// Smooth normals of the `rim` positions (sorted) from the given triangles alone.
void rimNormals(const std::vector<Vec3>& positions, const std::vector<uint32_t>& rim,
                const std::vector<uint32_t>& indices, std::vector<Vec3>& normals) {
    std::vector<Vec3> sums(rim.size());
    for (size_t f = 0; f * 3 < indices.size(); ++f) {
        const uint32_t* t = &indices[f * 3];
        TriangleShape shape = triangleShape(positions[t[0]], positions[t[1]], positions[t[2]]);
        for (int k = 0; k < 3; ++k) {
            auto it = std::lower_bound(rim.begin(), rim.end(), t[k]);
            if (it != rim.end() && *it == t[k])
                sums[it - rim.begin()] += shape.normal * shape.angle[k];
        }
    }
    for (size_t r = 0; r < rim.size(); ++r) normals[rim[r]] = normalOfSum(sums[r]);
}

// Cuts `region` out of the mesh and closes its holes; the triangles of the closed holes go
// to `fill`. False when a hole's border is not simple, a new triangle has no area, or the
// cut leaves as many triangles turned over as before.
bool cutRegion(const Mesh& mesh, const std::vector<std::vector<uint32_t>>& facesAt,
               const std::vector<Vec3>& normals, const std::vector<uint32_t>& region,
               float minCornerCos, std::vector<uint32_t>& fill) {
    std::vector<std::vector<uint32_t>> loops;
    if (!borderLoops(mesh, region, loops)) return false;

    // the positions around the holes and the triangles outside the region at them
    std::vector<uint32_t> rim, outside;
    for (const auto& loop : loops) rim.insert(rim.end(), loop.begin(), loop.end());
    std::sort(rim.begin(), rim.end());
    for (uint32_t p : rim)
        for (uint32_t f : facesAt[p])
            if (!std::binary_search(region.begin(), region.end(), f)) outside.push_back(f);
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    std::vector<uint32_t> kept;
    for (uint32_t f : outside)
        kept.insert(kept.end(), &mesh.indices[f * 3], &mesh.indices[f * 3 + 3]);

    // holes closed against the normals of the triangles that stay
    std::vector<Vec3> after = normals;
    rimNormals(mesh.positions, rim, kept, after);
    fill.clear();
    for (const auto& loop : loops) fillLoop(mesh.positions, after, loop, minCornerCos, fill);
    for (size_t f = 0; f * 3 < fill.size(); ++f) {
        Vec3 a = mesh.positions[fill[f * 3]];
        Vec3 n = cross(mesh.positions[fill[f * 3 + 1]] - a, mesh.positions[fill[f * 3 + 2]] - a);
        if (dot(n, n) == 0) return false;
    }

    // turned over before and after, where anything changes
    size_t before = 0, later = 0;
    for (uint32_t f : region)
        before += isTurnedOver(mesh.positions, normals, &mesh.indices[f * 3], minCornerCos);
    for (uint32_t f : outside)
        before += isTurnedOver(mesh.positions, normals, &mesh.indices[f * 3], minCornerCos);
    kept.insert(kept.end(), fill.begin(), fill.end());
    rimNormals(mesh.positions, rim, kept, after);
    for (size_t f = 0; f * 3 < kept.size(); ++f)
        later += isTurnedOver(mesh.positions, after, &kept[f * 3], minCornerCos);
    return later < before;
}

}  // namespace

size_t cutTurnedOverKnots(Mesh& mesh, float minCornerCos) {
    size_t cuts = 0;
    std::vector<uint32_t> givenUp;  // knots no cut helps, by their lowest corner
    for (;;) {
        std::vector<Vec3> normals = smoothNormals(mesh);
        std::vector<uint32_t> turned = turnedOverTriangles(mesh, normals, minCornerCos);
        auto key = [&](uint32_t f) {
            const uint32_t* t = &mesh.indices[f * 3];
            return std::min(t[0], std::min(t[1], t[2]));
        };
        auto seed = std::find_if(turned.begin(), turned.end(), [&](uint32_t f) {
            return std::find(givenUp.begin(), givenUp.end(), key(f)) == givenUp.end();
        });
        if (seed == turned.end()) break;

        // the smallest region around the seed whose cut helps
        std::vector<std::vector<uint32_t>> facesAt(mesh.positions.size());
        for (size_t f = 0; f < mesh.triangleCount(); ++f)
            for (int k = 0; k < 3; ++k) facesAt[mesh.indices[f * 3 + k]].push_back(uint32_t(f));
        std::vector<uint32_t> region, fill;
        int rings = 1;
        for (; rings <= kMostRings; ++rings) {
            region = faceRegion(mesh, facesAt, *seed, rings);
            if (cutRegion(mesh, facesAt, normals, region, minCornerCos, fill)) break;
        }
        if (rings > kMostRings) {
            givenUp.push_back(key(*seed));
            continue;
        }
        std::vector<uint32_t> indices;
        for (size_t f = 0; f < mesh.triangleCount(); ++f)
            if (!std::binary_search(region.begin(), region.end(), uint32_t(f)))
                indices.insert(indices.end(), &mesh.indices[f * 3], &mesh.indices[f * 3 + 3]);
        indices.insert(indices.end(), fill.begin(), fill.end());
        mesh.indices.swap(indices);
        ++cuts;
    }
    return cuts;
}

}  // namespace datagen
