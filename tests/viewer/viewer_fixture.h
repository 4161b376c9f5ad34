// A fresh fake platform, empty viewer state and a working directory of its own with small
// models and normal maps in data/, for every viewer test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fake_platform.h"
#include "viewer_state.h"

// A square of 4 positions drawn as one four-cornered face: 2 triangles.
static const char kSquareModel[] =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\n"
    "f 1/1/1 2/2/2 3/3/3 4/4/4\n";

// A pentagon of 5 positions, one five-cornered face: 3 triangles.
static const char kPentagonModel[] =
    "v 0 1 0\nv -1 0.3 0\nv -0.6 -1 0\nv 0.6 -1 0\nv 1 0.3 0\n"
    "vt 0 0\n"
    "vx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\n"
    "vx 0 0 1 1 0 0 0 1 0\nvx 0 0 1 1 0 0 0 1 0\n"
    "f 1/1/1 2/1/2 3/1/3 4/1/4 5/1/5\n";

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        clearViewerState();
        char pattern[] = "/tmp/viewer_tests.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directory(directory_ / "data");
        std::filesystem::current_path(directory_);
        writeFile("data/dragon.obj", kSquareModel);
        writeFile("data/dragon.bmp", "BM");
        writeFile("data/bunny.obj", kPentagonModel);
        writeFile("data/bunny.bmp", "BM");
    }

    void TearDown() override {
        ReleaseResources();
        clearViewerState();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
        fake::reset();
    }

    static void clearViewerState() {
        g_window = NULL;
        g_d3d = NULL;
        g_device = NULL;
        g_normalMap = NULL;
        g_effect = NULL;
        g_font = NULL;
        g_renderMode = 0;
        g_model = NULL;
    }

    static void writeFile(const char* path, const char* text) {
        FILE* file = fopen(path, "wb");
        ASSERT_NE(file, nullptr) << path;
        fputs(text, file);
        fclose(file);
    }

    // The viewer as WinMain leaves it before the loop; the log starts empty afterwards.
    void startViewer() {
        g_window = fake::windowHandle();
        InitGraphics();
        fake::record.events.clear();
        fake::record.messageBoxes.clear();
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_;
};
