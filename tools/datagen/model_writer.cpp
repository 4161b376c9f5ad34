/*
 * Writes a decimated mesh as a Wavefront OBJ with per-corner texture coordinates and tangent
 * frames, plus a one-material MTL. writeModel splits positions into corners, one per position and
 * chart, and sums each corner's texture-space gradients over its triangles. orthonormalFrame then
 * turns each corner's normal and sums into the frame written on its vx line. Faces name the
 * position, the vt line and the vx line, and the last two share the corner numbering.
 */
#include "model_writer.h"

#include <cstdio>
#include <unordered_map>

namespace datagen {
namespace {

struct Frame {
    Vec3 normal, tangent, binormal;
};

// Gram-Schmidt against the normal; the binormal keeps the side of the v gradient.
Frame orthonormalFrame(Vec3 normal, Vec3 tangentSum, Vec3 binormalSum) {
    Frame frame;
    frame.normal = normalize(normal);
    Vec3 t = tangentSum - frame.normal * dot(frame.normal, tangentSum);
    // The summed tangent vanishes, or lies along the normal, at a corner whose triangles all had
    // zero texture-space determinant.
    if (length(t) < 1e-12f) {  // no usable gradient: any direction in the tangent plane
        // If |normal.x| < 0.6 the x axis is used, else y, whose dot with the normal is then at
        // most 0.8, so the cross product has length at least 0.6.
        Vec3 helper = std::fabs(frame.normal.x) < 0.6f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        t = cross(helper, frame.normal);
    }
    frame.tangent = normalize(t);
    frame.binormal = cross(frame.normal, frame.tangent);
    // A zero binormalSum gives a dot of 0 and keeps n x t; a flip makes the frame left-handed.
    if (dot(frame.binormal, binormalSum) < 0) frame.binormal = frame.binormal * -1.0f;
    return frame;
}

}  // namespace

bool writeModel(const std::string& dir, const std::string& name, const Mesh& mesh,
                const std::vector<Vec3>& normals, const Atlas& atlas, FrameStats& stats) {
    // one corner per (position, chart); the texture coordinates of a corner are the same
    // in every triangle of its chart
    std::unordered_map<uint64_t, uint32_t> cornerOf;
    std::vector<uint32_t> cornerIndex(mesh.indices.size());
    std::vector<uint32_t> cornerPosition;
    std::vector<Vec2> cornerUv;
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        // The chart goes in the high 32 bits and the position in the low: position 7 in charts 2
        // and 3 gets two corners.
        uint64_t key = uint64_t(atlas.faceChart[i / 3]) << 32 | mesh.indices[i];
        // emplace keeps the first number for a repeated key, so corners are numbered in order of
        // first use.
        auto [it, inserted] = cornerOf.emplace(key, uint32_t(cornerPosition.size()));
        if (inserted) {
            cornerPosition.push_back(mesh.indices[i]);
            cornerUv.push_back(atlas.cornerTexel[i] * (1.0f / atlas.size));
        }
        cornerIndex[i] = it->second;
    }

    // tangent and binormal from the texture-coordinate gradients, summed over the
    // triangles around each corner (weighted by their area through the unnormalised sums)
    std::vector<Vec3> tangentSum(cornerPosition.size()), binormalSum(cornerPosition.size());
    for (size_t f = 0; f < mesh.triangleCount(); ++f) {
        const uint32_t* c = &cornerIndex[f * 3];
        Vec3 e1 = mesh.corner(f, 1) - mesh.corner(f, 0), e2 = mesh.corner(f, 2) - mesh.corner(f, 0);
        Vec2 d1 = cornerUv[c[1]] - cornerUv[c[0]], d2 = cornerUv[c[2]] - cornerUv[c[0]];
        float det = cross2(d1, d2);
        // det is twice the signed texture-space area; a triangle that is flat in texture space
        // adds nothing to its corners.
        if (det == 0) continue;
        float area = 0.5f * length(cross(e1, e2));
        float scale = area / std::fabs(det) / det;  // area weight, gradient by 1 / det
        // These come from solving e1 = d1.x T + d1.y B and e2 = d2.x T + d2.y B; with area 2 and
        // det -0.5, scale is 2 / 0.5 / -0.5 = -8.
        Vec3 t = (e1 * d2.y - e2 * d1.y) * scale;
        Vec3 b = (e2 * d1.x - e1 * d2.x) * scale;
        for (int k = 0; k < 3; ++k) tangentSum[c[k]] += t, binormalSum[c[k]] += b;
    }

