#pragma once
// What the loaders and the template elements reach of the running bot: its
// memory and log, the pattern matcher, the input substitutions and sentence
// splitters the start-up file fills, the guard a load holds, the folder of
// its files, and the clock and date formats. The conversation layer builds
// the objects and this view of them once; every reference outlives the aiml
// objects that hold the view, so no handler ever checks for a missing part.

#include "core/engine/Log.h"
#include "core/engine/Memory.h"
#include "core/engine/PatternMatcher.h"
#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"
#include "text/SimpleSubstituter.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace zuzu::aiml {

struct TBotContext {
    engine::TLog& Log;
    engine::TMemory& Memory;
    engine::TPatternMatcher& PatternMatcher;
    text::TSimpleSubstituter& InputSubstituter;
    // Characters that end a sentence; the bot loader appends to them.
    std::string& SentenceSplitters;
    // Held by a start-up load and by each reply (recursive: a template's
    // learn loads files from inside a reply).
    std::recursive_mutex& Guard;
    // The working folder of the bot's files; empty: the process's.
    std::filesystem::path Folder;
    const platform::IClock& Clock;
    const platform::IDateTimeFormatter& DateTimeFormatter;
};

} // namespace zuzu::aiml
