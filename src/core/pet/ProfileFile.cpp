/*
 * Reads and rewrites "[section]" / "key=value" profile files, holding each file as a list of lines
 * so that comments, blank lines, order and spelling survive any edit. TProfileText splits the
 * bytes into lines, remembers the line ending and whether the last line had one, and answers reads
 * by scanning for the first matching header and key line without regard to case. TProfileFile
 * holds only a path: every read loads the file afresh into a TProfileText, and every write goes
 * through Update, which reads, edits in memory and replaces the file atomically. Each public
 * TProfileFile method takes the one process-wide mutex for its whole run. Reads turn file errors
 * into defaults, while writes throw.
 */
#include "core/pet/ProfileFile.h"

#include "text/FileIo.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/NoCase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace zuzu::pet {
namespace {

using text::EqualsNoCase;
using text::Trim;

// The life thread and the windows all write config.ini; one lock for every
// profile file keeps a read-add-write whole and the files consistent.
std::mutex& ProfileLock() {
    // The mutex is not recursive, so a method holding it must never call another public
    // TProfileFile method that locks it again; WriteInteger avoids this by only delegating.
    static std::mutex m;
    return m;
}

// Position of the first byte c at a character boundary of GBK text.
std::size_t FindAscii(std::string_view s, char c) {
    // A lead byte's trail byte is skipped because a GBK trail byte can have the same value as an
    // ASCII character such as ']', and must not be taken for it.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == c) {
            return i;
        }
        if (text::IsLeadByte(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
    }
    return std::string_view::npos;
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    // Leading blanks are allowed, and a header with no ']' still names a section: "[abc" gives
    // "abc".
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') {
        return std::nullopt;
    }
    t.remove_prefix(1);
    std::size_t close = FindAscii(t, ']');
    return Trim(close == std::string_view::npos ? t : t.substr(0, close));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The split is at the first '=', so the value may hold more: " a = b=c " gives key "a" and value
// "b=c". Comment lines (';') and headers are not key lines.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') {
        return std::nullopt;
    }
    std::size_t eq = FindAscii(t, '=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// Only one pair is removed, and only when both ends are the same quote character: "'x\"" and a
// lone "\"" stay as they are.
std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

// Rejects names that would not read back as written: Trim would drop surrounding blanks, a line
// break would split the line, ']' would end a header early, and '=' or a leading ';' or '[' would
// change how a key line parses.
void CheckName(std::string_view name, bool section) {
    bool bad = name.empty() || Trim(name).size() != name.size() ||
               name.find_first_of("\r\n") != std::string_view::npos ||
               (section ? FindAscii(name, ']') != std::string_view::npos
                        : (FindAscii(name, '=') != std::string_view::npos || name.front() == ';' ||
                           name.front() == '['));
    if (bad) {
        throw std::invalid_argument("profile name not allowed: " + std::string(name));
    }
}

// An err of 0 means no system error text is appended.
std::string Describe(const std::string& path, const char* what, int err) {
    std::string msg = std::string(what) + " " + path;
    if (err != 0) {
        msg += ": ";
        msg += std::strerror(err);
    }
    return msg;
}

// The file's bytes; nullopt when it does not exist. Throws for a file that
// exists but cannot be read or is beyond any real profile's size, so a write
// never replaces what it could not read.
std::optional<std::string> ReadWhole(const std::string& path) {
    // Any status other than the four named ones, including read failures, ends in the default
    // branch and throws with the system error.
    text::TReadResult r = text::ReadWholeFile(path, limits::kMaxProfileFileBytes);
    switch (r.status) {
    case text::TReadStatus::Ok:
        return std::move(r.bytes);
    case text::TReadStatus::Missing:
        return std::nullopt;
    case text::TReadStatus::NotRegular:
        throw TProfileError(Describe(path, "Not a regular file:", 0));
    case text::TReadStatus::TooLarge:
        throw TProfileError(Describe(path, "File too large:", 0));
    default:
        throw TProfileError(Describe(path, "Cannot read", r.error));
    }
}

// Readers never fail: an unreadable file gives every reader its default.
TProfileText ReadForQuery(const std::string& path) {
    // Only TProfileError is turned into an empty text; any other exception still reaches the
    // caller.
    try {
        auto content = ReadWhole(path);
        return content ? TProfileText(*content) : TProfileText();
    } catch (const TProfileError&) {
        return TProfileText();
    }
}

// Replaces the file so that a crash at any point leaves either the old or
// the new content, never a truncated file.
void ReplaceFile(const std::string& path, std::string_view content) {
    // This is the same limit ReadWhole passes, so the code never writes a file that its own reads
    // would then refuse as too large.
    if (content.size() > limits::kMaxProfileFileBytes) {
        throw TProfileError(Describe(path, "Cannot write", EFBIG));
    }
    const text::TWriteResult r = text::ReplaceFileAtomically(path, content);
    // Read-only is thrown as its own subclass so that callers can tell it from other write
    // failures.
    if (r.status == text::TWriteStatus::ReadOnly) {
        throw TProfileReadOnly(Describe(path, "Read-only file kept:", 0));
    }
    if (!r.Ok()) {
        throw TProfileError(Describe(path, "Cannot write", r.error));
    }
}

template <typename Edit>
void Update(const std::string& path, Edit edit) {
    // A read failure throws here, before edit runs. If edit throws (a bad name), ReplaceFile is
    // never reached, so the file is left as it was.
    auto content = ReadWhole(path);
    TProfileText doc = content ? TProfileText(*content) : TProfileText();
    edit(doc);
    ReplaceFile(path, doc.Text());
}

} // namespace

