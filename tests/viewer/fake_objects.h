// Shared by the fake platform's files: the reference-counted base of every fake object.
#pragma once

#include <string>

#include "fake_platform.h"

namespace fake {

struct Tracked {
    std::string name;
    LONG refs = 1;
    virtual ~Tracked() = default;
};

// Takes ownership of a new fake object and names it "<kind>#<n>".
void adopt(Tracked* object, const char* kind);

// AddRef and Release over Tracked for any interface.
template <class Interface>
struct Counted : Interface, Tracked {
    ULONG AddRef() override {
        event("AddRef %s", name.c_str());
        return (ULONG)++refs;
    }
    ULONG Release() override {
        event("Release %s", name.c_str());
        if (refs <= 0) {
            record.overReleases++;
            return 0;
        }
        return (ULONG)--refs;
    }
};

}  // namespace fake
