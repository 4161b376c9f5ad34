// Chart growing, planar projection, overlap check and skyline packing.
#include "atlas.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <queue>
#include <unordered_map>

namespace datagen {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

struct Chart {
    std::vector<uint32_t> faces;
    Vec3 axis;
    std::vector<Vec2> corner;  // local projected coordinates, three per face of `faces`
    Vec2 min, max;             // bounds of `corner`
    bool rotated = false;      // turned by 90 degrees when packed
    int x = 0, y = 0;          // packed place of the padded rectangle, in texels
};

// Neighbour across each edge of each triangle, or kNone at borders and non-manifold edges.
std::vector<uint32_t> buildAdjacency(const Mesh& mesh) {
    size_t faceCount = mesh.triangleCount();
    std::vector<uint32_t> neighbour(faceCount * 3, kNone);
    std::unordered_map<uint64_t, uint32_t> firstUse;  // edge -> first face edge slot
    std::vector<int> uses(faceCount * 3, 0);
    firstUse.reserve(faceCount * 3);
    for (size_t t = 0; t < faceCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            uint64_t a = mesh.indices[t * 3 + k], b = mesh.indices[t * 3 + (k + 1) % 3];
            uint64_t key = a < b ? (a << 32 | b) : (b << 32 | a);
            auto [it, inserted] = firstUse.emplace(key, uint32_t(t * 3 + k));
            if (inserted) continue;
            uint32_t other = it->second;
            if (++uses[other] == 1) {
                neighbour[other] = uint32_t(t);
                neighbour[t * 3 + k] = other / 3;
            } else {  // a third face on the edge: no chart crosses it
                if (neighbour[other] != kNone) {
                    uint32_t second = neighbour[other];
                    for (int j = 0; j < 3; ++j)
                        if (neighbour[second * 3 + j] == other / 3)
                            neighbour[second * 3 + j] = kNone;
                }
                neighbour[other] = kNone;
            }
        }
    }
    return neighbour;
}

// Orthonormal u, v with u x v = axis.
void planeBasis(Vec3 axis, Vec3& u, Vec3& v) {
    Vec3 helper = std::fabs(axis.x) < 0.6f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    u = normalize(cross(helper, axis));
    v = cross(axis, u);
}

void projectChart(const Mesh& mesh, Chart& chart, const std::vector<Vec3>& faceNormal,
                  const std::vector<float>& faceArea) {
    Vec3 sum;
    for (uint32_t f : chart.faces) sum += faceNormal[f] * faceArea[f];
    chart.axis = normalize(sum);
    if (dot(chart.axis, chart.axis) == 0) chart.axis = faceNormal[chart.faces[0]];
    Vec3 u, v;
    planeBasis(chart.axis, u, v);
    std::vector<Vec2> projected;
    projected.reserve(chart.faces.size() * 3);
    for (uint32_t f : chart.faces)
        for (int k = 0; k < 3; ++k) {
            Vec3 p = mesh.corner(f, k);
            projected.push_back({dot(p, u), dot(p, v)});
        }

    // turn the chart so that its bounding rectangle is smallest
    float bestArea = 1e30f, bestAngle = 0;
    for (int step = 0; step < 45; ++step) {
        float angle = step * (3.14159265f / 2) / 45, c = std::cos(angle), s = std::sin(angle);
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (Vec2 p : projected) {
            float x = c * p.x - s * p.y, y = s * p.x + c * p.y;
            x0 = std::fmin(x0, x), x1 = std::fmax(x1, x);
            y0 = std::fmin(y0, y), y1 = std::fmax(y1, y);
        }
        float area = (x1 - x0) * (y1 - y0);
        if (area < bestArea) bestArea = area, bestAngle = angle;
    }
    float c = std::cos(bestAngle), s = std::sin(bestAngle);
    chart.corner.clear();
    chart.min = {1e30f, 1e30f};
    chart.max = {-1e30f, -1e30f};
    for (Vec2 p : projected) {
        Vec2 q{c * p.x - s * p.y, s * p.x + c * p.y};
        chart.corner.push_back(q);
        chart.min = {std::fmin(chart.min.x, q.x), std::fmin(chart.min.y, q.y)};
        chart.max = {std::fmax(chart.max.x, q.x), std::fmax(chart.max.y, q.y)};
    }
}

