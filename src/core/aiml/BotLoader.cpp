/*
 * Reads a start-up XML file into the running bot while holding the bot's guard. LoadStartup walks
 * the parts and hands each bot, sentence-splitters and input start tag to a reader. Each reader
 * consumes parts up to its own end tag, so the outer loop resumes after it. ReadBot stores the id,
 * opens the chat log and loads variables, then stores properties and passes each learn's file list
 * to an AIML loader that shares fileText_. The parser lives for one call only, and once a learn
 * has set botLoaded_ any later load is refused; TBotloaderThread runs the same load on a thread it
 * joins before it is destroyed.
 */
#include "core/aiml/BotLoader.h"

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotContext.h"
#include "core/aiml/TemplateProcessor.h"
#include "text/Gbk.h"

#include <exception>
#include <mutex>

namespace zuzu::aiml {
namespace {

constexpr const char* kCategory = "botloader";

bool IsTag(const TXmlParser& p) {
    return p.PartKind() == TPartKind::StartTag || p.PartKind() == TPartKind::EmptyTag;
}

bool IsEndTag(const TXmlParser& p, std::string_view name) {
    return p.PartKind() == TPartKind::EndTag && p.PartName() == name;
}

} // namespace

TBotLoader::TBotLoader(const TBotContext& bot) : bot_(bot) {}

TBotLoader::~TBotLoader() = default;

void TBotLoader::Log(const std::string& message) {
    bot_.Log.Log(kCategory, message);
}

std::string TBotLoader::LoadStartup(const std::filesystem::path& fileName) {
    // Taken before the BotLoaded test, so a concurrent load waits for this one and then finds the
    // flag set.
    std::lock_guard<std::recursive_mutex> guard(bot_.Guard);
    if (BotLoaded()) {
        Log("A bot is aready loaded");
        return {};
    }
    // Paths are UTF-8; the log, like all engine text, is GBK.
    Log("Loading " + text::Utf8ToGbk(fileName.string()) + "...");
    Parser = std::make_unique<TXmlParser>();
    // Resets Parser on every way out of this call, exceptions included, so Parser is null between
    // loads.
    struct Drop {
        std::unique_ptr<TXmlParser>& parser;
        ~Drop() { parser.reset(); }
    } drop{Parser};
    Parser->SetNormalise(true);
    std::string why;
    const bool read = Parser->OpenFile(fileName, &why);
    // Tested on whatever the parser holds, even after a failed read; a file of only spaces, tabs
    // and line breaks counts as blank.
    const bool blank = Parser->Document().find_first_not_of(" \t\r\n") == std::string_view::npos;
    Parser->Restart();
    int elements = 0;
    int bots = 0;
    int loaded = 0;
    // Only start tags are dispatched, and each reader consumes up to its own end tag. An
    // empty-element form such as <bot/> counts toward elements but loads nothing, so a file
    // holding just <bot/> reports that it names no bot.
    while (Parser->NextPart()) {
        if (Parser->PartKind() != TPartKind::StartTag) {
            elements += Parser->PartKind() == TPartKind::EmptyTag;
            continue;
        }
        ++elements;
        const std::string& name = Parser->PartName();
        if (name == "bot") {
            ++bots;
            loaded += ReadBot();
        } else if (name == "sentence-splitters") {
            ReadSplitters();
        } else if (name == "input") {
            ReadSubstitutions();
        }
    }
    Parser->ClearDocument();
    // Said plainly, so a pet that stays mute can be told why.
    std::string problem;
    const std::string file = fileName.string();
    // The first test that fails names the problem. For example, a lone <bot
    // enabled="false">...</bot> gives bots 1 and loaded 0, so the result says no bot can be
    // loaded. A bot that loads without any learn still leaves the result empty.
    if (!read) {
        problem = "cannot read " + file + ": " + why;
    } else if (blank) {
        problem = file + " is empty";
    } else if (elements == 0) {
        problem = file + " is not XML (no element in it)";
    } else if (bots == 0) {
        problem = file + " names no bot (no <bot> element)";
    } else if (loaded == 0) {
        problem = file + " has no bot that can be loaded (each is disabled or has no id)";
    }
    if (!problem.empty()) {
        Log(text::Utf8ToGbk(problem));
    }
    Log("Done.");
    Log(std::to_string(engine::TPatternMatcher::NodeCount()));
    return problem;
}

bool TBotLoader::ReadBot() {
    const std::string id = Parser->PartAttributes().Value("id");
    if (Parser->PartAttributes().Value("enabled") == "false") {
        Log("bot '" + id + "' disabled");
        SkipElement(*Parser);
        return false;
    }
    // Its variables and chat log would be files named by nothing but their
    // extensions.
    if (id.empty()) {
        Log("a bot without an id is skipped");
        SkipElement(*Parser);
        return false;
    }
    Log("Loading bot '" + id + "'");
    // Opening closes the chat log of an earlier bot first.
    bot_.Log.OpenChatLog(id);
    // Set before LoadVars, so the variables read belong to this id.
    bot_.Memory.BotId = id;
    bot_.Memory.LoadVars();
    int count = 0;
    // Properties and learns are picked up at any depth until the first </bot>; every other tag is
    // passed over.
    while (Parser->NextPart()) {
        if (IsEndTag(*Parser, "bot")) {
            break;
        }
        if (!IsTag(*Parser)) {
            continue;
        }
        if (Parser->PartName() == "property") {
            if (ReadProperty()) {
                ++count;
            }
        } else if (Parser->PartName() == "learn") {
            ReadLearn();
        }
    }
    fileText_ = TFileText{}; // the bot's knowledge is read
    Log("Loaded " + std::to_string(count) + " properties.");
    return true;
}

bool TBotLoader::ReadProperty() {
    const std::string name = Parser->PartAttributes().Value("name");
    const std::string value = Parser->PartAttributes().Value("value");
    // A property with an empty name or an empty value is neither stored nor counted.
    const bool stored = !name.empty() && !value.empty();
    if (stored) {
        bot_.Memory.SetBotProperty(name, value);
    }
    SkipElement(*Parser);
    return stored;
}

void TBotLoader::ReadLearn() {
    // Only text inside this element counts: an element without any (the
    // empty-element form included) is ignored, rather than taking the text
    // of some earlier element or swallowing the parts after it.
    if (Parser->PartKind() == TPartKind::EmptyTag) {
        return;
    }
    std::string spec;
    // When several text or CDATA parts occur, the last one becomes the spec.
    while (Parser->NextPart()) {
        if (IsEndTag(*Parser, "learn")) {
            break;
        }
        if (Parser->PartKind() == TPartKind::Text || Parser->PartKind() == TPartKind::CData) {
            spec = Parser->PartText();
        }
    }
    if (spec.empty()) {
        return;
    }
    TAIMLLoader loader(bot_, fileText_);
    loader.LoadFiles(spec);
    // Failures accumulate across every learn and every load; nothing here clears the list.
    unusableKnowledge_.insert(unusableKnowledge_.end(), loader.Unusable().begin(),
                              loader.Unusable().end());
    // Set even when none of the named files could be used, which still blocks any later load.
    botLoaded_.store(true);
}

void TBotLoader::ReadSplitters() {
    int count = 0;
    while (Parser->NextPart()) {
        if (IsEndTag(*Parser, "sentence-splitters")) {
            break;
        }
        if (IsTag(*Parser) && Parser->PartName() == "splitter") {
            // Values are appended with no separator, so splitters "." and "!" add ".!". Every
            // splitter tag is counted, even one without a value.
            bot_.SentenceSplitters += Parser->PartAttributes().Value("value");
            ++count;
        }
    }
    Log("Loaded " + std::to_string(count) + " sentence splitters");
}

void TBotLoader::ReadSubstitutions() {
    int count = 0;
    while (Parser->NextPart()) {
        if (IsEndTag(*Parser, "input")) {
            break;
        }
        if (IsTag(*Parser) && Parser->PartName() == "substitute") {
            const TXmlAttributes& a = Parser->PartAttributes();
            // Each pair is added as written, including one with an empty find or replace.
            bot_.InputSubstituter.AddSubstitution(a.Value("find"), a.Value("replace"));
            ++count;
        }
    }
    Log("Loaded " + std::to_string(count) + " input substitutions");
}

TBotloaderThread::TBotloaderThread(TBotLoader& loader, std::filesystem::path fileName)
    : loader_(loader), fileName_(std::move(fileName)) {}

TBotloaderThread::~TBotloaderThread() {
    WaitFor();
}

void TBotloaderThread::Resume() {
    // Does nothing while a run is going, or has finished but was not yet joined. After WaitFor, a
    // further Resume starts another run.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Execute(); });
    }
}

void TBotloaderThread::WaitFor() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TBotloaderThread::Execute() {
    // Nothing may escape a thread; the conversation goes on with what the
    // first load gave.
    try {
        // The returned problem text is dropped here; LoadStartup has already logged it.
        loader_.LoadStartup(fileName_);
    } catch (const std::exception& e) {
        loader_.Log(std::string("Error: ") + e.what());
    } catch (...) {
        loader_.Log("Error: the load failed");
    }
}

} // namespace zuzu::aiml
