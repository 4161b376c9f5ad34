// The hash index of the model's group and material names, beside the group list and the
// material array: FindGroup and FindMaterial in constant expected time, with the results
// of a walk along the list or the array (the first group along the list, the lowest
// material index, records without a name never matching).
//
// The index follows the list and the array as the model changes them: it takes each group
// that AddGroup puts at the head of the list, and is built again from the list or the array
// when they are not the ones it was built from (a list or an array set from outside).
// ReadMaterialLibrary drops the material part when it replaces the records. The hash is
// keyed with a random key per index, so that no file can choose names that collide.
#pragma once

#include <cstdint>

#include "model/obj_model.h"

// The operations on the index; the index itself is ObjModel's private `nameIndex`.
struct ModelNameIndex {
    static ObjGroup* FindGroup(ObjModel& model, const char* name);
    // Takes the group that was just put at the head of the list.
    static void GroupAdded(ObjModel& model, ObjGroup* group);
    static uint32_t FindMaterial(ObjModel& model, const char* name);
    // The material records are about to be replaced.
    static void MaterialsReplaced(ObjModel& model);
    // Frees the index; the model has none after it.
    static void Release(ObjModel& model);
};
