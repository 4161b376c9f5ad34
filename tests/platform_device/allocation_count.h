// Counts the heap allocations made from this program's own code (the layer is linked in
// statically) while g_countAllocations is set; the GL driver's own allocations do not count.
#pragma once

extern bool g_countAllocations;
extern int g_allocations;
