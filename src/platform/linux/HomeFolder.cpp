/*
 * Picks the folder the pet uses as its home and fills a new home from the installed data.
 * HomeInputsOfProcess gathers the inputs: the given folder (option, then ZUZU_HOME), the program's
 * folder from /proc/self/exe, the installed data folder beside it and the user's XDG data folder.
 * ChooseHomeFolder reads only those inputs and picks a given, portable or per-user home. When the
 * home needs seeding, it creates the folder and copies the data tree through a Seeder, which never
 * replaces a file already there. ReadPath and ProgramFilePath then resolve names against the home,
 * the data folder and the program's folder.
 */
#include "platform/HomeFolder.h"

#include "text/FileIo.h"
#include "text/Limits.h"
#include "text/PathResolve.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zuzu::platform {
namespace fs = std::filesystem;

namespace {

// Its presence decides whether the data folder is usable, whether a given home still needs seeding
// and whether the program folder can serve as a portable home.
constexpr const char* kStartupFile = "startup.xml";

// Set by CMake from the install layout, relative to the program's folder.
#ifndef ZUZU_DATA_FROM_BIN
#define ZUZU_DATA_FROM_BIN "../share/zuzu"
#endif
#ifndef ZUZU_LIB_FROM_BIN
#define ZUZU_LIB_FROM_BIN "../lib/zuzu"
#endif

bool Exists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow the last link, so a dangling link still counts as existing
    // and its name is never copied over.
    return fs::exists(fs::symlink_status(p, ec));
}

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The folder's real path when it exists, so "bin/../share/zuzu" and the home
// compare equal when they are one folder.
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    // When weakly_canonical fails, the lexically normalised path is returned, so ".." steps are
    // still folded but links are left unresolved.
    return ec ? p.lexically_normal() : c;
}

// Creates folder and its missing parents, each new one private to the user.
bool MakeFolders(const fs::path& folder, std::string& error) {
    std::error_code ec;
    if (IsFolder(folder)) {
        return true;
    }
    // Recursing on the parent first makes folders from the top down; the parent_path() != folder
    // test stops at the root, whose parent is itself.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolders(folder.parent_path(), error)) {
        return false;
    }
    // EEXIST is accepted because another process may make the folder between the check and mkdir;
    // the IsFolder test below catches a plain file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!IsFolder(folder)) {
        error = folder.string() + " is not a folder";
        return false;
    }
    return true;
}

// Copies source to target unless target exists, never replacing it: the
// bytes go to a temporary file beside target, which is then linked to the
// final name (link fails when the name is taken, even by a racing start).
bool CopyIfMissing(const fs::path& source, const fs::path& target, std::string& error) {
    const text::TReadResult read = text::ReadWholeFile(source, limits::kMaxXmlFileBytes);
    if (!read.Ok()) {
        error = "cannot read " + source.string() + ": " + text::Describe(read.status);
        return false;
    }
    // ReplaceFileAtomically writes this name through its own further temporary, so the file is
    // whole before link() gives it the final name.
    const fs::path temporary = text::TemporaryNameFor(target, ::getpid(), 0);
    const text::TWriteResult written = text::ReplaceFileAtomically(temporary, read.bytes);
    if (!written.Ok()) {
        error = "cannot write " + temporary.string() + ": " + std::strerror(written.error);
        return false;
    }
    const bool linked = ::link(temporary.c_str(), target.c_str()) == 0;
    // errno is saved before fs::remove, which may change it.
    const int linkError = errno;
    std::error_code ec;
    fs::remove(temporary, ec);
    // A target that already exists returns false with error left empty; Seeder treats that as a
    // skipped file, not a failure.
    if (!linked && linkError != EEXIST) {
        error = "cannot create " + target.string() + ": " + std::strerror(linkError);
        return false;
    }
    return linked;
}

// Walks the data tree depth first and copies it into the home. result.error keeps only the first
// failure, and copying goes on past later ones. seen counts entries over the whole walk, not per
// folder.
struct Seeder {
    SeedResult result;
    std::size_t seen = 0;

    void Fail(std::string message) {
        if (result.error.empty()) {
            result.error = std::move(message);
        }
    }

    void Folder(const fs::path& from, const fs::path& to, int depth) {
        if (depth > limits::kMaxSeedDepth) {
            Fail(from.string() + " is nested too deeply; not copied");
            return;
        }
        std::vector<fs::directory_entry> entries;
        // The listing is gathered in full before anything is created; VisitFolder also caps how
        // many entries one folder yields.
        text::VisitFolder(from, [&](const fs::directory_entry& e) { entries.push_back(e); });
        for (const fs::directory_entry& entry : entries) {
            // Once the cap is passed, each later entry at any depth exceeds it too, so every level
            // of the walk stops.
            if (++seen > limits::kMaxSeedFiles) {
                Fail(from.string() + " holds too many files; the rest is not copied");
                return;
            }
            std::error_code ec;
            // Links are not followed: a link in the data is neither a folder nor a regular file
            // here, so it is skipped.
            const fs::file_status st = entry.symlink_status(ec);
            const fs::path target = to / entry.path().filename();
            if (fs::is_directory(st)) {
                std::string error;
                if (MakeFolders(target, error)) {
                    Folder(entry.path(), target, depth + 1);
                } else {
                    Fail(std::move(error));
                }
            } else if (fs::is_regular_file(st) && !Exists(target)) {
                std::string error;
                if (CopyIfMissing(entry.path(), target, error)) {
                    ++result.copied;
                } else if (!error.empty()) {
                    Fail(std::move(error));
                }
            }
        }
    }
};

