#pragma once
// Where the pet keeps what it writes (config.ini, the variables file, the
// chat log, the file index, taught knowledge), chosen once at start in the
// same way by the desktop program and zuzu-console:
//
//   1. --home DIR or ZUZU_HOME, when given;
//   2. else the program's own folder, when it holds startup.xml and may be
//      written (the build tree and portable copies);
//   3. else $XDG_DATA_HOME/zuzu (default ~/.local/share/zuzu), created and
//      seeded from the installed data.
//
// Installed folders are never written: seeding copies a file only when the
// home lacks it, so a file the user changed or removed-and-replaced stays.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zuzu::platform {

enum class HomeKind {
    Given,    // --home or ZUZU_HOME
    Portable, // the program's own folder
    User,     // the user's data folder, seeded from the installed data
};

struct HomeInputs {
    std::optional<std::filesystem::path> given;
    std::filesystem::path programFolder;
    // The installed read-only data (<prefix>/share/zuzu); it may not exist.
    std::filesystem::path dataFolder;
    // $XDG_DATA_HOME, or $HOME/.local/share; empty when neither is known.
    std::filesystem::path userDataFolder;
    // Whether the process may create files in a folder; tests replace it
    // because root may write anywhere.
    std::function<bool(const std::filesystem::path&)> writable;
};

struct HomeChoice {
    std::filesystem::path home;
    // Read second for relative paths; empty when there is no installed data
    // or it is the home itself.
    std::filesystem::path data;
    HomeKind kind = HomeKind::Portable;
    // Files copied into the home at this start.
    std::size_t seeded = 0;
    // Why the home could not be made or seeded fully; the pet still starts.
    std::string error;
};

// The inputs of this process: ZUZU_HOME unless option is given, the folder
// of /proc/self/exe, the data folder beside it (../share/zuzu) and the
// user's data folder from the environment.
HomeInputs HomeInputsOfProcess(std::optional<std::filesystem::path> option);

// Applies the rule above. The user's home is created (mode 0700) and seeded
// from the installed data; a given home that has no startup.xml yet is made
// and seeded too when there is installed data, so `--home NEWDIR` starts a
// complete pet.
HomeChoice ChooseHomeFolder(const HomeInputs& inputs);

struct SeedResult {
    std::size_t copied = 0;
    std::string error; // the first failure; the other files are still tried
};

// Copies every regular file under data that home lacks, folders included,
// each through a temporary file that takes the final name only if that name
// is still free. Symbolic links in data are not followed. Bounded by
// limits::kMaxSeedFiles and limits::kMaxSeedDepth.
SeedResult SeedHomeFolder(const std::filesystem::path& data, const std::filesystem::path& home);

// A path from config.ini or startup.xml (with "\" or "/", any letter case).
// A relative one names the file in home when it is there, else the one in
// data (when given), else the home's spelling (for messages and writes).
std::filesystem::path ReadPath(const std::filesystem::path& home, const std::filesystem::path& data,
                               const std::string& written);

// Whether the process may create files in folder (access(2) W_OK).
bool FolderWritable(const std::filesystem::path& folder);

// The helpers that ship beside the program (the character library): the
// program's folder in the build tree and portable copies, <prefix>/lib/zuzu
// when installed. Returns the first that holds name, else the program's.
std::filesystem::path ProgramFilePath(const std::filesystem::path& programFolder,
                                      const std::string& name);

} // namespace zuzu::platform
