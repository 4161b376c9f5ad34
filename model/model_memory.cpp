// Prefaulting of the model's large arrays. Each array is written front to back right after
// it is allocated; mapping its pages in one call costs far less than a fault per page, and
// mapping them as large pages where the system offers them costs less again (a few
// hundred mappings for the largest model instead of tens of thousands).
#include <cstdint>

#include "model/model_internal.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

void ModelPrefault(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (last <= first) return;
    void* start = reinterpret_cast<void*>(first);
#if defined(MADV_HUGEPAGE)
    madvise(start, last - first, MADV_HUGEPAGE);  // refused where large pages are off
#endif
    // a kernel without the advice refuses it; the pages then fault in as they are written
    madvise(start, last - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}
