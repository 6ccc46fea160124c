#pragma once
// The Linux opener (zuzu_platform). Nothing goes through a shell, and no
// program is started merely because it lies on PATH: only web addresses,
// existing paths, desktop applications (by desktop-entry id or the program
// of their Exec line) and a fixed table of Windows command names.

#include "platform/Opener.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::platform {

// What Open would start: Argv when Result succeeds (Argv[0] an absolute path).
struct LaunchPlan {
    int Result = kOpenFileNotFound;
    std::vector<std::string> Argv;
};

// What the opener takes from a desktop entry's main group.
struct DesktopEntry {
    std::string File; // where it was read from; empty for parsed bytes
    std::string Name;
    std::string Exec;
    std::string TryExec;
    bool Terminal = false;
};

// The entry in a desktop file's bytes: nothing when it is no application,
// has no Exec, is hidden (deleted), or is NoDisplay and allowNoDisplay is
// false. TryExec is returned, not checked.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text, bool allowNoDisplay);

class DesktopOpener final : public Opener {
public:
    // Absolute path of an executable program, or empty.
    using ProgramFinder = std::function<std::string(std::string_view name)>;
    // Starts argv detached; false when it could not be started.
    using Spawner = std::function<bool(const std::vector<std::string>& argv)>;

    struct Options {
        // Folders of desktop entries, most important first; empty: the XDG ones.
        std::vector<std::string> ApplicationFolders;
        ProgramFinder FindProgram; // empty: search PATH
        Spawner Spawn;             // empty: SpawnDetached
        std::string HomeFolder;    // empty: $HOME
    };

    DesktopOpener();
    explicit DesktopOpener(Options options);

    int Open(OpenOrigin origin, std::string_view text) override;
    // The decision alone, starting nothing.
    LaunchPlan Plan(OpenOrigin origin, std::string_view text) const;

private:
    using Entry = DesktopEntry;
    // mayLaunch false: a launcher (desktop entry, runnable script or
    // AppImage) is refused rather than run.
    LaunchPlan PlanPath(const std::string& path, bool mayLaunch) const;
    LaunchPlan PlanDefault(const std::string& target) const;
    LaunchPlan PlanWindowsCommand(const std::string& name) const;
    LaunchPlan PlanApplication(const std::string& name) const;
    std::optional<Entry> ReadEntry(const std::string& file, bool allowNoDisplay) const;
    std::optional<std::vector<std::string>> EntryArgv(const Entry& e) const;
    std::string FindEntryById(const std::string& id) const;
    bool InApplicationFolder(const std::string& file) const;

    Options options_;
};

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications.
std::vector<std::string> XdgApplicationFolders();
// A program named alone is looked for in the absolute folders of PATH.
std::string FindProgramOnPath(std::string_view name);
// Double fork with a new session, so the program outlives us and leaves no
// zombie; standard input and output go to /dev/null. False when exec failed.
bool SpawnDetached(const std::vector<std::string>& argv);
// The arguments of a desktop entry's Exec value (quoting and escapes undone,
// field codes kept); nothing when the quoting is broken.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec);

} // namespace zuzu::platform