// True when no projected triangle is flipped and no texel centre (at `density` texels per
// unit) lies inside two triangles.
bool chartIsFlat(const Chart& chart, float density) {
    int w = int((chart.max.x - chart.min.x) * density) + 2;
    int h = int((chart.max.y - chart.min.y) * density) + 2;
    std::vector<uint32_t> owner(size_t(w) * h, kNone);
    for (size_t i = 0; i < chart.faces.size(); ++i) {
        Vec2 p[3];
        for (int k = 0; k < 3; ++k) p[k] = (chart.corner[i * 3 + k] - chart.min) * density;
        float area = cross2(p[1] - p[0], p[2] - p[0]);
        if (area < 0) return false;
        if (area == 0) continue;
        int x0 = std::max(0, int(std::floor(std::fmin(p[0].x, std::fmin(p[1].x, p[2].x)))));
        int y0 = std::max(0, int(std::floor(std::fmin(p[0].y, std::fmin(p[1].y, p[2].y)))));
        int x1 = std::min(w - 1, int(std::ceil(std::fmax(p[0].x, std::fmax(p[1].x, p[2].x)))));
        int y1 = std::min(h - 1, int(std::ceil(std::fmax(p[0].y, std::fmax(p[1].y, p[2].y)))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                Vec2 c{x + 0.5f, y + 0.5f};
                float w0 = cross2(p[1] - c, p[2] - c) / area;
                float w1 = cross2(p[2] - c, p[0] - c) / area;
                float w2 = 1 - w0 - w1;
                const float inner = 1e-3f;  // centres on a shared edge belong to neither
                if (w0 <= inner || w1 <= inner || w2 <= inner) continue;
                uint32_t& o = owner[size_t(y) * w + x];
                if (o != kNone && o != i) return false;
                o = uint32_t(i);
            }
    }
    return true;
}

// Grows charts over `faces` (all unassigned in `chartOf`), appending them to `charts`.
void growCharts(const std::vector<uint32_t>& faces, float cosLimit,
                const std::vector<uint32_t>& neighbour, const std::vector<Vec3>& faceNormal,
                const std::vector<float>& faceArea, std::vector<uint32_t>& chartOf,
                std::vector<uint8_t>& eligible, std::vector<Chart>& charts) {
    for (uint32_t f : faces) eligible[f] = 1;
    // seeds in order of decreasing area, so charts start on well-shaped triangles
    std::vector<uint32_t> seeds = faces;
    std::sort(seeds.begin(), seeds.end(),
              [&](uint32_t a, uint32_t b) { return faceArea[a] > faceArea[b]; });
    for (uint32_t seed : seeds) {
        if (!eligible[seed]) continue;
        Chart chart;
        uint32_t id = uint32_t(charts.size());
        Vec3 sum;
        std::priority_queue<std::pair<float, uint32_t>> open;
        open.push({1.0f, seed});
        while (!open.empty()) {
            uint32_t f = open.top().second;
            open.pop();
            if (!eligible[f]) continue;
            Vec3 axis = chart.faces.empty() ? faceNormal[f] : normalize(sum);
            if (dot(faceNormal[f], axis) < cosLimit) continue;
            eligible[f] = 0;
            chartOf[f] = id;
            chart.faces.push_back(f);
            sum += faceNormal[f] * faceArea[f];
            axis = normalize(sum);
            for (int k = 0; k < 3; ++k) {
                uint32_t n = neighbour[f * 3 + k];
                if (n != kNone && eligible[n]) open.push({dot(faceNormal[n], axis), n});
            }
        }
        charts.push_back(std::move(chart));
    }
}

// Merges each small chart into a neighbouring one when the union still projects without
// folding and no triangle turns more than `cosLimit` away from the union's mean normal.
// Triangles that no chart would take in growing (a fold of the decimated surface, a thin
// ridge) otherwise end up as charts of one or two triangles, each with its own padding.
size_t mergeSmallCharts(const Mesh& mesh, std::vector<Chart>& charts, size_t smallFaces,
                        float cosLimit, float density, const std::vector<uint32_t>& neighbour,
                        const std::vector<Vec3>& faceNormal, const std::vector<float>& faceArea) {
    std::vector<uint32_t> chartOf(mesh.triangleCount(), kNone);
    for (size_t c = 0; c < charts.size(); ++c)
        for (uint32_t f : charts[c].faces) chartOf[f] = uint32_t(c);
    std::vector<uint32_t> order(charts.size());
    for (size_t c = 0; c < charts.size(); ++c) order[c] = uint32_t(c);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return charts[a].faces.size() < charts[b].faces.size();
    });
    size_t merged = 0;
    for (uint32_t small : order) {
        if (charts[small].faces.empty() || charts[small].faces.size() >= smallFaces) continue;
        // neighbouring charts, most shared edges first
        std::vector<std::pair<int, uint32_t>> shared;
        for (uint32_t f : charts[small].faces)
            for (int k = 0; k < 3; ++k) {
                uint32_t n = neighbour[f * 3 + k];
                if (n == kNone || chartOf[n] == small) continue;
                auto it = std::find_if(shared.begin(), shared.end(),
                                       [&](auto& e) { return e.second == chartOf[n]; });
                if (it == shared.end())
                    shared.push_back({1, chartOf[n]});
                else
                    ++it->first;
            }
        std::sort(shared.begin(), shared.end(), std::greater<>());
        for (auto& [edges, target] : shared) {
            Chart trial;
            trial.faces = charts[target].faces;
            trial.faces.insert(trial.faces.end(), charts[small].faces.begin(),
                               charts[small].faces.end());
            projectChart(mesh, trial, faceNormal, faceArea);
            bool upright = std::all_of(trial.faces.begin(), trial.faces.end(), [&](uint32_t f) {
                return dot(faceNormal[f], trial.axis) >= cosLimit;
            });
            if (!upright || !chartIsFlat(trial, density)) continue;
            for (uint32_t f : charts[small].faces) chartOf[f] = target;
            charts[target] = std::move(trial);
            charts[small].faces.clear();
            ++merged;
            break;
        }
    }
    charts.erase(std::remove_if(charts.begin(), charts.end(),
                                [](const Chart& c) { return c.faces.empty(); }),
                 charts.end());
    return merged;
}

