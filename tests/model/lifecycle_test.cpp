// Construction, group and material lookups, the directory of a path, and Destroy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"

namespace {

// Checks every pointer, count and layout field of an empty model, so one helper can show that
// construction, Destroy and a failed Load all leave the same state.
void expectEmpty(const ObjModel& m) {
    EXPECT_EQ(m.path, nullptr);
    EXPECT_EQ(m.materialLibrary, nullptr);
    EXPECT_EQ(Counts(m), "v0 vn0 vx0 vt0 t0 fn0 m0");
    EXPECT_EQ(m.positions, nullptr);
    EXPECT_EQ(m.normals, nullptr);
    EXPECT_EQ(m.tangents, nullptr);
    EXPECT_EQ(m.binormals, nullptr);
    EXPECT_EQ(m.texCoords, nullptr);
    EXPECT_EQ(m.faceNormals, nullptr);
    EXPECT_EQ(m.triangles, nullptr);
    EXPECT_EQ(m.materials, nullptr);
    EXPECT_EQ(m.numGroups, 0u);
    EXPECT_EQ(m.groups, nullptr);
    EXPECT_EQ(m.vertexBuffer, nullptr);
    EXPECT_EQ(m.fvf, 0u);
    EXPECT_EQ(m.vertexStride, 0u);
    EXPECT_EQ(m.layoutFlags, 0u);
}

TEST(ModelLifecycle, ConstructionGivesTheEmptyModelAndDestroyFreesNothing) {
    ObjModel m;
    expectEmpty(m);
    // Destroy on a model that never allocated must leave the fields exactly as construction set
    // them.
    m.Destroy();
    expectEmpty(m);
}

TEST(ModelLifecycle, AddGroupPutsNewNodesAtTheHeadAndReturnsExistingOnes) {
    ObjModel m;
    ObjGroup* first = m.AddGroup("default");
    m.AddGroup("a");
    m.AddGroup("b");
    // A name already in the list returns its existing node instead of adding one, so numGroups
    // stays 3 after five calls.
    EXPECT_EQ(m.AddGroup("a"), m.FindGroup("a"));
    EXPECT_EQ(m.AddGroup("default"), first);
    EXPECT_EQ(m.numGroups, 3u);
    // New nodes go to the head and Groups prints from the head: 'b' was added last, so it comes
    // first.
    EXPECT_EQ(Groups(m), "'b' m0 [], 'a' m0 [], 'default' m0 []");
    EXPECT_EQ(first->triangleIndices, nullptr);
    m.Destroy();
}

TEST(ModelLifecycle, GroupNamesMatchByteForByte) {
    ObjModel m;
    ObjGroup* g = m.AddGroup("default");
    EXPECT_EQ(m.FindGroup("default"), g);
    EXPECT_EQ(m.FindGroup("Default"), nullptr);
    EXPECT_EQ(m.FindGroup(" default"), nullptr);
    EXPECT_EQ(m.FindGroup("default "), nullptr);
    EXPECT_EQ(m.FindGroup("defaul"), nullptr);
    ObjModel empty;
    EXPECT_EQ(empty.FindGroup("default"), nullptr);
    m.Destroy();
}

TEST(ModelLifecycle, FindMaterialTakesTheFirstNamedMatchElseZero) {
    ObjModel m;
    EXPECT_EQ(m.FindMaterial("default"), 0u);  // no records at all
    EXPECT_EQ(m.FindMaterial("red"), 0u);

    // calloc leaves every field of each record zero; only the names are then set.
    m.numMaterials = 5;
    m.materials = static_cast<ObjMaterial*>(calloc(5, sizeof(ObjMaterial)));
    const char* names[5] = {"default", "red", nullptr, "red", "default"};
    for (int i = 0; i < 5; ++i) m.materials[i].name = names[i] ? strdup(names[i]) : nullptr;
    // Worked: "red" sits at 1 and 3 and gives 1; "default" at 0 and 4 gives 0; a missing name also
    // gives 0, so 0 alone does not tell a hit on record 0 from a miss.
    EXPECT_EQ(m.FindMaterial("default"), 0u);
    EXPECT_EQ(m.FindMaterial("red"), 1u);   // the lower of two
    EXPECT_EQ(m.FindMaterial("blue"), 0u);  // no record has it
    EXPECT_EQ(m.FindMaterial(""), 0u);      // the record without a name matches nothing
    EXPECT_EQ(m.FindMaterial("Red"), 0u);
    m.Destroy();
}

// The lookups go through a hash index; they must answer as a walk along the list and the
// array does, for many names, repeated names, records without a name, and after the list
// or the array was replaced.
TEST(ModelLifecycle, LookupsAnswerAsAWalkWhateverTheNames) {
    // Reference answers: the first node in list order with an equal name, and the first material
    // index whose name is set and equal, else 0.
    auto walkGroup = [](const ObjModel& m, const std::string& name) -> ObjGroup* {
        for (ObjGroup* g = m.groups; g; g = g->next)
            if (name == g->name) return g;
        return nullptr;
    };
    auto walkMaterial = [](const ObjModel& m, const std::string& name) -> uint32_t {
        for (uint32_t i = 0; i < m.numMaterials; ++i)
            if (m.materials[i].name && name == m.materials[i].name) return i;
        return 0;
    };
    const int names = 3000;
    // Names repeat every 1000 indices, and every seventh gets a trailing blank: nameOf(14) is "n14
    // ", nameOf(15) and nameOf(1015) are both "n15".
    auto nameOf = [](int i) { return "n" + std::to_string(i % 1000) + (i % 7 ? "" : " "); };

    ObjModel m;
    for (int round = 0; round < 2; ++round) {  // the second after a Destroy
        for (int i = 0; i < names; ++i) {
            // Round 0 adds the names of 0, 3, 6, … and round 1 those of 1, 4, 7, …, so the index
            // built after Destroy holds a different set, with repeats that must return the
            // existing node.
            ObjGroup* g = m.AddGroup(nameOf(i * 3 + round).c_str());
            ASSERT_EQ(g, walkGroup(m, nameOf(i * 3 + round)));
        }
        // Looking up 6000 indices, twice as many as were added, also covers names that are absent
        // and must give nullptr.
        for (int i = 0; i < 2 * names; ++i)
            ASSERT_EQ(m.FindGroup(nameOf(i).c_str()), walkGroup(m, nameOf(i))) << nameOf(i);
        EXPECT_EQ(m.FindGroup("missing"), nullptr);
        m.Destroy();
    }

    // material arrays set from outside, the second of another size
    for (uint32_t count : {2000u, 1500u}) {
        m.numMaterials = count;
        m.materials = static_cast<ObjMaterial*>(calloc(count, sizeof(ObjMaterial)));
        for (uint32_t i = 0; i < count; ++i)
            m.materials[i].name = i % 5 == 3 ? nullptr : strdup(nameOf(i * count / 500).c_str());
        for (int i = 0; i < names; ++i)
            ASSERT_EQ(m.FindMaterial(nameOf(i).c_str()), walkMaterial(m, nameOf(i))) << nameOf(i);
        // The test frees what it allocated and clears the fields itself, so the next calloc may
        // reuse the address and the final Destroy finds no materials.
        for (uint32_t i = 0; i < count; ++i) free(m.materials[i].name);
        free(m.materials);
        m.materials = nullptr;
        m.numMaterials = 0;
    }
    m.Destroy();
}

TEST(ModelLifecycle, ANewLibraryReplacesTheMaterialsTheLookupsFind) {
    TempDir dir;
    dir.Write("first.mtl", "newmtl red\nnewmtl green\n");
    dir.Write("second.mtl", "newmtl blue\nnewmtl red\n");
    ObjModel m;
    ASSERT_EQ(m.Load(dir.Write("model.obj", "mtllib first.mtl\nusemtl green\n").c_str()), 0);
    // The library's records start at index 1: red is 1 and green is 2.
    EXPECT_EQ(m.FindMaterial("green"), 2u);
    EXPECT_EQ(m.FindMaterial("red"), 1u);
    // records of the same number, quite possibly at the same address
    for (int round = 0; round < 4; ++round) {
        // Each read replaces the records with the other library's: blue 1, red 2, green no longer
        // found. The lookups must not answer from the previous library even when the new array has
        // the same size.
        m.ReadMaterialLibrary("second.mtl");
        EXPECT_EQ(m.FindMaterial("green"), 0u);
        EXPECT_EQ(m.FindMaterial("red"), 2u);
        EXPECT_EQ(m.FindMaterial("blue"), 1u);
        m.ReadMaterialLibrary("first.mtl");
        EXPECT_EQ(m.FindMaterial("green"), 2u);
        EXPECT_EQ(m.FindMaterial("red"), 1u);
        EXPECT_EQ(m.FindMaterial("blue"), 0u);
    }
    m.Destroy();
}

TEST(ModelLifecycle, DirectoryOfPathCutsAfterTheLastSlash) {
    struct Case {
        const char* path;
        const char* directory;
    } cases[] = {
        {"./data/dragon.obj", "./data/"},
        {"dragon.obj", ""},
        {"a\\b\\c.obj", ""},
        {"/abs/x.obj", "/abs/"},
        {"dir/", "dir/"},
        {"", ""},
        {"a/b\\c.obj", "a/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        // The result is a heap string that the caller frees; only '/' cuts, so "a/b\\c.obj" gives
        // "a/" and a path with no '/' gives "".
        char* directory = DirectoryOfPath(c.path);
        EXPECT_STREQ(directory, c.directory) << c.path;
        free(directory);
    }
}

TEST(ModelLifecycle, LoadOfAFileThatCannotBeOpenedLeavesTheConstructedModel) {
    TempDir dir;
    ObjModel m;
    // An unopenable file makes Load return -1 without touching any field.
    EXPECT_EQ(m.Load(dir.PathOf("missing.obj").c_str()), -1);
    expectEmpty(m);
    m.Destroy();
}

// Everything a model file can make the model allocate, and two libraries.
const char* RICH_MODEL =
    "# everything\n"
    "mtllib first.mtl\n"
    "mtllib second.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "vn 0 0 1\nvt 0 0\nvt 1 1\n"
    "vx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\n"
    "usemtl red\n"
    "g body\nf 1/1/1 2/2/2 3/1/1 4/2/2\n"
    "g tail\nf 1//1 2//1 3//1\n"
    "g body\nf 1 2 3\n"
    "usemtl nothing\n"
    "g\n";

TEST(ModelLifecycle, DestroyLeavesNothingAllocated) {
    if (!HeapBytesAreExact())
        GTEST_SKIP() << "needs GLIBC_TUNABLES=glibc.malloc.tcache_count=0 (set by ctest)";
    TempDir dir;
    dir.Write("first.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\n");
    dir.Write("second.mtl", "newmtl red\nNs 100\nnewmtl blue\nnewmtl\n");
    std::string path = dir.Write("rich.obj", RICH_MODEL);
    {
        ObjModel warmUp;  // the C library's own first-use allocations happen here
        ASSERT_EQ(warmUp.Load(path.c_str()), 0);
        warmUp.Destroy();
    }
    // Measured after the warm-up load, so the C library's one-time allocations do not count toward
    // the difference.
    size_t before = HeapBytesInUse();
    auto* m = new ObjModel;
    ASSERT_EQ(m->Load(path.c_str()), 0);
    EXPECT_STREQ(m->materialLibrary, "second.mtl");
    EXPECT_EQ(m->numMaterials, 4u);
    // Shows the measurement sees the load's allocations, so the later equality is not met
    // trivially.
    EXPECT_GT(HeapBytesInUse(), before);
    m->Destroy();
    delete m;
    // Destroy plus delete must return every byte the load took.
    EXPECT_EQ(HeapBytesInUse(), before);
}

}  // namespace
