#pragma once
// A tree of 100,000 small files in 2,000 folders (40 artists of 49 albums),
// songs by their names, made once per process in a fresh temporary folder
// and removed at the end. ZUZU_BENCH_TREE names a folder to reuse instead
// (made there on the first run), so a profile of the scan leaves the making
// of the tree out.

#include "core/fileindex/FileIndex.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zuzu::bench {

namespace fs = std::filesystem;

inline constexpr int kTopFolders = 40;
inline constexpr int kSubFolders = 49; // 40 + 40 * 49 = 2,000 folders
inline constexpr int kFiles = 100'000;

class GeneratedTree {
public:
    GeneratedTree() {
        if (const char* reuse = std::getenv("ZUZU_BENCH_TREE"); reuse != nullptr && *reuse) {
            root_ = reuse;
            keep_ = true;
            if (fs::exists(root_ / "tree" / "done")) {
                return;
            }
            fs::remove_all(root_ / "tree");
            fs::create_directories(root_);
        } else {
            std::string pattern = (fs::temp_directory_path() / "zuzu-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
            root_ = pattern;
        }
        std::vector<fs::path> folders;
        for (int t = 0; t < kTopFolders; ++t) {
            const fs::path top = root_ / "tree" / ("artist " + std::to_string(t));
            folders.push_back(top);
            for (int s = 0; s < kSubFolders; ++s) {
                folders.push_back(top / ("album " + std::to_string(s)));
            }
        }
        const char* ext[] = {".mp3", ".ogg", ".flac"};
        for (int i = 0; i < kFiles; ++i) {
            const fs::path& folder = folders[static_cast<std::size_t>(i) % folders.size()];
            fs::create_directories(folder);
            char name[64];
            std::snprintf(name, sizeof name, "track %06d%s", i, ext[i % 3]);
            std::ofstream(folder / name).flush();
        }
        // Marks a complete tree for reuse; a folder, so no song mask matches it.
        fs::create_directories(root_ / "tree" / "done");
    }
    ~GeneratedTree() {
        std::error_code ec;
        if (keep_) {
            for (const auto& e : fs::directory_iterator(root_, ec)) {
                if (e.path().filename() != "tree") {
                    fs::remove_all(e.path(), ec);
                }
            }
            return;
        }
        fs::remove_all(root_, ec);
    }
    GeneratedTree(const GeneratedTree&) = delete;
    GeneratedTree& operator=(const GeneratedTree&) = delete;

    fs::path TreeFolder() const { return root_ / "tree"; }
    // An empty index beside the tree, replacing one of the same name.
    fs::path FreshIndex(const std::string& name) const {
        const fs::path file = root_ / name;
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix, ec);
        }
        fileindex::TFileIndex::CreateEmpty(file);
        return file;
    }

private:
    fs::path root_;
    bool keep_ = false;
};

inline GeneratedTree& TheTree() {
    static GeneratedTree tree;
    return tree;
}

} // namespace zuzu::bench
