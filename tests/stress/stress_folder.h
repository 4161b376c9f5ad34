// A private folder for the files a stress test generates; removes what was made in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace stress {

class Folder {
public:
    Folder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/stress.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~Folder() {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) remove(made->c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` in the folder, removed with the folder (a file, a FIFO, a link or
    // an empty folder that the caller makes there).
    std::string Adopt(const std::string& name) {
        made_.push_back(path_ + "/" + name);
        return made_.back();
    }
    // Writes `bytes` to `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string file = Adopt(name);
        FILE* out = fopen(file.c_str(), "wb");
        EXPECT_NE(out, nullptr) << file;
        if (!out) return file;
        EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        fclose(out);
        return file;
    }

private:
    std::string path_;
    std::vector<std::string> made_;
};

}  // namespace stress
