/*
 * Escapes the characters markup gives meaning to, byte by byte, and leaves quotes as they are
 * unless asked; every other byte, each byte of a double-byte character included, is copied
 * unchanged.
 */
#include "text/Markup.h"

namespace zuzu::text {

std::string EscapeMarkup(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        case '\'':
            out += quotes ? "&#39;" : "'";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace zuzu::text
