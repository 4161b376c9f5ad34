// Reference counting with COM's rules: an object starts with one reference, held by its
// creator; AddRef and Release return the new count; the last Release frees the object.
#pragma once

#include <cassert>

#include "d3d9.h"

namespace platform {

template <class Interface>
class ComObject : public Interface {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        assert(references_ > 0 && "released more often than referenced");
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ~ComObject() override = default;

private:
    ULONG references_ = 1;
};

// Points slot at object, taking a reference to the new one before dropping the old one.
template <class T>
void replaceReference(T*& slot, T* object) {
    if (object != nullptr) object->AddRef();
    if (slot != nullptr) slot->Release();
    slot = object;
}

}  // namespace platform
