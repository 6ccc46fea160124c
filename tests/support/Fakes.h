#pragma once
// One fake per interface the core reaches out through, for every test that
// needs one.

#include "core/fileindex/FileIndex.h"
#include "platform/Opener.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::testing {

// Opens only what it is told may open and records every attempt, in order.
// A text opens when its origin opens everything (AllCommands, AllFiles) or
// when it is listed: Commands in GBK as the engine gives them, Files in
// UTF-8 as the index keeps them.
class ScriptedOpener final : public platform::Opener {
public:
    struct Call {
        platform::OpenOrigin Origin;
        std::string Text; // as given
    };
    int Open(platform::OpenOrigin origin, std::string_view text) override;

    // Each attempt as "cmd:TEXT" (the GBK text shown in UTF-8) or "path:PATH".
    std::vector<std::string> Attempts() const;

    bool AllCommands = false;
    bool AllFiles = false;
    std::set<std::string> Commands;
    std::set<std::string> Files;
    std::vector<Call> Calls;
    // Sees each attempt first (a test's own event log).
    std::function<void(const Call&)> OnOpen;
};

// An index of the names it is given (UTF-8 name -> UTF-8 path) that records
// each lookup in UTF-8; looking up ThrowOn fails as a broken index does.
class MapFinder final : public fileindex::IFileFinder {
public:
    MapFinder() = default;
    explicit MapFinder(std::map<std::string, std::string> files) : Files(std::move(files)) {}
    std::string FindFileByName(std::string_view gbkName) override;

    std::map<std::string, std::string> Files;
    std::vector<std::string> Lookups;
    std::optional<std::string> ThrowOn;
};

} // namespace zuzu::testing
