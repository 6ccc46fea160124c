#pragma once
// Reads AIML knowledge files into the pattern matcher: every category of
// every aiml body becomes a path (pattern, that, topic) and its template
// source, kept as written for the template processor. Malformed categories
// are rejected one by one; nothing in a file raises an error.

#include "core/aiml/XmlParser.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::aiml {

struct TBotContext;

class TAIMLLoader {
public:
    explicit TAIMLLoader(const TBotContext& bot);
    TAIMLLoader(const TAIMLLoader&) = delete;
    TAIMLLoader& operator=(const TAIMLLoader&) = delete;

    // Loads every file the file pattern names (GBK, as written in
    // startup.xml or a learn element). "*" and "?" may stand in the name
    // part; "\" reads as "/"; a relative pattern resolves against the
    // engine's folder, case-insensitively where the exact case is missing.
    // Only ordinary files that are not hidden are read, in name order.
    // Logs under "aimlloader"; never throws for anything a file holds.
    void LoadFiles(const std::string& fileSpec);

    // The files a specification names, as LoadFiles would read them.
    std::vector<std::filesystem::path> ListFiles(const std::string& fileSpec) const;

    // The steps of a load, on the parser of the load in progress. Each
    // returns success or failure.
    bool ReadAiml();
    bool ReadCategory();
    bool ReadPattern();
    bool ReadThat();
    bool ReadTemplate();

    // Scratch fields of the category being read.
    std::string PatternText;
    std::string ThatText;
    std::string TopicName;
    std::string TemplateText;

private:
    void LoadFile(const std::filesystem::path& file, const std::string& displayName);
    void Log(std::string_view message);
    // Logs a category that was not added, with its file and line.
    void Reject(std::size_t categoryStart, std::string_view why);
    // The line (from 1) of a position in the document being loaded; counted
    // on from the last position asked, so a file costs one pass however
    // many categories it rejects.
    std::size_t LineOf(std::size_t position);

    const TBotContext& bot_;
    std::unique_ptr<TXmlParser> Parser;
    std::string file_; // as shown in the log (GBK)
    std::size_t lineCursor_ = 0;
    std::size_t lineAtCursor_ = 1;
    bool sawPattern_ = false;
    bool sawTemplate_ = false;
};

} // namespace zuzu::aiml
