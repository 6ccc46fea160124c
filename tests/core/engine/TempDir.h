/*
 * Gives each test an empty folder of its own under the system temp directory, named by the process
 * id and a running counter, and removes it with all its contents when the object is destroyed;
 * Read, Write and Listing take names relative to it.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zuzu::testing {

class TempDir {
public:
    TempDir() {
        // Shared by every instance and atomic, so two folders made in one process never get the
        // same number.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zuzu-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Clears any folder left under the same name by an earlier process that had this id.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& name, const std::string& content) const {
        // The stream is a temporary, so it is closed and the content written before Write returns.
        std::ofstream(path_ / name, std::ios::binary) << content;
    }
    // Names of the files in the folder, sorted.
    std::string Listing() const {
        std::string out;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const auto& n : names) {
            // Files b and a give "a;b;", with a separator after the last name too.
            out += n + ";";
        }
        return out;
    }

private:
    std::filesystem::path path_;
};

} // namespace zuzu::testing