std::optional<std::int32_t> ParseProfileInt(std::string_view s) {
    // Only spaces and tabs may lead, and nothing may trail. The "> 2" check needs at least one
    // digit after "0x", so a bare "0x" is read as decimal and fails at the 'x'.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
    if (hex) {
        i += 2;
    }
    if (i == s.size()) {
        return std::nullopt;
    }
    // The negative decimal cap is one larger, so that "-2147483648" gives v = 2147483648, whose
    // negated bits 0x80000000 are INT32_MIN. Checking after every digit keeps v far inside 64
    // bits.
    const std::int64_t cap = hex ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        v = v * (hex ? 16 : 10) + d;
        if (v > cap) {
            return std::nullopt;
        }
    }
    // Hexadecimal fills the 32 bits as they stand (two's complement).
    auto bits = static_cast<std::uint32_t>(v);
    if (negative) {
        // Negation is done in unsigned arithmetic: "-0x1" gives bits 1, then 0xFFFFFFFF, which is
        // -1.
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

// Empty content gives no lines and keeps finalEol_ true. Content ending in "\n" adds no empty last
// line. eol_ becomes "\r\n" only when every terminated line used it; mixed or no endings keep
// "\n".
TProfileText::TProfileText(std::string_view content) {
    std::size_t pos = 0;
    bool sawCrLf = false;
    bool sawLf = false;
    while (pos < content.size()) {
        std::size_t nl = content.find('\n', pos);
        std::string_view line =
            content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl != std::string_view::npos) {
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                sawCrLf = true;
            } else {
                sawLf = true;
            }
        }
        lines_.emplace_back(line);
        if (nl == std::string_view::npos) {
            finalEol_ = false;
            break;
        }
        pos = nl + 1;
    }
    if (sawCrLf && !sawLf) {
        eol_ = "\r\n";
    }
}

// Only the first matching header counts; keys in a later section of the same name are never read
// or written.
std::optional<std::size_t> TProfileText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i]);
        if (name && EqualsNoCase(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// Returns the index of the next header, or lines_.size() when the section runs to the end of the
// file.
std::size_t TProfileText::SectionEnd(std::size_t headerLine) const {
    std::size_t i = headerLine + 1;
    while (i < lines_.size() && !SectionName(lines_[i])) {
        ++i;
    }
    return i;
}

std::optional<std::string> TProfileText::Find(std::string_view section,
                                              std::string_view key) const {
    auto head = FindSection(section);
    if (!head) {
        return std::nullopt;
    }
    std::size_t end = SectionEnd(*head);
    for (std::size_t i = *head + 1; i < end; ++i) {
        auto kv = ParseKeyLine(lines_[i]);
        if (kv && EqualsNoCase(kv->key, key)) {
            return Unquote(kv->value);
        }
    }
    return std::nullopt;
}

std::string TProfileText::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
    auto v = Find(section, key);
    return v ? *v : std::string(def);
}

std::int32_t TProfileText::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t def) const {
    auto v = Find(section, key);
    if (!v) {
        return def;
    }
    // A malformed value such as "12abc" gives def, just as a missing one does.
    return ParseProfileInt(*v).value_or(def);
}

bool TProfileText::SectionExists(std::string_view section) const {
    return FindSection(section).has_value();
}

// Keys keep their spelling as in the file, and duplicates are listed in file order.
std::vector<std::pair<std::string, std::string>>
TProfileText::SectionValues(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto head = FindSection(section);
    if (!head) {
        return out;
    }
    std::size_t end = SectionEnd(*head);
    for (std::size_t i = *head + 1; i < end; ++i) {
        if (auto kv = ParseKeyLine(lines_[i])) {
            out.emplace_back(std::string(kv->key), Unquote(kv->value));
        }
    }
    return out;
}

