// A unique_ptr that releases a COM object instead of deleting it.
#pragma once

#include <memory>

#include "d3d9.h"

namespace test_support {

struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

}  // namespace test_support
