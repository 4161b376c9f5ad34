// Whole-file reads: regular files are read whole and within their bound; anything else is
// refused at once, without waiting on it (checked in a child process with a watchdog).
#include "file/regular_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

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
    const std::vector<std::string> paths = {fifo, "/dev/zero", "/dev/null", dir_,
                                            dir_ + "/missing"};
    // in a child, since an open that waits (a FIFO without a writer) uses no CPU and would
    // hang the test: the watchdog ends it. The child reports a line per path: the result and
    // the number of bytes it was given.
    test_support::ChildRun run = test_support::runInChild(
        [&paths](int reportFd) {
            for (const std::string& path : paths) {
                std::vector<uint8_t> bytes;
                FileRead result = readRegularFile(path.c_str(), 1 << 20, &bytes);
                std::string line = std::to_string(static_cast<int>(result)) + " " +
                                   std::to_string(bytes.size()) + "\n";
                if (::write(reportFd, line.data(), line.size()) != ssize_t(line.size())) return 1;
            }
            return 0;
        },
        30);
    std::istringstream report(run.report);
    for (const std::string& path : paths) {
        int result = 0;
        size_t size = 0;
        if (!(report >> result >> size)) {
            ADD_FAILURE() << path << ": no end";
            break;
        }
        EXPECT_EQ(static_cast<FileRead>(result), FileRead::CannotOpen) << path;
        EXPECT_EQ(size, 0u) << path;
    }
    EXPECT_FALSE(run.killedByWatchdog);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
}

}  // namespace
