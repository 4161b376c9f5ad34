// Whole-file reads: regular files are read whole and within their bound; anything else is
// refused at once, without waiting on it.
#include "file/regular_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using platform::FileRead;
using platform::readRegularFile;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/regular_file_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    }

    std::string dir_;
};

TEST_F(RegularFileTest, ReadsWholeFilesUpToTheirBound) {
    struct Case {
        std::string content;
        size_t bound;
        FileRead expected;
    };
    const Case cases[] = {
        {"", 16, FileRead::Done},
        {"abc", 3, FileRead::Done},
        {"abcd", 3, FileRead::TooLarge},
        {std::string(200000, 'x'), 200000, FileRead::Done},
        {std::string(200001, 'x'), 200000, FileRead::TooLarge},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string path = write("f", c.content);
        EXPECT_EQ(readRegularFile(path.c_str(), c.bound, &bytes), c.expected)
            << c.content.size() << " bytes, bound " << c.bound;
        if (c.expected == FileRead::Done) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
        }
    }
}

TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileWithoutWaiting) {
    std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {fifo, "/dev/zero", "/dev/null", dir_, dir_ + "/missing"};
    for (const std::string& path : paths) {
        std::vector<uint8_t> bytes;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(readRegularFile(path.c_str(), 1 << 20, &bytes), FileRead::CannotOpen) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << path;
        EXPECT_TRUE(bytes.empty()) << path;
    }
}

}  // namespace
