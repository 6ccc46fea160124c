// zuzu-newindex: lays out an empty file index (filesinfo.mdb) for a user who
// needs a fresh one, and for the build's home folder. An existing file is
// never overwritten.

#include "core/fileindex/FileIndex.h"

#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

int Usage() {
    std::cerr << "usage: zuzu-newindex [--if-missing] [FILE]\n"
                 "Creates an empty file index FILE (default: filesinfo.mdb in the working\n"
                 "folder). An existing FILE is left as it is: an error, or nothing to do\n"
                 "with --if-missing.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool ifMissing = false;
    std::filesystem::path file = zuzu::fileindex::TFileIndex::kDefaultFileName;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--if-missing") {
            ifMissing = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg.front() != '-' && !haveFile) {
            file = arg;
            haveFile = true;
        } else {
            return Usage();
        }
    }
    std::error_code ec;
    if (ifMissing &&
        std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
        return 0;
    }
    try {
        zuzu::fileindex::TFileIndex::CreateEmpty(file);
    } catch (const std::exception& e) {
        std::cerr << "zuzu-newindex: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
