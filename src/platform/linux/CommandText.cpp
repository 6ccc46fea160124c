#include "platform/Opener.h"
#include "text/Gbk.h"

namespace zuzu::platform {

std::string CommandTextToUtf8(std::string_view gbk) {
    return text::GbkToUtf8(gbk);
}

} // namespace zuzu::platform
