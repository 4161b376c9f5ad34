// Helpers of the model tests: a temporary folder for small OBJ and MTL texts, and short
// text descriptions of a model's counts, groups and triangles for exact expectations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/obj_model.h"

// A fresh folder under the system's temporary folder; removes what it wrote.
class TempDir {
public:
    TempDir();
    ~TempDir();
    // Writes `text` (bytes exactly as given) to `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text);
    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

// A fixture that writes a model file (and libraries) and loads it.
class ModelFileTest : public ::testing::Test {
protected:
    void TearDown() override { model.Destroy(); }
    // Writes model.obj with `obj` and loads it; returns Load's result.
    int32_t LoadText(const std::string& obj);

    TempDir dir;
    ObjModel model;
};

// "v3 vn0 vx0 vt0 t1 fn1 m0": the counts of positions, normals, frames, texture
// coordinates, triangles, face normals and material records.
std::string Counts(const ObjModel& m);
// The group list in list order: "' body' m1 [1 2], 'default' m0 [0]".
std::string Groups(const ObjModel& m);
// Every triangle as "p0,1,2 t-1,-1,-1 n0,1,2" (-1: no index), separated by "; ".
std::string Triangles(const ObjModel& m);
// A vector as "(x, y, z)" with shortest round-trip floats.
std::string Vec(const D3DXVECTOR3& v);
// Bytes in use on the heap, as the allocator (or the sanitizer's) counts them; exact when
// HeapBytesAreExact() (the sanitizer's count, or glibc's with its thread cache off).
size_t HeapBytesInUse();
bool HeapBytesAreExact();
