#pragma once
// Readable names for the rows of a parameterised table, so each row's ctest
// entry says what it checks: "row3_HELLO_THERE".

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace zuzu::testing {

inline std::string RowName(std::string_view text, std::size_t index) {
    std::string name = "row" + std::to_string(index);
    bool gap = true;
    for (const char c : text) {
        if (name.size() >= 48) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 &&
            static_cast<unsigned char>(c) < 0x80) {
            if (gap) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

} // namespace zuzu::testing
