/*
 * ScriptedOpener::Open records each call, shows it to OnOpen, then answers according to the
 * scripted sets. MapFinder converts the GBK name to UTF-8 before recording and looking it up, and
 * throws the index error for ThrowOn.
 */
#include "support/Fakes.h"

#include "text/Gbk.h"

namespace zuzu::testing {

int ScriptedOpener::Open(platform::OpenOrigin origin, std::string_view text) {
    const Call call{origin, std::string(text)};
    Calls.push_back(call);
    if (OnOpen) {
        OnOpen(call);
    }
    const bool command = origin == platform::OpenOrigin::Command;
    // Command texts are matched in their GBK bytes as given; file texts are matched as given too.
    const bool opens = command ? AllCommands || Commands.count(call.Text) != 0
                               : AllFiles || Files.count(call.Text) != 0;
    return opens ? platform::kOpenOk : platform::kOpenFileNotFound;
}

std::vector<std::string> ScriptedOpener::Attempts() const {
    std::vector<std::string> out;
    for (const Call& c : Calls) {
        out.push_back(c.Origin == platform::OpenOrigin::Command ? "cmd:" + text::GbkToUtf8(c.Text)
                                                                : "path:" + c.Text);
    }
    return out;
}

std::string MapFinder::FindFileByName(std::string_view gbkName) {
    const std::string name = text::GbkToUtf8(gbkName);
    Lookups.push_back(name);
    // The check comes after recording, so the failing lookup still appears in Lookups.
    if (ThrowOn && name == *ThrowOn) {
        throw fileindex::TFileIndexError("filesinfo.mdb: disk I/O error");
    }
    auto it = Files.find(name);
    return it == Files.end() ? std::string() : it->second;
}

} // namespace zuzu::testing
