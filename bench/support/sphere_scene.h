// What the drawing benchmarks draw: a sphere as a tangent-frame stream (the viewer's 56-byte
// vertices of FVF 0x50312), about what the viewer's models give, seen as the viewer sees its
// model at angle 0.
#pragma once

#include <cmath>
#include <vector>

#include "d3d9.h"

namespace bench {

constexpr DWORD kTangentFrameFvf = 0x50312;

struct Vertex {
    float position[3], normal[3], tangent[3], binormal[3], uv[2];
};
static_assert(sizeof(Vertex) == 56, "the tangent-frame layout");

// A sphere of `radius` as a grid x grid latitude-longitude grid, unindexed: three vertices a
// triangle, 2 * grid * grid triangles. The tangent follows the longitude, the binormal is
// normal x tangent.
inline std::vector<Vertex> makeSphere(float radius, int grid) {
    const float pi = 3.14159265f;
    auto at = [&](int i, int j) {
        float u = static_cast<float>(i) / grid, v = static_cast<float>(j) / grid;
        float theta = u * 2 * pi, phi = v * pi;
        Vertex p{};
        float n[3] = {std::sin(phi) * std::cos(theta), std::cos(phi),
                      std::sin(phi) * std::sin(theta)};
        for (int k = 0; k < 3; ++k) {
            p.position[k] = radius * n[k];
            p.normal[k] = n[k];
        }
        p.tangent[0] = -std::sin(theta);
        p.tangent[2] = std::cos(theta);
        p.binormal[0] = n[1] * p.tangent[2];
        p.binormal[1] = n[2] * p.tangent[0] - n[0] * p.tangent[2];
        p.binormal[2] = -n[1] * p.tangent[0];
        p.uv[0] = u;
        p.uv[1] = v;
        return p;
    };
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(grid) * grid * 6);
    for (int j = 0; j < grid; ++j) {
        for (int i = 0; i < grid; ++i) {
            Vertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            vertices.insert(vertices.end(), {a, b, c, b, d, c});
        }
    }
    return vertices;
}

// The viewer's world-view-projection at angle 0, the model 15 units ahead: a left-handed
// perspective (y scale 1.79259, near 3, far 30) in row-vector form, transposed as the vertex
// shader's constant registers hold it, each register a column.
inline void viewerWvpRegisters(float out[4][4]) {
    const float yScale = 1.79259f, zf = 30.0f, zn = 3.0f, distance = 15.0f;
    const float m[4][4] = {{yScale, 0, 0, 0},
                           {0, yScale, 0, 0},
                           {0, 0, zf / (zf - zn), 1},
                           {0, 0, distance * zf / (zf - zn) - zn * zf / (zf - zn), distance}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = m[c][r];
}

}  // namespace bench
