#include "core/conversation/ReplyCommands.h"

#include "core/conversation/TypedLine.h"
#include "core/fileindex/FileIndex.h"
#include "platform/Opener.h"
#include "text/Gbk.h"
#include "text/NoCase.h"
#include "text/ReplyTags.h"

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

const Pieces& Texts() {
    static const Pieces pieces;
    return pieces;
}

std::string FindInIndex(fileindex::IFileFinder* files, std::string_view name) {
    return files != nullptr ? files->FindFileByName(name) : std::string();
}

} // namespace

std::string NotFoundMessage(TNotFound kind, std::string_view x) {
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
                            fileindex::IFileFinder* files) {
    if (reply.find("<cmd>") != std::string::npos) {
        const std::string command = text::ExtractCmd(reply);
        if (!command.empty()) {
            reply = text::TextBeforeCmd(reply);
            switch (OpenOrFind(command, opener, files)) {
            case TOpenOutcome::Opened:
            case TOpenOutcome::OpenedFromIndex:
                break;
            case TOpenOutcome::NotIndexed:
                reply = NotFoundMessage(TNotFound::NoCommand, command);
                break;
            case TOpenOutcome::IndexedNotOpened:
                reply = NotFoundMessage(TNotFound::OpenFailed, command);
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
                reply = NotFoundMessage(TNotFound::NoFile, name);
            } else if (!OpenIndexedPath(name, path, opener)) {
                reply = NotFoundMessage(TNotFound::OpenFailed, name);
            }
        }
    }
    return reply;
}

} // namespace zuzu::conversation