fs::path ProgramFolderOfProcess() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current folder is used; if that also fails, current_path
    // returns an empty path with ec set.
    return ec ? fs::current_path(ec) : exe.parent_path();
}

} // namespace

bool FolderWritable(const fs::path& folder) {
    // access() checks with the real user and group ids whether this process may write into the
    // folder.
    return ::access(folder.c_str(), W_OK) == 0;
}

HomeInputs HomeInputsOfProcess(std::optional<fs::path> option) {
    HomeInputs in;
    in.given = std::move(option);
    // The option wins over ZUZU_HOME, and an empty ZUZU_HOME counts as unset.
    if (!in.given) {
        const char* env = std::getenv("ZUZU_HOME");
        if (env != nullptr && env[0] != '\0') {
            in.given = fs::path(env);
        }
    }
    in.programFolder = ProgramFolderOfProcess();
    // For example, the program folder /opt/zuzu/bin with "../share/zuzu" gives
    // /opt/zuzu/share/zuzu once canonical.
    in.dataFolder = Canonical(in.programFolder / ZUZU_DATA_FROM_BIN);
    // The XDG rules ignore a relative value.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        in.userDataFolder = xdg;
    } else if (home != nullptr && home[0] == '/') {
        // With XDG_DATA_HOME unset or relative and HOME=/home/u, this is /home/u/.local/share, to
        // which ChooseHomeFolder appends "zuzu".
        in.userDataFolder = fs::path(home) / ".local" / "share";
    }
    in.writable = FolderWritable;
    return in;
}

HomeChoice ChooseHomeFolder(const HomeInputs& in) {
    HomeChoice choice;
    // An empty writable field falls back to FolderWritable, so hand-built inputs may leave it
    // unset.
    const auto writable = in.writable ? in.writable : FolderWritable;
    // The data folder counts only when it holds startup.xml; otherwise nothing is seeded and no
    // data folder is searched.
    const bool haveData =
        !in.dataFolder.empty() && IsFolder(in.dataFolder) && Exists(in.dataFolder / kStartupFile);
    bool seed = false;
    if (in.given) {
        std::error_code ec;
        choice.kind = HomeKind::Given;
        choice.home = fs::absolute(*in.given, ec).lexically_normal();
        // A folder given for a new pet is made and seeded only when there is
        // installed data to seed it with; in the build tree it stays as given.
        seed = haveData && !Exists(choice.home / kStartupFile);
    } else if (Exists(in.programFolder / kStartupFile) && writable(in.programFolder)) {
        choice.kind = HomeKind::Portable;
        choice.home = in.programFolder;
    } else if (!in.userDataFolder.empty()) {
        choice.kind = HomeKind::User;
        choice.home = in.userDataFolder / "zuzu";
        seed = true;
    } else {
        // No place of the user's own is known: the pet runs from its program
        // folder and whatever it cannot write there is reported as it fails.
        choice.kind = HomeKind::Portable;
        choice.home = in.programFolder;
        choice.error = "neither XDG_DATA_HOME nor HOME names a folder";
    }
    // The data folder is kept only when it differs from the home after resolving, so a home that
    // is the data folder itself is neither searched twice nor seeded into itself.
    if (haveData && Canonical(in.dataFolder) != Canonical(choice.home)) {
        choice.data = in.dataFolder;
    }
    if (seed) {
        // On failure MakeFolders has put its message in choice.error, and the choice returns
        // unseeded.
        if (!MakeFolders(choice.home, choice.error)) {
            return choice;
        }
        if (!choice.data.empty()) {
            SeedResult seeded = SeedHomeFolder(choice.data, choice.home);
            choice.seeded = seeded.copied;
            // An error already recorded, such as the missing-folder message, wins over the seeding
            // error.
            if (choice.error.empty()) {
                choice.error = std::move(seeded.error);
            }
        }
    }
    return choice;
}

SeedResult SeedHomeFolder(const fs::path& data, const fs::path& home) {
    Seeder seeder;
    seeder.Folder(data, home, 0);
    return seeder.result;
}

fs::path ReadPath(const fs::path& home, const fs::path& data, const std::string& written) {
    // An absolute path is resolved as it stands. A relative one is looked up in the home, then in
    // the data folder. When neither has it, the home's path is returned so a new file lands there.
    if (fs::path(written).is_absolute()) {
        return text::ResolvePath(written).path;
    }
    text::TResolvedPath inHome = text::ResolvePath(written, home);
    if (inHome.found || data.empty()) {
        return inHome.path;
    }
    text::TResolvedPath inData = text::ResolvePath(written, data);
    return inData.found ? inData.path : inHome.path;
}

fs::path ProgramFilePath(const fs::path& programFolder, const std::string& name) {
    const fs::path beside = programFolder / name;
    if (Exists(beside)) {
        return beside;
    }
    // A file beside the program wins; otherwise the installed library folder is tried, and when
    // that also lacks it the path beside the program is returned.
    const fs::path installed = Canonical(programFolder / ZUZU_LIB_FROM_BIN) / name;
    return Exists(installed) ? installed : beside;
}

} // namespace zuzu::platform
