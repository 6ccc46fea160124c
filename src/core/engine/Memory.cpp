#include "core/engine/Memory.h"

#include "core/engine/Log.h"
#include "text/FileIo.h"
#include "text/Limits.h"
#include "text/NoCase.h"

#include <charconv>
#include <stdexcept>

namespace zuzu::engine {
namespace {

// Lines are "name=value"; only the first "=" separates, and a line without
// one has no name. So a name holding "=" is never found, and a line is the
// name's when the "=" stands right after the name's length and the bytes
// before it equal the name without regard to case (which an "=" only equals
// itself, and GBK never has as a second byte): no line is searched for its
// "=".
std::size_t FindLine(const std::vector<std::string>& lines, std::string_view name) {
    if (name.find('=') != std::string_view::npos) {
        return lines.size();
    }
    const std::size_t n = name.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() > n && line[n] == '=' &&
            text::EqualsNoCase(std::string_view(line).substr(0, n), name)) {
            return i;
        }
    }
    return lines.size();
}

std::string ReadValue(const std::vector<std::string>& lines, std::string_view name) {
    const std::size_t i = FindLine(lines, name);
    return i == lines.size() ? std::string() : lines[i].substr(lines[i].find('=') + 1);
}

void WriteValue(std::vector<std::string>& lines, std::string_view name, std::string_view value) {
    const std::size_t i = FindLine(lines, name);
    if (value.empty()) {
        if (i != lines.size()) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).append("=").append(value);
    if (i == lines.size()) {
        lines.push_back(std::move(line));
    } else {
        lines[i] = std::move(line);
    }
}

std::string VarKey(std::string_view name, int index) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, index);
    std::string key;
    key.reserve(name.size() + static_cast<std::size_t>(written.ptr - digits) + 2);
    key.append(name).append(1, '[').append(digits, written.ptr).append(1, ']');
    return key;
}

// The value of the variable name[index], found as ReadValue(lines,
// VarKey(name, index)) finds it without building the key: the brackets and
// digits hold no letter, so they compare byte for byte.
std::string ReadVar(const std::vector<std::string>& lines, std::string_view name, int index) {
    if (name.find('=') != std::string_view::npos) {
        return {};
    }
    char suffix[16];
    suffix[0] = '[';
    char* end = std::to_chars(suffix + 1, suffix + sizeof suffix - 1, index).ptr;
    *end++ = ']';
    const std::string_view tail(suffix, static_cast<std::size_t>(end - suffix));
    const std::size_t n = name.size();
    const std::size_t key = n + tail.size();
    for (const std::string& line : lines) {
        if (line.size() > key && line[key] == '=' &&
            std::string_view(line).substr(n, tail.size()) == tail &&
            text::EqualsNoCase(std::string_view(line).substr(0, n), name)) {
            return line.substr(key + 1);
        }
    }
    return {};
}

// A line break inside a value is written as a space: otherwise the text after
// it would come back next run as a line of its own, possibly a variable.
void AppendFileLine(std::string& out, std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
                ++i;
            }
            out += ' ';
        } else {
            out += c;
        }
    }
    out += "\r\n";
}

} // namespace

TMemory::TMemory(TLog& log, std::filesystem::path folder) : log_(log), folder_(std::move(folder)) {}

TMemory::~TMemory() {
    SaveVars();
}

void TMemory::SetVar(std::string_view name, std::string_view value) {
    SetVarAt(name, 0, value);
}

void TMemory::SetVarAt(std::string_view name, int index, std::string_view value) {
    WriteValue(variables_, VarKey(name, index), value);
}

std::string TMemory::GetVar(std::string_view name) const {
    return GetVarAt(name, 0);
}

std::string TMemory::GetVarAt(std::string_view name, int index) const {
    return ReadVar(variables_, name, index);
}

void TMemory::SetBotProperty(std::string_view name, std::string_view value) {
    WriteValue(properties_, name, value);
}

std::string TMemory::GetBotProperty(std::string_view name) const {
    return ReadValue(properties_, name);
}

void TMemory::ClearVars() {
    variables_.clear();
}

std::filesystem::path TMemory::VariablesFile() const {
    const std::filesystem::path name = BotFileName(BotId, ".variables");
    return folder_.empty() ? name : folder_ / name;
}

void TMemory::SaveVars() {
    try {
        log_.Log("variables", "Saving variables for the bot " + BotId);
        // With no bot loaded, the file would be named by its extension alone.
        if (BotId.empty()) {
            return;
        }
        if (fileProtected_) {
            log_.Log("variables", "Variables not saved: the file could not be read at start");
            return;
        }
        std::string data;
        for (const std::string& line : variables_) {
            AppendFileLine(data, line);
        }
        const text::TWriteResult saved = text::ReplaceFileAtomically(VariablesFile(), data);
        if (saved.status == text::TWriteStatus::ReadOnly) {
            // Kept as the user set it; said once, not at every save.
            if (!readOnlyReported_) {
                readOnlyReported_ = true;
                log_.Log("variables", "Variables not saved: the file is read-only");
            }
        } else if (!saved.Ok()) {
            log_.Log("variables", "Error while saving variables");
        }
    } catch (...) {
        log_.Log("variables", "Error while saving variables");
    }
}

void TMemory::LoadVars() {
    if (BotId.empty()) {
        return;
    }
    text::TReadResult read = text::ReadWholeFile(VariablesFile(), limits::kMaxSmallFileBytes);
    if (read.status == text::TReadStatus::Missing) {
        return;
    }
    log_.Log("variables", "Loading variables for the bot " + BotId);
    if (!read.Ok()) {
        variables_.clear();
        fileProtected_ = true;
        log_.Log("variables", "Error while loading variables");
        return;
    }
    const std::string& data = read.bytes;
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t end = data.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            end = data.size();
        }
        // A line beyond the limit is no line this program wrote; it is dropped.
        if (end - i <= limits::kMaxLineBytes) {
            lines.emplace_back(data, i, end - i);
        }
        i = end;
        if (i < data.size() && data[i] == '\r') {
            ++i;
            if (i < data.size() && data[i] == '\n') {
                ++i;
            }
        } else if (i < data.size()) {
            ++i;
        }
    }
    variables_ = std::move(lines);
}

} // namespace zuzu::engine
