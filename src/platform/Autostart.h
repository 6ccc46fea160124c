#pragma once
// Starting the pet with the session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/zuzu.desktop, default ~/.config/autostart),
// which every Linux desktop reads at login.

#include <filesystem>
#include <string>
#include <vector>

namespace zuzu::platform {

// The entry's path, from $XDG_CONFIG_HOME or $HOME; empty when neither is
// an absolute path.
std::filesystem::path AutostartEntryPath();

// Whether the entry starts the pet: it exists and is not switched off by
// Hidden=true (as desktops' own settings do).
bool AutostartEnabled(const std::filesystem::path& entry);

// Writes the entry (through a temporary file) to run the program with its
// arguments, or removes it. False, with error set, when that failed.
bool SetAutostart(const std::filesystem::path& entry, bool enabled,
                  const std::vector<std::string>& command, std::string& error);

// One argument of a desktop entry's Exec line: quoted when it holds a
// blank or a reserved character, "%" doubled.
std::string ExecArgument(const std::string& argument);

} // namespace zuzu::platform