// Bottom-left skyline packing of rectangles into a square.
class Skyline {
public:
    explicit Skyline(int size) : size_(size) { nodes_.push_back({0, 0, size}); }

    // Finds the lowest place for a w x h rectangle; false when none is left.
    bool find(int w, int h, int& bestX, int& bestY) const {
        bestY = INT32_MAX;
        for (size_t i = 0; i < nodes_.size(); ++i) {
            int x = nodes_[i].x;
            if (x + w > size_) break;
            int y = 0, covered = 0;
            for (size_t j = i; j < nodes_.size() && covered < w; ++j) {
                y = std::max(y, nodes_[j].y);
                covered = nodes_[j].x + nodes_[j].w - x;
            }
            if (y + h <= size_ && y < bestY) bestY = y, bestX = x;
        }
        return bestY != INT32_MAX;
    }

    void place(int x, int y, int w, int h) {
        std::vector<Node> next;
        for (const Node& n : nodes_) {
            int end = n.x + n.w;
            if (end <= x || n.x >= x + w) {
                next.push_back(n);
                continue;
            }
            if (n.x < x) next.push_back({n.x, n.y, x - n.x});
            if (next.empty() || next.back().x + next.back().w <= x) next.push_back({x, y + h, w});
            if (end > x + w) next.push_back({x + w, n.y, end - x - w});
        }
        // merge neighbours of equal height
        nodes_.clear();
        for (const Node& n : next) {
            if (!nodes_.empty() && nodes_.back().y == n.y)
                nodes_.back().w += n.w;
            else
                nodes_.push_back(n);
        }
    }

private:
    struct Node {
        int x, y, w;
    };
    int size_;
    std::vector<Node> nodes_;
};

void paddedSize(const Chart& chart, float density, int padding, int& w, int& h) {
    w = int(std::ceil((chart.max.x - chart.min.x) * density)) + 2 * padding;
    h = int(std::ceil((chart.max.y - chart.min.y) * density)) + 2 * padding;
}

