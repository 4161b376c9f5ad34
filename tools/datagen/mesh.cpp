// Reading the scans, cleaning them, smooth normals.
#include "mesh.h"

#include <meshoptimizer.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace datagen {
namespace {

// Line reader over a plain or gzip-compressed file (zlib reads both).
class LineReader {
public:
    // zlib's gzopen reads plain files unchanged, so one reader serves both .ply.gz and .obj files.
    // The 1 << 20 byte buffer reduces the number of reads on large scans.
    explicit LineReader(const std::string& path) : file_(gzopen(path.c_str(), "rb")) {
        gzbuffer(file_, 1 << 20);
    }
    ~LineReader() {
        if (file_) gzclose(file_);
    }
    bool ok() const { return file_ != nullptr; }
    // Appends 4096-byte pieces until one ends in a newline, so a longer line still arrives whole,
    // with its newline kept. A last line without a newline still returns true.
    bool next(std::string& line) {
        line.clear();
        char buffer[4096];
        while (gzgets(file_, buffer, sizeof buffer)) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') return true;
        }
        return !line.empty();
    }

private:
    gzFile file_;
};

// Reads ASCII PLY. The header gives the vertex and face counts and the places of x, y and z among
// the vertex properties. Each vertex line is then read as that many numbers, and each face line as
// a count followed by corner indices.
bool readPly(LineReader& reader, Mesh& mesh, std::string& error) {
    // header: vertex properties in order, then the face list
    std::string line;
    size_t vertexCount = 0, faceCount = 0;
    int xIndex = -1, yIndex = -1, zIndex = -1, propertyCount = 0;
    bool inVertex = false;
    while (reader.next(line)) {
        char word[64], name[64];
        size_t count = 0;
        if (std::sscanf(line.c_str(), "element %63s %zu", word, &count) == 2) {
            // Each element line opens a new element, so property lines count toward the vertex
            // layout only while the vertex element is open; the face's property list is not
            // counted.
            inVertex = std::strcmp(word, "vertex") == 0;
            if (inVertex) vertexCount = count;
            if (!std::strcmp(word, "face")) faceCount = count;
        } else if (inVertex && std::sscanf(line.c_str(), "property %63s %63s", word, name) == 2) {
            if (!std::strcmp(name, "x")) xIndex = propertyCount;
            if (!std::strcmp(name, "y")) yIndex = propertyCount;
            if (!std::strcmp(name, "z")) zIndex = propertyCount;
            ++propertyCount;
        } else if (line.rfind("format", 0) == 0 && line.find("ascii") == std::string::npos) {
            error = "only ASCII PLY is read";
            return false;
        } else if (line.rfind("end_header", 0) == 0) {
            break;
        }
    }
    // values holds 32 numbers, so more vertex properties than that are refused, along with missing
    // coordinates.
    if (xIndex < 0 || yIndex < 0 || zIndex < 0 || propertyCount > 32) {
        error = "PLY vertices lack x, y or z";
        return false;
    }

    // vertices, then faces (polygons become fans)
    mesh.positions.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        if (!reader.next(line)) {
            error = "PLY ends inside its vertices";
            return false;
        }
        float values[32];
        const char* cursor = line.c_str();
        for (int p = 0; p < propertyCount; ++p) {
            char* end;
            values[p] = std::strtof(cursor, &end);
            cursor = end;
        }
        mesh.positions[i] = {values[xIndex], values[yIndex], values[zIndex]};
    }
    for (size_t f = 0; f < faceCount; ++f) {
        if (!reader.next(line)) {
            error = "PLY ends inside its faces";
            return false;
        }
        char* cursor;
        long n = std::strtol(line.c_str(), &cursor, 10);
        std::vector<long> corner(n > 0 ? n : 0);
        for (long k = 0; k < n; ++k) corner[k] = std::strtol(cursor, &cursor, 10);
        // Fan triangulation: a quad with corners 0,1,2,3 gives (0,1,2) and (0,2,3), and fewer than
        // three corners give nothing.
        for (long k = 2; k < n; ++k) {
            long tri[3] = {corner[0], corner[k - 1], corner[k]};
            for (long index : tri) {
                if (index < 0 || size_t(index) >= vertexCount) {
                    error = "PLY face index out of range";
                    return false;
                }
                mesh.indices.push_back(uint32_t(index));
            }
        }
    }
    return true;
}

