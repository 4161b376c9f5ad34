// The material library reader: records, defaults, the name rule, colours, power scaling.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "model/obj_model.h"
#include "model_test_util.h"

namespace {

std::string colour(const D3DCOLORVALUE& c) {
    char text[128];
    snprintf(text, sizeof text, "%g,%g,%g,%g", c.r, c.g, c.b, c.a);
    return text;
}

std::string escaped(const char* name) {
    if (!name) return "(none)";
    std::string out;
    for (const char* p = name; *p; ++p) out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return out;
}

// "name d.. a.. s.. e.. pN" per record, records separated by " | ".
std::string Materials(const ObjModel& m) {
    std::string out;
    for (uint32_t i = 0; i < m.numMaterials; ++i) {
        const D3DMATERIAL9& x = m.materials[i].material;
        char power[32];
        snprintf(power, sizeof power, "%g", x.Power);
        if (i) out += " | ";
        out += escaped(m.materials[i].name) + " d" + colour(x.Diffuse) + " a" + colour(x.Ambient) +
               " s" + colour(x.Specular) + " e" + colour(x.Emissive) + " p" + power;
    }
    return out;
}

const std::string DEFAULT_VALUES = "d0.8,0.8,0.8,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65";

class MaterialLibraryTest : public ModelFileTest {
protected:
    // Loads a model file that names `library` as lib.mtl.
    void LoadLibrary(const std::string& library) {
        dir.Write("lib.mtl", library);
        ASSERT_EQ(LoadText("mtllib lib.mtl\n"), 0);
    }
};

TEST_F(MaterialLibraryTest, RecordsAsTheLibraryGivesThem) {
    struct Case {
        std::string library;
        std::string records;
    } cases[] = {
        // no names: one record, and colour lines change it
        {"", "default " + DEFAULT_VALUES},
        {"# nothing\n", "default " + DEFAULT_VALUES},
        {"Kd 1 0 0\n", "default d1,0,0,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        // the name rule
        {"newmtl red\n", "default " + DEFAULT_VALUES + " | red " + DEFAULT_VALUES},
        {"newmtl red shiny\n", "default " + DEFAULT_VALUES + " | shiny " + DEFAULT_VALUES},
        {"newmtl a b c\n", "default " + DEFAULT_VALUES + " | b " + DEFAULT_VALUES},
        {"newmtl\n", "default " + DEFAULT_VALUES + " | \\n " + DEFAULT_VALUES},
        {"newmtl   \n", "default " + DEFAULT_VALUES + " |    \\n " + DEFAULT_VALUES},
        {"newmtl", "default " + DEFAULT_VALUES + " | newmtl " + DEFAULT_VALUES},
        {"nx y\n", "default " + DEFAULT_VALUES + " | y " + DEFAULT_VALUES},
        // colours: up to the first number that cannot be read
        {"newmtl a\nKd 1 0\nKs 1 1 1\n",
         "default " + DEFAULT_VALUES + " | a d1,0,0.8,1 a0.2,0.2,0.2,1 s1,1,1,1 e0,0,0,0 p65"},
        {"newmtl a\nKd 0.5 0.5 0.5 0.5\n",
         "default " + DEFAULT_VALUES + " | a d0.5,0.5,0.5,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        {"newmtl a\nKa 0.1 0.2 0.3\nKs 0.4 0.5 0.6\n",
         "default " + DEFAULT_VALUES +
             " | a d0.8,0.8,0.8,1 a0.1,0.2,0.3,1 s0.4,0.5,0.6,1 e0,0,0,0 p65"},
        {"newmtl a\nKd 1 1 1 # red\n",
         "default " + DEFAULT_VALUES + " | a d1,1,1,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        // other keywords change nothing; K and N words act by their first characters
        {"newmtl a\nKe 1 1 1\nd 0.5\nK 1 1 1\nillum 2\nmap_Kd x.bmp\n",
         "default " + DEFAULT_VALUES + " | a " + DEFAULT_VALUES},
        {"newmtl a\nKdx 0.5 0.5 0.5\n",
         "default " + DEFAULT_VALUES + " | a d0.5,0.5,0.5,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        // power: scaled by 0.001 and 128
        {"newmtl a\nNs 1000\n",
         "default " + DEFAULT_VALUES + " | a d0.8,0.8,0.8,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p128"},
        {"newmtl a\nNs 500\n",
         "default " + DEFAULT_VALUES + " | a d0.8,0.8,0.8,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p64"},
        {"newmtl a\nNs 10 # shiny\nKd 1 1 1\n",
         "default " + DEFAULT_VALUES + " | a d1,1,1,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p1.28"},
        // a name the counting pass did not count (after the numbers of a K line) is
        // dropped, with the values after it
        {"newmtl a\nKd 1 1 1 newmtl b\nKs 1 1 1\n",
         "default " + DEFAULT_VALUES + " | a d1,1,1,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        // a K line longer than 127 characters: what lies beyond is read as words, by
        // both passes
        {"newmtl a\nKd 1 1 1" + std::string(130, ' ') + "newmtl b\n",
         "default " + DEFAULT_VALUES + " | a d1,1,1,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65 | b " +
             DEFAULT_VALUES},
        // numbers are decimal: the word at which a colour's numbers stop ("newmtl", "nan",
        // the "x" after the 0 of "0x1") is read next as a keyword
        {"Kd 1\nnewmtl a\n",
         "default d1,0.8,0.8,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65 | a " + DEFAULT_VALUES},
        {"newmtl a\nKd 1\nnewmtl x\nKd 0 0 1\n",
         "default " + DEFAULT_VALUES + " | a d1,0.8,0.8,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65" +
             " | x d0,0,1,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        {"newmtl a\nKs inf 1 1\nKa 0x1 1 1\n",
         "default " + DEFAULT_VALUES + " | a d0.8,0.8,0.8,1 a0,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65"},
        // read as a keyword, "nan" names a material the counting pass did not count: the
        // values after it are dropped
        {"newmtl a\nKd nan 1 1\nKs 1 1 1\n",
         "default " + DEFAULT_VALUES + " | a " + DEFAULT_VALUES},
        // an exponent without digits ends the number before it
        {"newmtl a\nKd 1e 0 0\nKs 2E+ 1 1\n",
         "default " + DEFAULT_VALUES + " | a d1,0.8,0.8,1 a0.2,0.2,0.2,1 s2,0,0,1 e0,0,0,0 p65"},
        // CR LF reads as one line end
        {"newmtl red\r\nKd 1 0 0\r\nnewmtl\r\n",
         "default " + DEFAULT_VALUES +
             " | red d1,0,0,1 a0.2,0.2,0.2,1 s0,0,0,1 e0,0,0,0 p65 | \\n " + DEFAULT_VALUES},
    };
    for (const Case& c : cases) {
        model.Destroy();
        LoadLibrary(c.library);
        EXPECT_EQ(Materials(model), c.records) << "library:\n" << c.library;
    }
}

TEST_F(MaterialLibraryTest, PowerIsScaledInSinglePrecision) {
    struct Case {
        const char* library;
        float power;
    } cases[] = {
        {"newmtl a\nNs 1000\n", 128.0f},
        {"newmtl a\nNs 100\n", static_cast<float>(static_cast<float>(100 * 0.001) * 128.0)},
        {"newmtl a\nNs 100\nNi 1.5\n", static_cast<float>(static_cast<float>(1.5 * 0.001) * 128.0)},
        {"newmtl a\nNs\n", static_cast<float>(static_cast<float>(65.0 * 0.001) * 128.0)},
        {"newmtl a\nKd 1 1 1\n", 65.0f},
        {"newmtl a\nNs 2000\n", 256.0f},
    };
    for (const Case& c : cases) {
        model.Destroy();
        LoadLibrary(c.library);
        ASSERT_EQ(model.numMaterials, 2u);
        EXPECT_EQ(model.materials[1].material.Power, c.power) << c.library;
    }
    EXPECT_FLOAT_EQ(12.8f, static_cast<float>(static_cast<float>(100 * 0.001) * 128.0));
    EXPECT_FLOAT_EQ(0.192f, static_cast<float>(static_cast<float>(1.5 * 0.001) * 128.0));
    EXPECT_FLOAT_EQ(8.32f, static_cast<float>(static_cast<float>(65.0 * 0.001) * 128.0));
}

TEST_F(MaterialLibraryTest, LookupsFindTheLowerOfTwoNamesAndNeverShadowDefault) {
    LoadLibrary("newmtl red\nnewmtl default\nnewmtl red\n");
    EXPECT_EQ(model.numMaterials, 4u);
    EXPECT_EQ(model.FindMaterial("red"), 1u);
    EXPECT_EQ(model.FindMaterial("default"), 0u);
}

TEST_F(MaterialLibraryTest, ASecondLibraryLineReplacesTheFirstLibrary) {
    dir.Write("one.mtl", "newmtl a\nnewmtl b\nnewmtl c\n");
    dir.Write("two.mtl", "newmtl z\n");
    ASSERT_EQ(LoadText("mtllib one.mtl\nmtllib two.mtl\n"), 0);
    EXPECT_STREQ(model.materialLibrary, "two.mtl");
    EXPECT_EQ(Materials(model), "default " + DEFAULT_VALUES + " | z " + DEFAULT_VALUES);
}

TEST_F(MaterialLibraryTest, TheLibraryNameFollowsTheNameRule) {
    dir.Write("b.mtl", "newmtl from_b\n");
    ASSERT_EQ(LoadText("mtllib a.mtl b.mtl\n"), 0);
    EXPECT_STREQ(model.materialLibrary, "b.mtl");
    ASSERT_EQ(model.numMaterials, 2u);
    EXPECT_STREQ(model.materials[1].name, "from_b");
}

TEST(MaterialLibraryPath, BackslashesAreNoSeparatorsSoTheLibraryIsInTheWorkingDirectory) {
    TempDir dir;
    dir.Write("lib.mtl", "newmtl here\n");
    dir.Write("sub\\model.obj", "mtllib lib.mtl\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.PathOf("").c_str()), 0);
    ObjModel model;
    int32_t result = model.Load("sub\\model.obj");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(model.numMaterials, 2u);
    EXPECT_STREQ(model.materials[1].name, "here");
    model.Destroy();
}

}  // namespace
