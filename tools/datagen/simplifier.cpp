// Edge-collapse decimation with quadric error metrics (Garland and Heckbert, "Surface
// simplification using quadric error metrics", 1997): each position carries the squared
// distances to the planes of its original triangles, weighted by their area, and the edge
// whose collapse onto one of its ends adds the least mean squared distance goes first.
#include "simplifier.h"

#include <algorithm>
#include <queue>

#include "knots.h"

namespace datagen {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr double kBorderWeight = 2;  // border planes against face planes, per squared length
constexpr size_t kFirstStage = 4;    // the first stage ends at this many times the target

// Weighted sum of squared distances to planes: x^T A x + 2 b.x + c, with A symmetric.
struct Quadric {
    double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0;
    double b0 = 0, b1 = 0, b2 = 0, c = 0;
    double weight = 0;

    // the plane through `p` with unit normal `n`
    void addPlane(Vec3 n, Vec3 p, double w) {
        double x = n.x, y = n.y, z = n.z, d = -(x * p.x + y * p.y + z * p.z);
        a00 += w * x * x, a01 += w * x * y, a02 += w * x * z;
        a11 += w * y * y, a12 += w * y * z, a22 += w * z * z;
        b0 += w * x * d, b1 += w * y * d, b2 += w * z * d, c += w * d * d;
        weight += w;
    }
    void add(const Quadric& q) {
        a00 += q.a00, a01 += q.a01, a02 += q.a02, a11 += q.a11, a12 += q.a12, a22 += q.a22;
        b0 += q.b0, b1 += q.b1, b2 += q.b2, c += q.c, weight += q.weight;
    }
    double at(Vec3 p) const {
        double x = p.x, y = p.y, z = p.z;
        return x * (a00 * x + 2 * (a01 * y + a02 * z + b0)) + y * (a11 * y + 2 * (a12 * z + b1)) +
               z * (a22 * z + 2 * b2) + c;
    }
};

// Interior positions move freely, border positions only along the border, positions on a
// non-manifold edge or fan not at all.
enum class Kind : uint8_t { Interior, Border, Locked };

struct Candidate {
    float cost;
    uint32_t a, b;  // the edge, a < b
    // the queue's top is the cheapest; equal costs in index order, so every run is the same
    bool operator<(const Candidate& o) const {
        if (cost != o.cost) return cost > o.cost;
        return a != o.a ? a > o.a : b > o.b;
    }
};

// A collapse `from` -> `to` looked at before it happens: `from`'s corners take `to`'s
// place and the triangles on the edge go. The empty move is the mesh as it is.
struct Move {
    uint32_t from = kNone, to = kNone;
    uint32_t at(uint32_t i) const { return i == from ? to : i; }
};

class Simplifier {
public:
    Simplifier(const Mesh& mesh, float minCornerCos);
    SimplifyStats run(size_t targetTriangles);
    void result(Mesh& low) const;

private:
    bool has(uint32_t f, uint32_t u) const;
    TriangleShape shape(uint32_t f, Move m) const;
    Vec3 normalSum(uint32_t w) const;
    void neighbours(uint32_t u, std::vector<uint32_t>& out) const;
    float cost(uint32_t u, uint32_t v) const;
    void push(uint32_t a, uint32_t b);
    bool keepsTopology(uint32_t u, uint32_t v);
    bool keepsFacesUpright(uint32_t u, uint32_t v);
    void collapse(uint32_t u, uint32_t v);

