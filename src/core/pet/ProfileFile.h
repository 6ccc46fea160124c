#pragma once
// Profile files ("[section]" and "key=value" lines) as config.ini and
// agt.ini use them. Section and key names match without regard to case; text
// is GBK bytes and passes through untouched. Keys, sections, comments and
// their order survive every write.
//
// TProfileFile is a handle on a file that keeps no copy of it: each read
// reads the file and each write replaces it at once, so several handles (and
// threads) see each other's writes. All of them go through one process-wide
// lock, which an increment holds across its read and write.

#include "text/Error.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuzu::pet {

// A file could not be read for an update or could not be written. The
// message names the file (in the file system's encoding, UTF-8).
class TProfileError : public TError {
public:
    using TError::TError;
};

// The file exists and the user made it read-only (its owner's write
// permission is off): it is kept as it is. Callers that save often report
// it once.
class TProfileReadOnly : public TProfileError {
public:
    using TProfileError::TProfileError;
};

// An integer as a profile value holds it: optional blanks, an optional sign,
// decimal digits or "0x" and hexadecimal digits, nothing after. Decimal must
// fit a signed 32-bit number; hexadecimal may use all 32 bits (0xFFFFFFFF is
// -1). Anything else is no number.
std::optional<std::int32_t> ParseProfileInt(std::string_view text);

// The parsed text of a profile file, held in memory.
class TProfileText {
public:
    TProfileText() = default;
    explicit TProfileText(std::string_view content);

    // The value of the first such key in the first such section, trimmed,
    // one pair of enclosing quotes removed; nullopt if there is none.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;
    bool SectionExists(std::string_view section) const;
    // Key lines of the first such section.
    std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

    // Sets the value, keeping the existing spelling of the key; a new key
    // goes after the section's last entry, a new section at the end. Line
    // breaks in the value become spaces, as one line cannot hold them.
    // Throws std::invalid_argument for a name that cannot stand in the file.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;

private:
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t headerLine) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\n";
    bool finalEol_ = true;
};

// One value of a multi-key write.
struct TProfileValue {
    std::string_view section;
    std::string_view key;
    std::string value;
};

class TProfileFile {
public:
    // "\" in the path is read as "/".
    explicit TProfileFile(std::string path);

    const std::string& FileName() const { return path_; }

    // A missing or unreadable file reads as empty: every reader gets its default.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;
    // The whole file, read once (for files read many times in a row, as agt.ini).
    TProfileText Snapshot() const;

    // Each write replaces the file through a temporary file in the same
    // folder and a rename; the first write creates it. Throws TProfileError.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Several values of one section in one replacement, in the given order.
    void WriteIntegers(std::string_view section,
                       const std::vector<std::pair<std::string_view, std::int32_t>>& values);
    // Values of any sections in one replacement of the file, written in the
    // given order: a crash leaves all of them or none. Throws TProfileError,
    // and std::invalid_argument for a name that cannot stand in the file
    // (then nothing is written).
    void WriteValues(const std::vector<TProfileValue>& values);

    // A key whose value an update adds to: the value read (def if missing or
    // malformed) plus delta, saturating at the 32-bit bounds.
    struct TAddition {
        std::string_view key;
        std::int32_t def = 0;
        std::int32_t delta = 0;
    };
    // One addition, then WriteIntegers, to the same section in one
    // replacement under the lock. A delta of 0 leaves the key as it is.
    void WriteIntegersAndAdd(std::string_view section,
                             const std::vector<std::pair<std::string_view, std::int32_t>>& values,
                             const TAddition& addition);
    // Reads the value (def if missing or malformed), adds delta, writes it
    // back and returns it, all under the lock. The sum saturates at the
    // 32-bit bounds, so it never turns into a text no reader takes as a number.
    std::int32_t IncrementInteger(std::string_view section, std::string_view key, std::int32_t def,
                                  std::int32_t delta);
    // Writes content as the file when there is none, in one replacement, so
    // a crash never leaves a file with only some of its starting keys. False
    // when the file exists (it is left as it is); throws TProfileError when
    // it exists but cannot be read, or cannot be written.
    bool CreateIfMissing(const TProfileText& content);
    // Replaces the whole file with content, under the same lock.
    void ReplaceContent(std::string_view content);

private:
    std::string path_;
};

} // namespace zuzu::pet
