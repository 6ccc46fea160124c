#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends (even where the test took its permissions away),
// and the whole-file reads and writes tests do in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace zuzu::testing {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with the bytes, creating the folders on the way.
void WriteFile(const std::filesystem::path& path, std::string_view content);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    std::string Read(std::string_view name) const { return ReadFile(path_ / name); }
    void Write(std::string_view name, std::string_view content) const {
        WriteFile(path_ / name, content);
    }
    // Names of the entries directly inside, sorted, each followed by ';'.
    std::string Listing() const;

private:
    std::filesystem::path path_;
};

} // namespace zuzu::testing