bool readObj(LineReader& reader, Mesh& mesh, std::string& error) {
    std::string line;
    while (reader.next(line)) {
        const char* text = line.c_str();
        // Only lines starting with "v " or "f " are read, so "vn" and "vt" lines are skipped.
        if (text[0] == 'v' && text[1] == ' ') {
            Vec3 p;
            std::sscanf(text + 2, "%f %f %f", &p.x, &p.y, &p.z);
            mesh.positions.push_back(p);
        } else if (text[0] == 'f' && text[1] == ' ') {
            // each corner is p, p/t, p//n or p/t/n; only p is used
            std::vector<long> corner;
            // After each number, the cursor skips the rest of the token ("/t/n"), so the next
            // strtol starts at the whitespace before the next corner. A line end or a token that
            // is not a number ends the corner list.
            char* cursor = const_cast<char*>(text + 2);
            for (;;) {
                char* end;
                long index = std::strtol(cursor, &end, 10);
                if (end == cursor) break;
                corner.push_back(index);
                cursor = end;
                while (*cursor && *cursor != ' ' && *cursor != '\t') ++cursor;
            }
            for (size_t k = 2; k < corner.size(); ++k) {
                long tri[3] = {corner[0], corner[k - 1], corner[k]};
                for (long index : tri) {
                    // OBJ indices count from 1 and are checked against the positions read so far,
                    // so a face must come after its vertices in the file.
                    if (index < 1 || size_t(index) > mesh.positions.size()) {
                        error = "OBJ face index out of range";
                        return false;
                    }
                    mesh.indices.push_back(uint32_t(index - 1));
                }
            }
        }
    }
    return true;
}

}  // namespace

bool readScan(const std::string& path, Mesh& mesh, std::string& error) {
    LineReader reader(path);
    if (!reader.ok()) {
        error = "cannot open " + path;
        return false;
    }
    mesh = Mesh();
    // ".ply" anywhere in the path selects PLY, so "name.ply.gz" is read as PLY; every other path
    // is read as OBJ.
    bool isPly = path.find(".ply") != std::string::npos;
    bool ok = isPly ? readPly(reader, mesh, error) : readObj(reader, mesh, error);
    if (ok && mesh.indices.empty()) {
        error = "no triangles in " + path;
        ok = false;
    }
    return ok;
}

void dropUnusedPositions(Mesh& mesh) {
    std::vector<uint32_t> remap(mesh.positions.size(), UINT32_MAX);
    std::vector<Vec3> kept;
    for (uint32_t& i : mesh.indices) {
        if (remap[i] == UINT32_MAX) {
            remap[i] = uint32_t(kept.size());
            kept.push_back(mesh.positions[i]);
        }
        i = remap[i];
    }
    mesh.positions.swap(kept);
}

Bounds boundsOf(const std::vector<Vec3>& positions) {
    Bounds b;
    for (Vec3 p : positions) {
        b.min = {std::fmin(b.min.x, p.x), std::fmin(b.min.y, p.y), std::fmin(b.min.z, p.z)};
        b.max = {std::fmax(b.max.x, p.x), std::fmax(b.max.y, p.y), std::fmax(b.max.z, p.z)};
    }
    return b;
}

Vec3 faceCross(const Mesh& mesh, size_t tri) {
    Vec3 a = mesh.corner(tri, 0), b = mesh.corner(tri, 1), c = mesh.corner(tri, 2);
    return cross(b - a, c - a);
}

void cleanMesh(Mesh& mesh) {
    // merge exactly equal positions
    std::vector<unsigned int> remap(mesh.positions.size());
    // meshopt_generateVertexRemap compares whole Vec3 bytes, so only bitwise-equal positions
    // merge. The new numbering follows first use in the index buffer, which also leaves out
    // positions that no triangle uses.
    size_t unique =
        meshopt_generateVertexRemap(remap.data(), mesh.indices.data(), mesh.indices.size(),
                                    mesh.positions.data(), mesh.positions.size(), sizeof(Vec3));
    std::vector<Vec3> merged(unique);
    meshopt_remapVertexBuffer(merged.data(), mesh.positions.data(), mesh.positions.size(),
                              sizeof(Vec3), remap.data());
    for (uint32_t& index : mesh.indices) index = remap[index];
    mesh.positions.swap(merged);

    // drop triangles without area and sum the enclosed volume
    std::vector<uint32_t> kept;
    kept.reserve(mesh.indices.size());
    double volume = 0;
    for (size_t t = 0; t < mesh.triangleCount(); ++t) {
        const uint32_t* tri = &mesh.indices[t * 3];
        // Triangles whose corners merged into one position, or whose cross product is zero, have
        // no area and are dropped.
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
        Vec3 n = faceCross(mesh, t);
        if (dot(n, n) <= 0) continue;
        // a · ((b − a) × (c − a)) equals a · (b × c), six times the signed volume of the
        // tetrahedron from the origin. Summed over a closed surface wound outward, it is positive
        // wherever the origin lies.
        volume += dot(mesh.corner(t, 0), n);
        kept.insert(kept.end(), tri, tri + 3);
    }
    mesh.indices.swap(kept);

    // outward facing: flip every triangle when the volume is negative
    if (volume < 0) {
        for (size_t t = 0; t < mesh.triangleCount(); ++t)
            std::swap(mesh.indices[t * 3 + 1], mesh.indices[t * 3 + 2]);
    }
}

