/*
 * Gives the model tests a throwaway folder and short text summaries of a loaded model. TempDir
 * makes a fresh folder, writes files into it and, on destruction, removes each file it wrote and
 * then the folder. ModelFileTest::LoadText writes to that folder and loads through the fixture's
 * model. Counts, Groups and Triangles turn a model into strings, so a test can compare them with
 * one expectation. The heap functions report bytes in use from the sanitizer when one is built in,
 * or from glibc.
 */
#include "model_test_util.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined under either compiler's way of signalling the address sanitizer, so the heap functions
// below pick its allocator count.
#define MODEL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MODEL_TEST_ASAN 1
#endif
#ifdef MODEL_TEST_ASAN
// The sanitizer runtime's count of the bytes its allocator has handed out and not had back.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/model_test_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    dir_ = buffer.data();
}

TempDir::~TempDir() {
    // Only paths that Write opened successfully are in files_. rmdir fails if anything else was
    // left in the folder, and its result is ignored.
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
}

std::string TempDir::Write(const std::string& name, const std::string& text) {
    std::string path = PathOf(name);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return path;
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // Writing the same name twice records the path twice; the second unlink then finds nothing to
    // remove.
    files_.push_back(path);
    return path;
}

int32_t ModelFileTest::LoadText(const std::string& obj) {
    // Each call overwrites the same model.obj, so a test loads only the most recent text.
    return model.Load(dir.Write("model.obj", obj).c_str());
}

std::string Counts(const ObjModel& m) {
    std::ostringstream s;
    s << "v" << m.numPositions << " vn" << m.numNormals << " vx" << m.numFrames << " vt"
      << m.numTexCoords << " t" << m.numTriangles << " fn" << m.numFaceNormals << " m"
      << m.numMaterials;
    return s.str();
}

std::string Groups(const ObjModel& m) {
    std::ostringstream s;
    for (const ObjGroup* g = m.groups; g; g = g->next) {
        if (g != m.groups) s << ", ";
        s << "'" << g->name << "' m" << g->material << " [";
        for (uint32_t i = 0; i < g->numTriangles; ++i) s << (i ? " " : "") << g->triangleIndices[i];
        s << "]";
    }
    return s.str();
}

namespace {
// Prints the three corner indices of one triangle for one attribute.
void appendIndices(std::ostringstream& s, const int32_t* index) {
    s << index[0] << "," << index[1] << "," << index[2];
}
}  // namespace

std::string Triangles(const ObjModel& m) {
    std::ostringstream s;
    for (uint32_t i = 0; i < m.numTriangles; ++i) {
        if (i) s << "; ";
        s << "p";
        appendIndices(s, m.triangles[i].positionIndex);
        s << " t";
        appendIndices(s, m.triangles[i].texCoordIndex);
        s << " n";
        appendIndices(s, m.triangles[i].normalIndex);
    }
    return s.str();
}

std::string Vec(const D3DXVECTOR3& v) {
    char text[96];
    snprintf(text, sizeof(text), "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
    return text;
}

bool HeapBytesAreExact() {
#ifdef MODEL_TEST_ASAN
    // The sanitizer's count has no per-thread cache, so it is taken as exact.
    return true;
#else
    // glibc counts chunks parked in its per-thread cache as in use; with the cache off
    // its count is exact
    const char* tunables = getenv("GLIBC_TUNABLES");
    return tunables && strstr(tunables, "glibc.malloc.tcache_count=0");
#endif
}

size_t HeapBytesInUse() {
#ifdef MODEL_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks is glibc's total of the bytes in allocated chunks.
    return mallinfo2().uordblks;
#endif
}
