#pragma once

#include <filesystem>
#include <string>

namespace Test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes, by the process that made it: a forked
// child that ends with exit() (a death test's) runs the destructors of its
// parent's objects too, and must not take the parent's folders.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "plomer2-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    int owner_ = 0;
};

// Whole-file helpers for fixtures.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

} // namespace Test