TriangleShape triangleShape(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 p[3] = {a, b, c};
    TriangleShape shape;
    shape.normal = normalize(cross(b - a, c - a));
    for (int k = 0; k < 3; ++k) {
        Vec3 e1 = normalize(p[(k + 1) % 3] - p[k]), e2 = normalize(p[(k + 2) % 3] - p[k]);
        // The clamp keeps rounding from pushing the cosine past ±1, where acos would return NaN.
        shape.angle[k] = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot(e1, e2))));
    }
    return shape;
}

Vec3 normalOfSum(Vec3 sum) {
    Vec3 n = normalize(sum);
    // A sum that normalizes to zero, such as for a position no triangle touches or one whose faces
    // cancel, falls back to +Y so that every normal has unit length.
    return dot(n, n) == 0 ? Vec3{0, 1, 0} : n;
}

std::vector<Vec3> smoothNormals(const Mesh& mesh) {
    std::vector<Vec3> sums(mesh.positions.size());
    for (size_t t = 0; t < mesh.triangleCount(); ++t) {
        TriangleShape shape =
            triangleShape(mesh.corner(t, 0), mesh.corner(t, 1), mesh.corner(t, 2));
        // Each face adds its unit normal times the corner angle, so a 90-degree corner counts π/2
        // and a sliver's 5-degree corner barely counts; thin triangles therefore tilt the normal
        // little.
        for (int k = 0; k < 3; ++k) sums[mesh.indices[t * 3 + k]] += shape.normal * shape.angle[k];
    }
    for (Vec3& n : sums) n = normalOfSum(n);
    return sums;
}

bool isTurnedOver(const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
                  const uint32_t* tri, float minCornerCos) {
    Vec3 a = positions[tri[0]];
    Vec3 n = normalize(cross(positions[tri[1]] - a, positions[tri[2]] - a));
    // One corner is enough: with minCornerCos 0.05, a triangle is turned over when any corner
    // normal is about 87 degrees or more from its unit face normal, including when it points
    // against it.
    return dot(normals[tri[0]], n) <= minCornerCos || dot(normals[tri[1]], n) <= minCornerCos ||
           dot(normals[tri[2]], n) <= minCornerCos;
}

std::vector<uint32_t> turnedOverTriangles(const Mesh& mesh, const std::vector<Vec3>& normals,
                                          float minCornerCos) {
    std::vector<uint32_t> turned;
    for (size_t t = 0; t < mesh.triangleCount(); ++t)
        if (isTurnedOver(mesh.positions, normals, &mesh.indices[t * 3], minCornerCos))
            turned.push_back(uint32_t(t));
    return turned;
}

// Returns the 2D distance from p to the triangle, and in w the barycentric weights of the nearest
// point; a point inside gives distance 0.
float closestOnTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, float w[3]) {
    float area = cross2(b - a, c - a);
    // Each weight is the signed area of the sub-triangle opposite its corner over the signed
    // total, so either winding works. For a=(0,0), b=(1,0), c=(0,1) and p=(0.25,0.25), area is 1,
    // wa is 0.5, wb is 0.25 and wc is 0.25.
    float wa = cross2(b - p, c - p) / area, wb = cross2(c - p, a - p) / area;
    float wc = 1 - wa - wb;
    if (wa >= 0 && wb >= 0 && wc >= 0) {
        w[0] = wa, w[1] = wb, w[2] = wc;
        return 0;
    }
    // nearest point on each edge
    const Vec2 corner[3] = {a, b, c};
    float best = 1e30f;
    // Outside the triangle, p is projected onto each edge with t clamped to [0,1], and the nearest
    // point wins, with weights 1−t and t on the edge's ends. For p=(2,0), edge ab clamps t from 2
    // to 1, giving b at distance 1 and w=(0,1,0).
    for (int e = 0; e < 3; ++e) {
        Vec2 s = corner[e], d = corner[(e + 1) % 3] - s;
        float len2 = d.x * d.x + d.y * d.y;
        float t = len2 > 0 ? ((p.x - s.x) * d.x + (p.y - s.y) * d.y) / len2 : 0;
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        Vec2 q = s + d * t, r = p - q;
        float dist = std::sqrt(r.x * r.x + r.y * r.y);
        if (dist < best) {
            best = dist;
            w[0] = w[1] = w[2] = 0;
            w[e] = 1 - t;
            w[(e + 1) % 3] = t;
        }
    }
    return best;
}

}  // namespace datagen
