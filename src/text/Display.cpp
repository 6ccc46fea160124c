/*
 * Copies GBK text byte for byte but drops each run of spaces and tabs that lies between two
 * double-byte characters. It walks the text once, stepping two bytes after a lead byte and one
 * otherwise, and remembers whether the last character copied was double-byte.
 */
#include "text/Display.h"

#include "text/Gbk.h"

namespace zuzu::text {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string DisplayForm(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    bool afterDoubleByte = false; // the last character copied was double-byte
    for (std::size_t i = 0; i < gbk.size();) {
        if (IsBlank(gbk[i])) {
            std::size_t end = i;
            while (end < gbk.size() && IsBlank(gbk[end])) {
                ++end;
            }
            const bool beforeDoubleByte =
                end < gbk.size() && IsLeadByte(static_cast<unsigned char>(gbk[end]));
            // A run is dropped only with double-byte characters on both sides: "你 好" loses its
            // space, while "我叫 Tom" keeps it because an ASCII letter follows.
            if (!(afterDoubleByte && beforeDoubleByte)) {
                out.append(gbk.substr(i, end - i));
            }
            i = end;
            continue;
        }
        if (IsLeadByte(static_cast<unsigned char>(gbk[i]))) {
            // substr clamps at the end, so a trailing lead byte is copied alone and i steps past
            // the size, which ends the loop.
            out.append(gbk.substr(i, 2)); // a lone lead byte at the end is taken alone
            i += 2;
            afterDoubleByte = true;
        } else {
            out += gbk[i];
            ++i;
            afterDoubleByte = false;
        }
    }
    return out;
}

} // namespace zuzu::text