// Packs every chart at `density` as a rectangle of whole blocks; false when they do not fit.
bool packCharts(std::vector<Chart>& charts, const std::vector<uint32_t>& order, float density,
                int size, int padding, int block) {
    Skyline skyline(size / block);
    for (uint32_t c : order) {
        Chart& chart = charts[c];
        int w, h, x = 0, y = 0, rx = 0, ry = 0;
        paddedSize(chart, density, padding, w, h);
        w = (w + block - 1) / block, h = (h + block - 1) / block;
        bool upright = skyline.find(w, h, x, y);
        bool turned = skyline.find(h, w, rx, ry);
        if (!upright && !turned) return false;
        chart.rotated = turned && (!upright || ry < y);
        if (chart.rotated) x = rx, y = ry, std::swap(w, h);
        chart.x = x * block, chart.y = y * block;
        skyline.place(x, y, w, h);
    }
    return true;
}

// One bit per texel, rows of 64-bit words.
struct BitRows {
    int width = 0, height = 0, words = 0;
    std::vector<uint64_t> bits;
    BitRows(int w, int h) : width(w), height(h), words((w + 63) / 64), bits(size_t(words) * h, 0) {}
    uint64_t* row(int y) { return &bits[size_t(y) * words]; }
    const uint64_t* row(int y) const { return &bits[size_t(y) * words]; }
    void set(int x, int y) { row(y)[x >> 6] |= uint64_t(1) << (x & 63); }
};

// Where the chart needs the atlas at `density`: every texel whose centre lies within
// `margin` texels of one of its triangles, in the chart's packed orientation.
BitRows chartMask(const Chart& chart, float density, int margin, bool rotated) {
    int w = int(std::ceil((chart.max.x - chart.min.x) * density)) + 2 * margin + 1;
    int h = int(std::ceil((chart.max.y - chart.min.y) * density)) + 2 * margin + 1;
    BitRows mask(rotated ? h : w, rotated ? w : h);
    for (size_t i = 0; i < chart.faces.size(); ++i) {
        Vec2 p[3];
        for (int k = 0; k < 3; ++k) {
            Vec2 q = (chart.corner[i * 3 + k] - chart.min) * density +
                     Vec2{float(margin), float(margin)};
            p[k] = rotated ? Vec2{q.y, q.x} : q;
        }
        if (cross2(p[1] - p[0], p[2] - p[0]) == 0) continue;
        int x0 =
            std::max(0, int(std::floor(std::fmin(p[0].x, std::fmin(p[1].x, p[2].x)))) - margin);
        int y0 =
            std::max(0, int(std::floor(std::fmin(p[0].y, std::fmin(p[1].y, p[2].y)))) - margin);
        int x1 = std::min(mask.width - 1,
                          int(std::ceil(std::fmax(p[0].x, std::fmax(p[1].x, p[2].x)))) + margin);
        int y1 = std::min(mask.height - 1,
                          int(std::ceil(std::fmax(p[0].y, std::fmax(p[1].y, p[2].y)))) + margin);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float w3[3];
                if (closestOnTriangle({x + 0.5f, y + 0.5f}, p[0], p[1], p[2], w3) <= margin)
                    mask.set(x, y);
            }
    }
    return mask;
}

// True when `mask` placed with its corner at (x, y) covers no used texel of `atlas`.
bool maskFits(const BitRows& atlas, const BitRows& mask, int x, int y) {
    const int word = x >> 6, shift = x & 63;
    for (int r = 0; r < mask.height; ++r) {
        const uint64_t* m = mask.row(r);
        const uint64_t* a = atlas.row(y + r);
        for (int j = 0; j < mask.words; ++j) {
            if (!m[j]) continue;
            if (a[word + j] & (m[j] << shift)) return false;
            if (shift && word + j + 1 < atlas.words && (a[word + j + 1] & (m[j] >> (64 - shift))))
                return false;
        }
    }
    return true;
}

void placeMask(BitRows& atlas, const BitRows& mask, int x, int y) {
    const int word = x >> 6, shift = x & 63;
    for (int r = 0; r < mask.height; ++r) {
        const uint64_t* m = mask.row(r);
        uint64_t* a = atlas.row(y + r);
        for (int j = 0; j < mask.words; ++j) {
            a[word + j] |= m[j] << shift;
            if (shift && word + j + 1 < atlas.words) a[word + j + 1] |= m[j] >> (64 - shift);
        }
    }
}

