#pragma once
// A logger that keeps its lines for the test to read.

#include "core/engine/Log.h"

#include <string>
#include <vector>

namespace zuzu::testing {

class CapturingLog : public engine::TLog {
public:
    using TLog::TLog;
    void WriteLogLine(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

} // namespace zuzu::testing
