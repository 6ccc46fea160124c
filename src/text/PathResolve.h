#pragma once
// Paths written for another system: the Windows program stored "AGT\Peedy.agt"
// and knowledge specifications such as "aiml\*.aiml", and its file system
// ignored letter case. One rule reads them all here.

#include <filesystem>
#include <string_view>

namespace zuzu::text {

struct TResolveOptions {
    // Components that do not exist as written match a name that differs
    // only in letter case; off, only "\" is read as "/".
    bool anyCase = true;
    // The last component must be a folder (the others always must).
    bool folder = false;
};

struct TResolvedPath {
    // The components resolved as far as they matched, the rest as written.
    std::filesystem::path path;
    bool found = false;
};

// The existing file or folder that path names. The path as written is taken
// when it exists (a Linux name may hold a "\"). Otherwise "\" is read as "/"
// and each component that does not exist as written stands for the smallest
// name (byte order) in its folder equal to it without regard to case, among
// the folder's first limits::kMaxFolderEntries entries. A relative path is
// read against base (the working folder when base is empty) and the result
// starts with base. A path longer than limits::kMaxPathBytes or with more
// than limits::kMaxPathComponents components is not looked up.
TResolvedPath ResolvePath(std::string_view path, const std::filesystem::path& base = {},
                          TResolveOptions options = {});

} // namespace zuzu::text
