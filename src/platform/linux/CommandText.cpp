/*
 * Converts command text from the CP936 code page to UTF-8, returning the input unchanged when it
 * is pure ASCII or when no converter can be opened.
 */
#include "platform/Opener.h"

#include <cerrno>
#include <iconv.h>

namespace zuzu::platform {

std::string CommandTextToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    bool ascii = true;
    for (const char c : gbk) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        return std::string(gbk);
    }
    iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(gbk);
    }
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    char buf[1024];
    // Output goes through a 1024-byte buffer. E2BIG only means the buffer filled, so the loop
    // appends what was converted and continues.
    while (inLeft > 0) {
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<std::size_t>(outPtr - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that starts no GBK character: mark it and go on.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            // A truncated sequence at the end takes this path too, one byte at a time. The reset
            // clears the shift state so the next call starts fresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace zuzu::platform