    float minCornerCos_;
    std::vector<Vec3> positions_;
    std::vector<uint32_t> indices_;  // three per triangle
    std::vector<uint8_t> alive_;     // per triangle
    size_t aliveCount_ = 0;
    std::vector<TriangleShape> shape_;          // per triangle, kept up to date
    std::vector<std::vector<uint32_t>> faces_;  // triangles around each position
    std::vector<Quadric> quadric_;
    std::vector<Vec3> normalSum_, normal_;  // smooth normal of each position, kept up to date
    std::vector<Kind> kind_;
    std::vector<uint8_t> refused_;  // positions with a refused edge, tried again on a change
    std::priority_queue<Candidate> queue_;
    // scratch lists
    std::vector<uint32_t> aroundU_, aroundV_, touched_, checked_;
    std::vector<Vec3> delta_, touchedNormal_, moved_;
};

Simplifier::Simplifier(const Mesh& mesh, float minCornerCos)
    : minCornerCos_(minCornerCos),
      positions_(mesh.positions),
      indices_(mesh.indices),
      alive_(mesh.triangleCount(), 1),
      aliveCount_(mesh.triangleCount()),
      shape_(mesh.triangleCount()),
      faces_(mesh.positions.size()),
      quadric_(mesh.positions.size()),
      kind_(mesh.positions.size(), Kind::Interior),
      refused_(mesh.positions.size(), 0) {
    for (uint32_t f = 0; f < alive_.size(); ++f) {
        for (int k = 0; k < 3; ++k) faces_[indices_[f * 3 + k]].push_back(f);
        shape_[f] = shape(f, Move());
    }

    // kinds, from the number of triangles on each edge: one on a border, two inside
    std::vector<std::pair<uint32_t, int>> edgeFaces;
    for (uint32_t u = 0; u < positions_.size(); ++u) {
        edgeFaces.clear();
        for (uint32_t f : faces_[u])
            for (int k = 0; k < 3; ++k) {
                uint32_t w = indices_[f * 3 + k];
                if (w == u) continue;
                auto it = std::find_if(edgeFaces.begin(), edgeFaces.end(),
                                       [&](auto& e) { return e.first == w; });
                if (it == edgeFaces.end())
                    edgeFaces.push_back({w, 1});
                else
                    ++it->second;
            }
        int borderEdges = 0;
        bool manifold = true;
        for (auto& [w, count] : edgeFaces) borderEdges += count == 1, manifold &= count <= 2;
        kind_[u] = !manifold || (borderEdges != 0 && borderEdges != 2) ? Kind::Locked
                   : borderEdges                                       ? Kind::Border
                                                                       : Kind::Interior;
    }

    // quadrics: the triangles' planes, and planes across the border edges that hold the
    // borders in place
    for (uint32_t f = 0; f < alive_.size(); ++f) {
        const uint32_t* t = &indices_[f * 3];
        Vec3 n = faceCross(mesh, f);
        float area = 0.5f * length(n);
        n = normalize(n);
        for (int k = 0; k < 3; ++k) quadric_[t[k]].addPlane(n, positions_[t[k]], area);
        for (int k = 0; k < 3; ++k) {
            uint32_t a = t[k], b = t[(k + 1) % 3];
            if (std::count_if(faces_[a].begin(), faces_[a].end(),
                              [&](uint32_t g) { return has(g, b); }) != 1)
                continue;
            Vec3 edge = positions_[b] - positions_[a];
            Vec3 across = normalize(cross(edge, n));
            double w = kBorderWeight * dot(edge, edge);
            quadric_[a].addPlane(across, positions_[a], w);
            quadric_[b].addPlane(across, positions_[a], w);
        }
    }
    normalSum_.resize(positions_.size());
    for (uint32_t f = 0; f < alive_.size(); ++f)
        for (int k = 0; k < 3; ++k)
            normalSum_[indices_[f * 3 + k]] += shape_[f].normal * shape_[f].angle[k];
    normal_.resize(positions_.size());
    for (size_t p = 0; p < positions_.size(); ++p) normal_[p] = normalOfSum(normalSum_[p]);

    // every edge once
    for (uint32_t u = 0; u < positions_.size(); ++u) {
        neighbours(u, aroundU_);
        for (uint32_t w : aroundU_)
            if (w > u) push(u, w);
    }
}

bool Simplifier::has(uint32_t f, uint32_t u) const {
    const uint32_t* t = &indices_[f * 3];
    return t[0] == u || t[1] == u || t[2] == u;
}

TriangleShape Simplifier::shape(uint32_t f, Move m) const {
    const uint32_t* t = &indices_[f * 3];
    return triangleShape(positions_[m.at(t[0])], positions_[m.at(t[1])], positions_[m.at(t[2])]);
}

// The sum of the weighted normals of the triangles at `w`, as smoothNormals() adds them.
Vec3 Simplifier::normalSum(uint32_t w) const {
    Vec3 sum;
    for (uint32_t f : faces_[w]) {
        const uint32_t* t = &indices_[f * 3];
        sum += shape_[f].normal * shape_[f].angle[t[0] == w ? 0 : t[1] == w ? 1 : 2];
    }
    return sum;
}

// The positions that share a triangle with `u`, each once, in order.
void Simplifier::neighbours(uint32_t u, std::vector<uint32_t>& out) const {
    out.clear();
    for (uint32_t f : faces_[u])
        for (int k = 0; k < 3; ++k)
            if (indices_[f * 3 + k] != u) out.push_back(indices_[f * 3 + k]);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Mean squared distance after moving `u` onto `v`; infinite where `u` may not move so.
float Simplifier::cost(uint32_t u, uint32_t v) const {
    if (kind_[u] == Kind::Locked) return INFINITY;
    if (kind_[u] == Kind::Border &&  // only along a border edge
        std::count_if(faces_[u].begin(), faces_[u].end(), [&](uint32_t f) { return has(f, v); }) !=
            1)
        return INFINITY;
    const Quadric &a = quadric_[u], &b = quadric_[v];
    double w = a.weight + b.weight;
    return w > 0 ? float(std::fmax(0.0, (a.at(positions_[v]) + b.at(positions_[v])) / w)) : 0.0f;
}

void Simplifier::push(uint32_t a, uint32_t b) {
    float c = std::fmin(cost(a, b), cost(b, a));
    if (c < INFINITY) queue_.push({c, a, b});
}

// The link condition: the positions next to both ends are exactly the third corners of the
// triangles on the edge, so the collapse neither pinches nor closes the surface.
bool Simplifier::keepsTopology(uint32_t u, uint32_t v) {
    size_t onEdge =
        std::count_if(faces_[u].begin(), faces_[u].end(), [&](uint32_t f) { return has(f, v); });
    if (onEdge == 0) return false;  // no such edge any more
    // an inner edge between two border positions would pinch the surface
    if (onEdge == 2 && kind_[u] != Kind::Interior && kind_[v] != Kind::Interior) return false;
    neighbours(u, aroundU_);
    neighbours(v, aroundV_);
    size_t common = 0;
    for (size_t i = 0, j = 0; i < aroundU_.size() && j < aroundV_.size();) {
        if (aroundU_[i] == aroundV_[j])
            ++common, ++i, ++j;
        else if (aroundU_[i] < aroundV_[j])
            ++i;
        else
            ++j;
    }
    return common == onEdge;
}

// No triangle that the collapse moves flips, and the triangles whose corner normals change
// are not more often turned over than before.
bool Simplifier::keepsFacesUpright(uint32_t u, uint32_t v) {
    const Move move{u, v};
    // what u's triangles add to the normals of their corners, before and after
    touched_.clear();
    delta_.clear();
    moved_.clear();
    auto add = [&](uint32_t w, Vec3 d) {
        auto it = std::find(touched_.begin(), touched_.end(), w);
        if (it != touched_.end()) {
            delta_[it - touched_.begin()] += d;
        } else {
            touched_.push_back(w);
            delta_.push_back(d);
        }
    };
    for (uint32_t f : faces_[u]) {
        const uint32_t* t = &indices_[f * 3];
        const TriangleShape& old = shape_[f];
        bool goes = has(f, v);
        TriangleShape now = goes ? TriangleShape() : shape(f, move);
        if (!goes && dot(old.normal, now.normal) <= 0) return false;  // flips, or no area
        for (int k = 0; k < 3; ++k) {
            if (t[k] != u) add(t[k], old.normal * -old.angle[k]);
            if (!goes) add(move.at(t[k]), now.normal * now.angle[k]);
        }
        moved_.push_back(now.normal);
    }
    touchedNormal_.resize(touched_.size());
    for (size_t i = 0; i < touched_.size(); ++i)
        touchedNormal_[i] = normalOfSum(normalSum_[touched_[i]] + delta_[i]);
    auto normalAfter = [&](uint32_t c) {
        auto it = std::find(touched_.begin(), touched_.end(), c);
        return it != touched_.end() ? touchedNormal_[it - touched_.begin()] : normal_[c];
    };

    // every triangle at those positions (u's among them), before and after
    checked_.clear();
    for (uint32_t w : touched_) checked_.insert(checked_.end(), faces_[w].begin(), faces_[w].end());
    std::sort(checked_.begin(), checked_.end());
    checked_.erase(std::unique(checked_.begin(), checked_.end()), checked_.end());
    int before = 0, after = 0;
    for (uint32_t f : checked_) {
        const uint32_t* t = &indices_[f * 3];
        Vec3 n = shape_[f].normal;
        bool turned = false;
        for (int k = 0; k < 3; ++k) turned |= dot(normal_[t[k]], n) <= minCornerCos_;
        before += turned;
        if (has(f, u)) {
            if (has(f, v)) continue;  // goes
            n = moved_[std::find(faces_[u].begin(), faces_[u].end(), f) - faces_[u].begin()];
        }
        turned = false;
        for (int k = 0; k < 3; ++k) turned |= dot(normalAfter(move.at(t[k])), n) <= minCornerCos_;
        after += turned;
    }
    return after <= before;
}

void Simplifier::collapse(uint32_t u, uint32_t v) {
    quadric_[v].add(quadric_[u]);
    for (uint32_t f : faces_[u]) {
        if (has(f, v)) {  // the triangles on the edge go
            alive_[f] = 0;
            --aliveCount_;
            for (int k = 0; k < 3; ++k) {
                uint32_t w = indices_[f * 3 + k];
                if (w == u) continue;
                auto& list = faces_[w];
                list.erase(std::find(list.begin(), list.end(), f));
            }
            continue;
        }
        for (int k = 0; k < 3; ++k)
            if (indices_[f * 3 + k] == u) indices_[f * 3 + k] = v;
        shape_[f] = shape(f, Move());
        faces_[v].push_back(f);
    }
    faces_[u].clear();
    kind_[u] = Kind::Locked;

    // new normals around v, new costs on v's edges; refused edges next to the change may
    // pass now
    neighbours(v, aroundV_);
    for (uint32_t w : aroundV_) normal_[w] = normalOfSum(normalSum_[w] = normalSum(w));
    normal_[v] = normalOfSum(normalSum_[v] = normalSum(v));
    for (uint32_t w : aroundV_) push(std::min(v, w), std::max(v, w));
    for (uint32_t w : aroundV_) {
        if (!refused_[w]) continue;
        refused_[w] = 0;
        neighbours(w, aroundU_);
        for (uint32_t x : aroundU_)
            if (x != v) push(std::min(w, x), std::max(w, x));
    }
}

SimplifyStats Simplifier::run(size_t targetTriangles) {
    SimplifyStats stats;
    float worst = 0;
    while (aliveCount_ > targetTriangles && !queue_.empty()) {
        Candidate c = queue_.top();
        queue_.pop();
        // an entry whose cost has changed since is stale: a newer one is queued
        uint32_t u = c.a, v = c.b;
        float forward = cost(u, v), backward = cost(v, u);
        if (std::fmin(forward, backward) != c.cost) continue;
        if (backward < forward) std::swap(u, v);  // the cheaper direction first
        bool done = false, turned = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt, std::swap(u, v)) {
            float e = cost(u, v);
            if (e == INFINITY || !keepsTopology(u, v)) continue;
            if (!keepsFacesUpright(u, v)) {
                turned = true;
                continue;
            }
            collapse(u, v);
            worst = std::fmax(worst, e);
            done = true;
        }
        if (!done) refused_[c.a] = refused_[c.b] = 1;
        stats.refusedTurns += !done && turned;
    }
    float extent = boundsOf(positions_).largestExtent();
    stats.relativeError = extent > 0 ? std::sqrt(worst) / extent : 0;
    return stats;
}

// The remaining triangles, over all the positions.
void Simplifier::result(Mesh& low) const {
    low = Mesh();
    low.positions = positions_;
    for (size_t f = 0; f < alive_.size(); ++f)
        if (alive_[f])
            low.indices.insert(low.indices.end(), &indices_[f * 3], &indices_[f * 3 + 3]);
}

}  // namespace

SimplifyStats simplifyMesh(const Mesh& high, size_t targetTriangles, float minCornerCos,
                           Mesh& low) {
    // to a few times the target first, where the knots are still small, then from that
    // mesh (with new quadrics) to the target
    SimplifyStats stats;
    low = high;
    for (size_t target : {targetTriangles * kFirstStage, targetTriangles}) {
        Simplifier simplifier(low, minCornerCos);
        SimplifyStats stage = simplifier.run(target);
        simplifier.result(low);
        dropUnusedPositions(low);
        stats.cutKnots += cutTurnedOverKnots(low, minCornerCos);
        dropUnusedPositions(low);
        stats.refusedTurns += stage.refusedTurns;
        stats.relativeError += stage.relativeError;  // the stages' errors add up at most
    }
    cleanMesh(low);
    return stats;
}

}  // namespace datagen
