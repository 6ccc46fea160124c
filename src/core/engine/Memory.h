#pragma once
// The bot's memory: its variables ("name[index]=value" lines, kept across
// runs in BotId.variables) and its fixed properties ("name=value").
// Used from the user-interface thread only; it has no lock.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::engine {

class TLog;

class TMemory {
public:
    // The variables file lives in folder (empty: the working folder). The log
    // must outlive the memory, which logs while it saves on destruction.
    explicit TMemory(TLog& log, std::filesystem::path folder = {});
    // Saves the variables.
    virtual ~TMemory();
    TMemory(const TMemory&) = delete;
    TMemory& operator=(const TMemory&) = delete;

    virtual void SetVar(std::string_view name, std::string_view value);
    virtual void SetVarAt(std::string_view name, int index, std::string_view value);
    virtual std::string GetVar(std::string_view name) const;
    virtual std::string GetVarAt(std::string_view name, int index) const;

    void SetBotProperty(std::string_view name, std::string_view value);
    std::string GetBotProperty(std::string_view name) const;

    // Empties the variables; properties and BotId stay.
    void ClearVars();

    // Replaces BotId.variables through a temporary file and a rename, so the
    // old file stays whole if anything fails. Failures are only logged.
    // Without a BotId (no bot loaded) nothing is written.
    void SaveVars();

    // Reads BotId.variables if it exists (and BotId is not empty). A file that cannot be read (or
    // is beyond the size limit) is logged, leaves the variables empty and is protected: SaveVars
    // will not write over it in this run.
    void LoadVars();

    std::string BotId;

    const std::vector<std::string>& Variables() const { return variables_; }
    const std::vector<std::string>& BotProperties() const { return properties_; }
    std::filesystem::path VariablesFile() const;

private:
    TLog& log_;
    std::filesystem::path folder_;
    std::vector<std::string> variables_;
    std::vector<std::string> properties_;
    bool fileProtected_ = false;
    bool readOnlyReported_ = false;
};

} // namespace zuzu::engine
