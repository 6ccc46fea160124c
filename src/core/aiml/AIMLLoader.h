#pragma once
// Reads AIML knowledge files into the pattern matcher: every category of
// every aiml body becomes a path (pattern, that, topic) and its template
// source, kept as written for the template processor. Malformed categories
// are rejected one by one; nothing in a file raises an error.

#include "core/aiml/XmlParser.h"
#include "core/engine/PatternMatcher.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::aiml {

struct TBotContext;

// Room for the text of one knowledge file at a time. A start-up lends one to
// the loader of each of its learn elements, so its pages are taken once for
// all of them rather than once for each file.
struct TFileText {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;

    // Room for size bytes, the old text given up first; throws
    // std::bad_alloc, leaving no room.
    void Take(std::size_t size) {
        bytes.reset();
        capacity = 0;
        bytes = std::make_unique_for_overwrite<char[]>(size);
        capacity = size;
    }
};

class TAIMLLoader {
public:
    explicit TAIMLLoader(const TBotContext& bot);
    // Reads the files into the given room, which outlives the loader.
    TAIMLLoader(const TBotContext& bot, TFileText& shared);
    ~TAIMLLoader();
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

    // Each file (or pattern) the loads so far could not use at all, with
    // why: "aiml/a.aiml (holds no <aiml> element)" (GBK), for the one notice
    // the user gets. A file named alone that does not exist is only logged:
    // it may be optional.
    const std::vector<std::string>& Unusable() const { return unusable_; }

    // A load of at least this many bytes of files reads and parses them on a
    // second thread while this one enters the categories into the matcher,
    // in the same order and with the same log; smaller loads (and machines
    // with one core) do everything on the calling thread.
    void SetBackgroundReadFrom(std::uintmax_t bytes) { backgroundFrom_ = bytes; }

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
    std::string TemplateText; // in a background load, only a converted one

private:
    // Logs "Warning: <shown> <what>" and notes the file as unusable, on the
    // calling thread even while a background thread reads.
    void RefuseFile(const std::string& shown, const std::string& what, const std::string& why);
    struct Batch;
    class Pipe;

    void LoadFile(const std::filesystem::path& file, const std::string& displayName);
    // Reads the whole file into the file text, whose memory is reused from
    // file to file; false with why (as the log shows it) when it cannot be used.
    bool ReadKnowledgeFile(const std::filesystem::path& file, std::string& why);
    // Room for the largest of the files to be read, taken before reading.
    void ReserveFileText(std::uintmax_t largest);
    void ReleaseFileText();
    void LoadListed(const std::vector<std::filesystem::path>& files,
                    const std::string& folderShown);
    void LoadInBackground(const std::vector<std::filesystem::path>& files,
                          const std::string& folderShown);
    // What reading a file changes outside the loader: log lines, categories
    // and the running count. Applied at once, or, while a background thread
    // reads, queued in order for the calling thread.
    void Log(std::string_view message);
    void AddCategory();
    void CategoryRead();
    void Queue(unsigned char kind, std::string_view text);
    void Flush();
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
    std::string path_; // scratch for the path of the category being added
    TFileText ownText_;
    TFileText* text_ = &ownText_; // the file being parsed (the parser holds a view)
    std::size_t fileSize_ = 0;

    std::uintmax_t backgroundFrom_ = 4u * 1024u * 1024u;
    std::vector<std::string> unusable_;
    Pipe* pipe_ = nullptr;                              // set while a background thread reads
    engine::TPatternMatcher::TBulkAdd* bulk_ = nullptr; // the same
    bool addQueued_ = false; // the category being read was queued for adding
    // The template of the category being read: TemplateText, or its bytes
    // in the document.
    std::string_view templateSource_;
    std::unique_ptr<Batch> batch_; // what that thread has read and not yet handed over
};

} // namespace zuzu::aiml
