#pragma once
// A logger that keeps its lines for the test to read. Lines may arrive from
// the bot loader thread; the function given to SetOnLine sees each line
// first, on the thread that logs it (a test can hold that thread there).

#include "core/engine/Log.h"
#include "platform/DateTimeFormat.h"
#include "platform/FakeClock.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zuzu::testing {

// The clock and date formats of a logger whose stamps the test does not read.
inline const platform::IClock& StillClock() {
    static const platform::FakeClock clock;
    return clock;
}
inline const platform::IDateTimeFormatter& FixedFormats() {
    static const platform::FixedDateTimeFormatter formatter;
    return formatter;
}

class CapturingLog : public engine::TLog {
public:
    using TLog::TLog;
    explicit CapturingLog(std::filesystem::path folder = {})
        : TLog(StillClock(), FixedFormats(), std::move(folder)) {}
    void WriteLogLine(const std::string& line) override {
        std::function<void(const std::string&)> onLine;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            onLine = onLine_;
        }
        // Called unlocked: it may hold this thread until the test lets go.
        if (onLine) {
            onLine(line);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        Lines.push_back(line);
    }
    // Set while the loader thread may still be logging (an empty one stops).
    void SetOnLine(std::function<void(const std::string&)> onLine) {
        std::lock_guard<std::mutex> lock(mutex_);
        onLine_ = std::move(onLine);
    }
    // A copy, safe while another thread logs.
    std::vector<std::string> Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return Lines;
    }
    std::vector<std::string> Lines;

private:
    mutable std::mutex mutex_;
    std::function<void(const std::string&)> onLine_;
};

} // namespace zuzu::testing