// Names are checked before anything changes, so a throw leaves lines_ untouched. A value with
// leading or trailing blanks, or with enclosing quotes, is stored as given but reads back trimmed
// and unquoted.
void TProfileText::Write(std::string_view section, std::string_view key, std::string_view value) {
    CheckName(section, true);
    CheckName(key, false);
    std::string v(value);
    std::replace_if(
        v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');

    auto head = FindSection(section);
    if (!head) {
        // A blank line separates the new section from preceding text unless the file already ends
        // in one.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + v);
        finalEol_ = true;
        return;
    }
    std::size_t end = SectionEnd(*head);
    std::size_t lastEntry = *head;
    for (std::size_t i = *head + 1; i < end; ++i) {
        auto kv = ParseKeyLine(lines_[i]);
        if (kv && EqualsNoCase(kv->key, key)) {
            // Only the key's spelling is kept; the whole value part, including any quotes, is
            // rewritten.
            lines_[i] = std::string(kv->key) + "=" + v;
            return;
        }
        if (!Trim(lines_[i]).empty()) {
            lastEntry = i;
        }
    }
    // The new key goes after the last non-blank line, so blank lines before the next header stay
    // between the sections.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1),
                  std::string(key) + "=" + v);
    // For example, "[a]\nx=1" with no final ending, given y=2, becomes "[a]\nx=1\ny=2\n": an
    // insertion at the very end also ends the file with a line break.
    if (lastEntry + 2 == lines_.size()) {
        finalEol_ = true;
    }
}

// eol_ goes between lines and after the last one only when finalEol_ is set, which reproduces a
// file that had no final ending.
std::string TProfileText::Text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        if (i + 1 < lines_.size() || finalEol_) {
            out += eol_;
        }
    }
    return out;
}

TProfileFile::TProfileFile(std::string path) : path_(std::move(path)) {
    std::replace(path_.begin(), path_.end(), '\\', '/');
}

std::string TProfileFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
    std::lock_guard<std::mutex> lock(ProfileLock());
    // Each call rereads the whole file; for many reads in a row, Snapshot reads it once.
    return ReadForQuery(path_).ReadString(section, key, def);
}

std::int32_t TProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t def) const {
    std::lock_guard<std::mutex> lock(ProfileLock());
    return ReadForQuery(path_).ReadInteger(section, key, def);
}

TProfileText TProfileFile::Snapshot() const {
    std::lock_guard<std::mutex> lock(ProfileLock());
    return ReadForQuery(path_);
}

void TProfileFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    // Holding the lock around Update makes the read, edit and replacement one step for every
    // handle in this process.
    Update(path_, [&](TProfileText& doc) { doc.Write(section, key, value); });
}

void TProfileFile::WriteInteger(std::string_view section, std::string_view key,
                                std::int32_t value) {
    // Delegation takes the lock once, inside WriteString.
    WriteString(section, key, std::to_string(value));
}

void TProfileFile::WriteIntegers(
    std::string_view section,
    const std::vector<std::pair<std::string_view, std::int32_t>>& values) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    Update(path_, [&](TProfileText& doc) {
        for (const auto& [key, value] : values) {
            doc.Write(section, key, std::to_string(value));
        }
    });
}

void TProfileFile::WriteValues(const std::vector<TProfileValue>& values) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    Update(path_, [&](TProfileText& doc) {
        for (const TProfileValue& v : values) {
            doc.Write(v.section, v.key, v.value);
        }
    });
}

namespace {

std::int32_t AddTo(TProfileText& doc, std::string_view section, std::string_view key,
                   std::int32_t def, std::int32_t delta) {
    // The sum is done in 64 bits and clamped: 2147483647 + 1 stays 2147483647.
    std::int64_t sum = std::int64_t{doc.ReadInteger(section, key, def)} + delta;
    sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
    const auto result = static_cast<std::int32_t>(sum);
    doc.Write(section, key, std::to_string(result));
    return result;
}

} // namespace

void TProfileFile::WriteIntegersAndAdd(
    std::string_view section, const std::vector<std::pair<std::string_view, std::int32_t>>& values,
    const TAddition& addition) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    Update(path_, [&](TProfileText& doc) {
        // The addition goes first, as the experience of an answered line
        // was counted before the needs were saved.
        if (addition.delta != 0) {
            // With a delta of 0, the key is neither created nor rewritten.
            AddTo(doc, section, addition.key, addition.def, addition.delta);
        }
        for (const auto& [key, value] : values) {
            doc.Write(section, key, std::to_string(value));
        }
    });
}

std::int32_t TProfileFile::IncrementInteger(std::string_view section, std::string_view key,
                                            std::int32_t def, std::int32_t delta) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    std::int32_t result = 0;
    // The lambda stores the saturated sum so that it can be returned after the file is replaced.
    Update(path_, [&](TProfileText& doc) { result = AddTo(doc, section, key, def, delta); });
    return result;
}

bool TProfileFile::CreateIfMissing(const TProfileText& content) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    // An existing empty file also reads as present, so it is kept. An existing unreadable file
    // throws from ReadWhole.
    if (ReadWhole(path_)) {
        return false;
    }
    ReplaceFile(path_, content.Text());
    return true;
}

void TProfileFile::ReplaceContent(std::string_view content) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    // The content is written as given, without parsing, subject only to the size limit.
    ReplaceFile(path_, content);
}

} // namespace zuzu::pet
