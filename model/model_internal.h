// Helpers shared by the model's source files: allocation of the model's owned texts and
// arrays, and the saturating counter of the counting passes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

class ObjModel;

// Asks the system to map the pages of a large new block at once rather than one fault per
// page as they are first written (a no-op where the system cannot).
void ModelPrefault(void* block, size_t bytes);

// A zeroed heap array of `count` elements (never of zero bytes, so an empty array is still
// an array), or none when the heap refuses it. Released with free(). A large array is
// written whole right after, so its pages are mapped in one go.
template <class T>
T* ModelAllocArray(uint32_t count) {
    size_t elements = count > 0 ? count : 1;
    T* array = static_cast<T*>(calloc(elements, sizeof(T)));
    if (array && elements * sizeof(T) >= (size_t{1} << 20))
        ModelPrefault(array, elements * sizeof(T));
    return array;
}

// A heap copy of a text, released with free(). A heap that cannot spare a short text ends
// the process: the model has no way on without its names.
inline char* ModelCopyText(const char* text) {
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (!copy) abort();
    memcpy(copy, text, length);
    return copy;
}

// Counts stop at the largest 32-bit value instead of wrapping; a count that reaches it
// makes the load fail.
inline void ModelCountUp(uint32_t& count) {
    if (count != UINT32_MAX) ++count;
}

inline void ModelCountAdd(uint32_t& count, uint32_t n) {
    count = UINT32_MAX - count < n ? UINT32_MAX : count + n;
}

const uint32_t MODEL_COUNT_OVERFLOW = UINT32_MAX;

// Opens a file for reading when it is a regular file; none for anything else (a FIFO, a
// device, a directory) and for a file that cannot be opened. Closed with fclose().
FILE* ModelOpenRegularFile(const char* path);

// The material library `name` beside the model file, open for reading; a library that
// cannot be opened ends the process.
FILE* ModelOpenMaterialLibrary(const ObjModel& model, const char* name);

// Frees every text, array, material record and group node of the model and empties it;
// the vertex-buffer fields stay as they are.
void ModelReleaseData(ObjModel& model);

// The two passes over a model file. The counting pass stores in `capacities` (when given)
// the size of each group's new triangle list, in group-list order; the value pass lists
// no more triangles in a group than its capacity. Without capacities the value pass takes
// the size each list's heap block has room for.
void ModelFirstPass(ObjModel& model, FILE* file, std::vector<uint32_t>* capacities);
void ModelSecondPass(ObjModel& model, FILE* file, const std::vector<uint32_t>* capacities);