// The blocks of `block` x `block` texels that hold a set texel of `texels`.
BitRows blockMask(const BitRows& texels, int block) {
    BitRows blocks((texels.width + block - 1) / block, (texels.height + block - 1) / block);
    for (int y = 0; y < texels.height; ++y)
        for (int x = 0; x < texels.width; ++x)
            if (texels.row(y)[x >> 6] >> (x & 63) & 1) blocks.set(x / block, y / block);
    return blocks;
}

// First fit (lowest row, then leftmost) of each chart's own shape in whole blocks, upright
// or turned; false when the charts do not fit at `density`.
bool packChartsByShape(std::vector<Chart>& charts, const std::vector<uint32_t>& order,
                       float density, int size, int margin, int block) {
    const int cells = size / block;
    BitRows atlas(cells, cells);
    for (uint32_t c : order) {
        Chart& chart = charts[c];
        int bestX = 0, bestY = INT32_MAX;
        bool bestRotated = false;
        BitRows best(0, 0);
        for (bool rotated : {false, true}) {
            BitRows mask = blockMask(chartMask(chart, density, margin, rotated), block);
            bool found = false;
            for (int y = 0; y + mask.height <= cells && y <= bestY && !found; ++y)
                for (int x = 0; x + mask.width <= cells; ++x) {
                    if (y == bestY && x >= bestX) break;
                    if (!maskFits(atlas, mask, x, y)) continue;
                    bestX = x, bestY = y, bestRotated = rotated, found = true;
                    break;
                }
            if (found) best = std::move(mask);
        }
        if (bestY == INT32_MAX) return false;
        placeMask(atlas, best, bestX, bestY);
        chart.x = bestX * block, chart.y = bestY * block, chart.rotated = bestRotated;
    }
    return true;
}

}  // namespace

Atlas buildAtlas(const Mesh& mesh, int size, int padding, int block, float maxAngleDegrees) {
    assert(block > 0 && size % block == 0);
    size_t faceCount = mesh.triangleCount();
    std::vector<Vec3> faceNormal(faceCount);
    std::vector<float> faceArea(faceCount);
    double totalArea = 0;
    for (size_t t = 0; t < faceCount; ++t) {
        Vec3 n = faceCross(mesh, t);
        faceArea[t] = 0.5f * length(n);
        faceNormal[t] = normalize(n);
        totalArea += faceArea[t];
    }
    std::vector<uint32_t> neighbour = buildAdjacency(mesh);

    // a first guess of the density, for the overlap check (twice as fine to be safe)
    float guess = float(std::sqrt(0.6 * size * size / totalArea));

    // grow charts; split again those that fold over themselves, with a tighter angle
    Atlas atlas;
    std::vector<uint32_t> chartOf(faceCount, kNone);
    std::vector<uint8_t> eligible(faceCount, 0);
    std::vector<Chart> grown, charts;
    std::vector<uint32_t> all(faceCount);
    for (size_t t = 0; t < faceCount; ++t) all[t] = uint32_t(t);
    float angle = maxAngleDegrees;
    growCharts(all, std::cos(angle * 3.14159265f / 180), neighbour, faceNormal, faceArea, chartOf,
               eligible, grown);
    while (!grown.empty()) {
        std::vector<uint32_t> refold;
        for (Chart& chart : grown) {
            projectChart(mesh, chart, faceNormal, faceArea);
            if (chart.faces.size() == 1 || chartIsFlat(chart, 2 * guess)) {
                charts.push_back(std::move(chart));
            } else {
                ++atlas.rejectedCharts;
                refold.insert(refold.end(), chart.faces.begin(), chart.faces.end());
            }
        }
        grown.clear();
        angle *= 0.7f;
        if (!refold.empty())
            growCharts(refold, std::cos(angle * 3.14159265f / 180), neighbour, faceNormal, faceArea,
                       chartOf, eligible, grown);
    }

    // fold the leftovers of growing into their neighbours
    atlas.mergedCharts = mergeSmallCharts(mesh, charts, 8, std::cos(80 * 3.14159265f / 180),
                                          2 * guess, neighbour, faceNormal, faceArea);

    // pack tallest first; search the largest density that fits
    std::vector<uint32_t> order(charts.size());
    for (size_t c = 0; c < charts.size(); ++c) order[c] = uint32_t(c);
    auto height = [&](uint32_t c) {
        return std::fmax(charts[c].max.x - charts[c].min.x, charts[c].max.y - charts[c].min.y);
    };
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return height(a) > height(b); });
    float low = 0, high = guess * 2;
    while (packCharts(charts, order, high, size, padding, block)) high *= 1.5f;
    for (int step = 0; step < 24; ++step) {
        float mid = 0.5f * (low + high);
        if (packCharts(charts, order, mid, size, padding, block))
            low = mid;
        else
            high = mid;
    }
    // then by each chart's own shape, which fits more
    float density = low;
    high = low * 1.6f;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        auto area = [&](uint32_t c) {
            return (charts[c].max.x - charts[c].min.x) * (charts[c].max.y - charts[c].min.y);
        };
        return area(a) > area(b);
    });
    for (int step = 0; step < 7; ++step) {
        float mid = 0.5f * (density + high);
        if (packChartsByShape(charts, order, mid, size, padding, block))
            density = mid;
        else
            high = mid;
    }
    if (!packChartsByShape(charts, order, density, size, padding, block))
        packCharts(charts, order, density, size, padding, block);  // the rectangles fit for sure

    // texel coordinates of every corner
    atlas.size = size;
    atlas.padding = padding;
    atlas.block = block;
    atlas.texelsPerUnit = density;
    atlas.chartCount = uint32_t(charts.size());
    atlas.faceChart.assign(faceCount, 0);
    atlas.cornerTexel.assign(faceCount * 3, Vec2{});
    for (size_t c = 0; c < charts.size(); ++c) {
        const Chart& chart = charts[c];
        for (size_t i = 0; i < chart.faces.size(); ++i) {
            uint32_t f = chart.faces[i];
            atlas.faceChart[f] = uint32_t(c);
            for (int k = 0; k < 3; ++k) {
                Vec2 local = (chart.corner[i * 3 + k] - chart.min) * density;
                if (chart.rotated) local = {local.y, local.x};
                atlas.cornerTexel[f * 3 + k] = {chart.x + padding + local.x,
                                                chart.y + padding + local.y};
            }
        }
    }
    return atlas;
}