    // the OBJ: every value line before the faces, one block
    std::string objPath = dir + "/" + name + ".obj";
    FILE* obj = std::fopen(objPath.c_str(), "w");
    // A failure here leaves stats as the caller passed them.
    if (!obj) return false;
    std::fprintf(obj, "# %s: decimated from the Stanford 3D Scanning Repository scan\n",
                 name.c_str());
    std::fprintf(obj, "# %zu positions, %zu corners, %zu triangles; made by tools/datagen\n",
                 mesh.positions.size(), cornerPosition.size(), mesh.triangleCount());
    std::fprintf(obj, "# vx: normal, tangent, binormal; v = 0 is the top row of the map\n");
    std::fprintf(obj, "mtllib %s.mtl\n", name.c_str());
    for (Vec3 p : mesh.positions) std::fprintf(obj, "v %.7g %.7g %.7g\n", p.x, p.y, p.z);
    for (Vec2 uv : cornerUv) std::fprintf(obj, "vt %.6f %.6f\n", uv.x, uv.y);
    stats = FrameStats();
    stats.corners = cornerPosition.size();
    for (size_t c = 0; c < cornerPosition.size(); ++c) {
        Frame fr = orthonormalFrame(normals[cornerPosition[c]], tangentSum[c], binormalSum[c]);
        float worst = std::fmax(std::fabs(dot(fr.normal, fr.tangent)),
                                std::fmax(std::fabs(dot(fr.normal, fr.binormal)),
                                          std::fabs(dot(fr.tangent, fr.binormal))));
        for (Vec3 v : {fr.normal, fr.tangent, fr.binormal})
            worst = std::fmax(worst, std::fabs(length(v) - 1));
        stats.worstOrthogonality = std::fmax(stats.worstOrthogonality, worst);
        std::fprintf(obj, "vx %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", fr.normal.x,
                     fr.normal.y, fr.normal.z, fr.tangent.x, fr.tangent.y, fr.tangent.z,
                     fr.binormal.x, fr.binormal.y, fr.binormal.z);
    }
    std::fprintf(obj, "usemtl %s\n", name.c_str());
    for (size_t f = 0; f < mesh.triangleCount(); ++f) {
        std::fprintf(obj, "f");
        for (int k = 0; k < 3; ++k) {
            // OBJ counts from 1, so corner c names both vt line c + 1 and vx line c + 1.
            uint32_t c = cornerIndex[f * 3 + k] + 1;
            std::fprintf(obj, " %u/%u/%u", mesh.indices[f * 3 + k] + 1, c, c);
        }
        std::fprintf(obj, "\n");
    }
    // fclose also reports buffered write errors.
    bool ok = std::fclose(obj) == 0;

    // the MTL: one material
    std::string mtlPath = dir + "/" + name + ".mtl";
    FILE* mtl = std::fopen(mtlPath.c_str(), "w");
    // The OBJ has already been written when this fails.
    if (!mtl) return false;
    std::fprintf(mtl, "# material of %s.obj\nnewmtl %s\n", name.c_str(), name.c_str());
    std::fprintf(mtl, "Ka 0.2 0.2 0.2\nKd 0.8 0.8 0.8\nKs 0.5 0.5 0.5\nNs 250\n");
    return std::fclose(mtl) == 0 && ok;
}

}  // namespace datagen
