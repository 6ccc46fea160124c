/*
 * Writes the shared knowledge as GBK-encoded AIML. Header opens the document, one Category per
 * taught pair follows, and Footer closes it. Each category holds the question as the pattern and
 * every answer as one choice under <random>. A command travels along only when IsWebAddress
 * accepts it. All lines end in CRLF.
 */
#include "Knowledge.h"

#include "text/Gbk.h"
#include "text/Markup.h"

namespace zuzu::server::knowledge {
namespace {

// XML character data; control characters never reach storage.
std::string XmlText(std::string_view utf8) {
    // Escaping runs on the UTF-8 text first; the result is then converted to GBK, the encoding
    // that Header declares.
    return text::Utf8ToGbk(text::EscapeMarkup(utf8));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text's letters are lowered, so the prefix must already be in lower case.
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string Header() {
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<aiml version=\"1.0\">\r\n";
}

std::string Footer() {
    return "</aiml>\r\n";
}

bool IsWebAddress(std::string_view command) {
    std::size_t scheme = 0;
    if (StartsWithNoCase(command, "http://")) {
        scheme = 7;
    } else if (StartsWithNoCase(command, "https://")) {
        scheme = 8;
    } else {
        return false;
    }
    if (command.size() == scheme || command[scheme] == '/') {
        return false;
    }
    for (char c : command) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string Category(const TaughtPair& pair) {
    std::string out = "  <category>\r\n    <pattern>" + XmlText(pair.question) +
                      "</pattern>\r\n    <template>\r\n      <random>\r\n";
    // Each answer becomes one <li>; a pair with no answers gives an empty <random>.
    for (const auto& answer : pair.answers) {
        out += "        <li>" + XmlText(answer) + "</li>\r\n";
    }
    out += "      </random>\r\n";
    if (IsWebAddress(pair.command)) {
        out += "      <cmd>" + XmlText(pair.command) + "</cmd>\r\n";
    }
    out += "    </template>\r\n  </category>\r\n";
    return out;
}

} // namespace zuzu::server::knowledge
