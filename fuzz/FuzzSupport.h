#pragma once
// What the targets share: the private folder of a target that reads files
// (made under TMPDIR for the process, removed with all it holds when the run
// ends) and the fixture kept from one input to the next.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zuzu::fuzz {

class TFuzzFolder {
public:
    explicit TFuzzFolder(std::string_view target)
        : path_(std::filesystem::temp_directory_path() /
                ("zuzu-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TFuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TFuzzFolder(const TFuzzFolder&) = delete;
    TFuzzFolder& operator=(const TFuzzFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Replaces the file `name` in the folder with the fuzzer's bytes.
    std::filesystem::path Write(std::string_view name, const std::uint8_t* data,
                                std::size_t size) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return file;
    }

private:
    std::filesystem::path path_;
};

// The one fixture of a target: made at the first input, kept for the run.
template <typename T>
T& Shared() {
    static T fixture;
    return fixture;
}

} // namespace zuzu::fuzz
