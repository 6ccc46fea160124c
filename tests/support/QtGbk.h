#pragma once
// GBK, the engine's text, to and from QString, for the tests of the Qt parts.

#include "text/Gbk.h"

#include <QString>
#include <string>

namespace zuzu::testing {

inline std::string Gbk(const QString& s) {
    return text::Utf16ToGbk(s.toStdU16String());
}
inline QString FromGbk(const std::string& s) {
    return QString::fromStdU16String(text::GbkToUtf16(s));
}

} // namespace zuzu::testing
