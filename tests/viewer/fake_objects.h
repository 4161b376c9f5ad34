// Shared by the fake platform's files: what makes a fake object one of the registry's, its
// name in the log and its logged reference count, over the shared base doubles.
#pragma once

#include <string>

#include "fake_platform.h"
#include "support/device_double.h"

namespace fake {

struct Tracked {
    std::string name;
    virtual LONG refs() const = 0;
    virtual ~Tracked() = default;
};

// Takes ownership of a new fake object and names it "<kind>#<n>".
void adopt(Tracked* object, const char* kind);

// A base double held by the registry until reset(): AddRef and Release are logged, and a
// Release at a count of 0 is counted as an over-release instead of going below it.
template <class Base>
struct Logged : Base, Tracked {
    using Base::Base;
    ULONG AddRef() override {
        event("AddRef %s", name.c_str());
        return Base::AddRef();
    }
    ULONG Release() override {
        event("Release %s", name.c_str());
        if (Base::references() == 0) {
            record.overReleases++;
            return 0;
        }
        return Base::Release();
    }
    LONG refs() const override { return LONG(Base::references()); }
};

// A logged object of an interface that has no base double (the D3DX ones).
template <class Interface>
using Counted = Logged<test_support::Counted<Interface, test_support::Ownership::HeldByTest>>;

}  // namespace fake
