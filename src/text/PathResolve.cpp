/*
 * Finds the file or folder a written path names. It tries the path as written first, then walks it
 * component by component from base or the root, reading backslashes as separators. When
 * options.anyCase is set, a missing component is looked up in its folder without regard to case.
 * After the first component that cannot be found, the rest are appended unchanged and the result
 * reports failure.
 */
#include "text/PathResolve.h"

#include "text/FileIo.h"
#include "text/Limits.h"
#include "text/NoCase.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zuzu::text {
namespace fs = std::filesystem;
namespace {

bool Fits(const fs::path& p, bool folder) {
    std::error_code ec;
    // Errors count as not fitting; folder demands a directory, otherwise any existing entry will
    // do.
    return folder ? fs::is_directory(p, ec) : fs::exists(p, ec);
}

// The smallest name in folder that equals part without regard to case.
std::optional<std::string> FindNoCase(const fs::path& folder, const std::string& part,
                                      bool wantFolder) {
    std::optional<std::string> found;
    VisitFolder(folder, [&](const fs::directory_entry& entry) {
        std::string name = entry.path().filename().string();
        std::error_code ec;
        // Keeping the byte-wise smallest match gives the same choice whatever order the folder
        // lists its entries in, for example "Data" over "data".
        if (EqualsNoCase(name, part) && (!found || name < *found) &&
            (!wantFolder || entry.is_directory(ec))) {
            found = std::move(name);
        }
    });
    return found;
}

} // namespace

TResolvedPath ResolvePath(std::string_view written, const fs::path& base, TResolveOptions options) {
    const fs::path asWritten(written);
    const fs::path full = base.empty() || asWritten.is_absolute() ? asWritten : base / asWritten;
    if (written.empty() || written.size() > limits::kMaxPathBytes) {
        return {full, false};
    }
    if (Fits(full, options.folder)) {
        return {full, true};
    }
    std::string slashed(written);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path given(slashed);
    std::vector<fs::path> parts;
    for (const fs::path& part : given.relative_path()) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    if (parts.size() > static_cast<std::size_t>(limits::kMaxPathComponents)) {
        return {base.empty() || given.is_absolute() ? given : base / given, false};
    }
    fs::path at = given.is_absolute() ? given.root_path() : base;
    bool found = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const fs::path& part = parts[i];
        // Every component but the last must be a folder.
        const bool wantFolder = options.folder || i + 1 < parts.size();
        // "." and ".." are kept as written and never searched for.
        if (!found || part == "." || part == ".." || Fits(at / part, wantFolder)) {
            at /= part;
            continue;
        }
        std::optional<std::string> name;
        if (options.anyCase) {
            name = FindNoCase(at, part.string(), wantFolder);
        }
        found = name.has_value();
        at /= found ? fs::path(*name) : part;
    }
    return {at, found && Fits(at, options.folder)};
}

} // namespace zuzu::text
