// A global operator new that counts the allocations made from this program's own code, kept
// in a file of its own so that the compiler sees no allocation paired with its release.
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "allocation_count.h"

bool g_countAllocations = false;
int g_allocations = 0;

namespace {

bool inThisProgram(const void* address) {
    struct Range {
        uintptr_t address;
        bool inside;
    } range{reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* r = static_cast<Range*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& segment = info->dlpi_phdr[i];
                uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && r->address >= start &&
                    r->address < start + segment.p_memsz)
                    r->inside = true;
            }
            return 1;  // the first object is the program itself
        },
        &range);
    return range.inside;
}

}  // namespace

// The whole family is replaced, so that every allocation and release pair up.
__attribute__((noinline)) void* countedAllocation(size_t size, const void* caller) noexcept {
    if (g_countAllocations && inThisProgram(caller)) ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size) {
    if (void* p = countedAllocation(size, __builtin_return_address(0))) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = countedAllocation(size, __builtin_return_address(0))) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size, __builtin_return_address(0));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
