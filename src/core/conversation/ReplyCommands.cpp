#include "core/conversation/ReplyCommands.h"

#include "core/conversation/TypedLine.h"
#include "core/fileindex/DiskScan.h"
#include "core/fileindex/FileIndex.h"
#include "platform/Opener.h"
#include "text/Gbk.h"
#include "text/NoCase.h"
#include "text/ReplyTags.h"

#include <algorithm>

namespace zuzu::conversation {
namespace {

// The fixed pieces, converted once; source files are UTF-8, replies GBK.
struct Pieces {
    std::string head = text::Utf8ToGbk("您的电脑上没有找到 ");
    std::string installedA = text::Utf8ToGbk("，如果您的电脑已经安装了 ");
    std::string tailA = text::Utf8ToGbk(" 需要通过扫描该功能，使我了解具体的存放位置");
    std::string tailB = text::Utf8ToGbk(" 需要通过扫描功能，使我了解具体的存放位置");
    std::string sureC = text::Utf8ToGbk("，如果您确定您的电脑上有 ");
    std::string tailC = text::Utf8ToGbk("请通过扫描功能，使我了解具体的存放位置");
};

// Said to a user who typed no Chinese; ASCII, so the same bytes in GBK.
constexpr std::string_view kHeadEn = "I couldn't find ";
constexpr std::string_view kOnComputerEn = " on your computer. ";
constexpr std::string_view kInstalledAEn = "If ";
constexpr std::string_view kTailAEn =
    " is installed, it needs a scan in the scan window so I learn where it is kept.";
constexpr std::string_view kTailBEn =
    " is installed, please scan for it with the scan window so I learn where it is kept.";
constexpr std::string_view kSureCEn = "If you're sure you have ";
constexpr std::string_view kTailCEn =
    ", please scan your folders with the scan window so I learn where your files are kept.";

std::string EnglishNotFound(TNotFound kind, std::string_view x) {
    std::string m(kHeadEn);
    m.append(x).append(kOnComputerEn);
    switch (kind) {
    case TNotFound::OpenFailed:
        m.append(kInstalledAEn).append(x).append(kTailAEn);
        break;
    case TNotFound::NoCommand:
        m.append(kInstalledAEn).append(x).append(kTailBEn);
        break;
    case TNotFound::NoFile:
        m.append(kSureCEn).append(x).append(kTailCEn);
        break;
    }
    return m;
}

// A look-up of a bare extension (.mp3, or a kind of media the scan window
// looks for, named without its dot: mp3) stands for any file of that kind.
bool IsMediaKind(std::string_view x) {
    for (const int category : {fileindex::kSongs, fileindex::kMovies, fileindex::kPictures}) {
        for (const std::string& mask : fileindex::DefaultMasks(category)) {
            if (std::string_view(mask).substr(2) == x) { // "*.mp3"
                return true;
            }
        }
    }
    return false;
}

std::string EnglishFileName(std::string_view x) {
    if ((x.size() > 1 && x.front() == '.') || IsMediaKind(x)) {
        return "any " + std::string(x) + " files";
    }
    return std::string(x);
}

const Pieces& Texts() {
    static const Pieces pieces;
    return pieces;
}

std::string FindInIndex(fileindex::IFileFinder* files, std::string_view name) {
    return files != nullptr ? files->FindFileByName(name) : std::string();
}

} // namespace

TReplyLanguage LanguageOfLine(std::string_view gbkLine) {
    std::size_t characters = 0; // of the language
    std::size_t words = 0;      // runs of Latin letters
    bool inWord = false;
    for (std::size_t i = 0; i < gbkLine.size(); ++i) {
        const auto lead = static_cast<unsigned char>(gbkLine[i]);
        const bool letter = (lead >= 'a' && lead <= 'z') || (lead >= 'A' && lead <= 'Z');
        words += letter && !inWord ? 1 : 0;
        inWord = letter || (inWord && lead == '\'');
        if (lead < 0x80) {
            continue;
        }
        // Rows A1-A9 hold GBK's punctuation, full-width forms and symbols;
        // every other lead byte starts a character of the language.
        if (lead < 0xA1 || lead > 0xA9) {
            ++characters;
        }
        ++i; // the trail byte, whatever it is
    }
    // An English sentence that quotes a Chinese word or two ("i ordered 鸡
    // and got 鸭") is still English: a Chinese word is taken as two
    // characters, and the line is English when its English words are more,
    // and more than two (晚安good night stays Chinese).
    const std::size_t chineseWords = (characters + 1) / 2;
    return characters == 0 || words > std::max<std::size_t>(2, chineseWords)
               ? TReplyLanguage::English
               : TReplyLanguage::Chinese;
}

std::string NotFoundMessage(TNotFound kind, std::string_view x, TReplyLanguage language) {
    if (language == TReplyLanguage::English) {
        return EnglishNotFound(kind,
                               kind == TNotFound::NoFile ? EnglishFileName(x) : std::string(x));
    }
    const Pieces& p = Texts();
    std::string m = p.head;
    m.append(x);
    switch (kind) {
    case TNotFound::OpenFailed:
        m.append(p.installedA).append(x).append(p.tailA);
        break;
    case TNotFound::NoCommand:
        m.append(p.installedA).append(x).append(p.tailB);
        break;
    case TNotFound::NoFile:
        m.append(p.sureC).append(x).append(p.tailC);
        break;
    }
    return m;
}

std::string HandleReplyTags(std::string reply, platform::Opener& opener,
                            fileindex::IFileFinder* files, TReplyLanguage language) {
    if (reply.find("<cmd>") != std::string::npos) {
        const std::string command = text::ExtractCmd(reply);
        if (!command.empty()) {
            reply = text::TextBeforeCmd(reply);
            switch (OpenOrFind(command, opener, files)) {
            case TOpenOutcome::Opened:
            case TOpenOutcome::OpenedFromIndex:
                break;
            case TOpenOutcome::NotIndexed:
                reply = NotFoundMessage(TNotFound::NoCommand, command, language);
                break;
            case TOpenOutcome::IndexedNotOpened:
                reply = NotFoundMessage(TNotFound::OpenFailed, command, language);
                break;
            }
        }
    }
    if (reply.find("<file>") != std::string::npos) {
        const std::string name(text::Trim(text::ExtractFileName(reply)));
        reply = text::RemoveFileTags(reply);
        // An empty name would match every indexed file and open whichever
        // was used most: a reply that names nothing opens nothing.
        if (!name.empty()) {
            const std::string path = FindInIndex(files, name);
            if (path.empty()) {
                reply = NotFoundMessage(TNotFound::NoFile, name, language);
            } else if (!OpenIndexedPath(name, path, opener)) {
                reply = NotFoundMessage(TNotFound::OpenFailed, name, language);
            }
        }
    }
    return reply;
}

} // namespace zuzu::conversation
