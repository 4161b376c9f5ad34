// Plain triangle meshes and the small vector maths the data generator needs.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3& operator+=(Vec3& a, Vec3 b) {
    return a = a + b;
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 normalize(Vec3 a) {
    float len = length(a);
    return len > 0 ? a * (1.0f / len) : Vec3{0, 0, 0};
}

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
inline float cross2(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// An indexed triangle list; triangles wind counter-clockwise seen from outside.
struct Mesh {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;  // three per triangle

    size_t triangleCount() const { return indices.size() / 3; }
    Vec3 corner(size_t tri, int k) const { return positions[indices[tri * 3 + k]]; }
};

struct Bounds {
    Vec3 min{1e30f, 1e30f, 1e30f};
    Vec3 max{-1e30f, -1e30f, -1e30f};
    Vec3 centre() const { return (min + max) * 0.5f; }
    float largestExtent() const {
        return std::fmax(max.x - min.x, std::fmax(max.y - min.y, max.z - min.z));
    }
};

// Closest point of the 2D triangle abc to p, as barycentric weights `w`; returns the
// distance (0 inside).
float closestOnTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, float w[3]);

// Reads an ASCII PLY (optionally gzip-compressed) or an OBJ with v and f lines.
// Returns false with a message in `error` when the file cannot be read.
bool readScan(const std::string& path, Mesh& mesh, std::string& error);

// Merges positions that are exactly equal, drops triangles without area and turns the
// mesh so that its triangles face outwards (positive enclosed volume).
void cleanMesh(Mesh& mesh);

// Keeps only the positions that triangles use, in the order of their first use.
void dropUnusedPositions(Mesh& mesh);

Bounds boundsOf(const std::vector<Vec3>& positions);

// Unnormalised face normal (twice the area along the normal) of triangle `tri`.
Vec3 faceCross(const Mesh& mesh, size_t tri);

// What a triangle abc adds to the smooth normals of its corners: its unit normal (along
// (b - a) x (c - a)) weighted by its angle at each corner.
struct TriangleShape {
    Vec3 normal;
    float angle[3];  // at a, b and c
};
TriangleShape triangleShape(Vec3 a, Vec3 b, Vec3 c);

// A smooth normal from the sum of its triangles' weighted normals; up (0, 1, 0) for a
// position no triangle with area uses.
Vec3 normalOfSum(Vec3 sum);

// Smooth unit normal per position: face normals weighted by the corner angle.
std::vector<Vec3> smoothNormals(const Mesh& mesh);

// Triangles turned over against their normals: some corner's normal has a dot product with
// the unit face normal along (b - a) x (c - a) that is not above `minCornerCos`.
std::vector<uint32_t> turnedOverTriangles(const Mesh& mesh, const std::vector<Vec3>& normals,
                                          float minCornerCos = 0);
// The same for one triangle, given by its three position indices.
bool isTurnedOver(const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
                  const uint32_t* tri, float minCornerCos);

}  // namespace datagen