float smallestChartGap(const Atlas& atlas, float limit) {
    // every triangle listed in the cells that its bounds, grown by `limit`, overlap
    const int cells = std::max(1, int(atlas.size / limit));
    const float cellSize = float(atlas.size) / cells;
    auto cellOf = [&](float c) { return std::clamp(int(c / cellSize), 0, cells - 1); };
    std::vector<std::vector<uint32_t>> grid(size_t(cells) * cells);
    size_t faceCount = atlas.faceChart.size();
    for (size_t f = 0; f < faceCount; ++f) {
        const Vec2* t = &atlas.cornerTexel[f * 3];
        float x0 = std::fmin(t[0].x, std::fmin(t[1].x, t[2].x)) - limit;
        float y0 = std::fmin(t[0].y, std::fmin(t[1].y, t[2].y)) - limit;
        float x1 = std::fmax(t[0].x, std::fmax(t[1].x, t[2].x)) + limit;
        float y1 = std::fmax(t[0].y, std::fmax(t[1].y, t[2].y)) + limit;
        for (int y = cellOf(y0); y <= cellOf(y1); ++y)
            for (int x = cellOf(x0); x <= cellOf(x1); ++x)
                grid[size_t(y) * cells + x].push_back(uint32_t(f));
    }

    // charts do not overlap, so two triangles are nearest at a corner of one of them
    float gap = limit;
    for (size_t f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            Vec2 p = atlas.cornerTexel[f * 3 + k];
            for (uint32_t g : grid[size_t(cellOf(p.y)) * cells + cellOf(p.x)]) {
                if (atlas.faceChart[g] == atlas.faceChart[f]) continue;
                const Vec2* t = &atlas.cornerTexel[g * 3];
                if (cross2(t[1] - t[0], t[2] - t[0]) == 0) continue;
                float w[3];
                gap = std::fmin(gap, closestOnTriangle(p, t[0], t[1], t[2], w));
            }
        }
    return gap;
}

}  // namespace datagen
