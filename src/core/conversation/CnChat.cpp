#include "core/conversation/CnChat.h"

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotLoader.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/ReplyCommands.h"
#include "text/Normalization.h"

#include <mutex>
#include <stdexcept>

namespace zuzu::engine {

namespace {
constexpr std::string_view kStartupFile = "startup.xml";
}

TCnChat::TCnChat(std::filesystem::path homeFolder, std::filesystem::path workingFolder,
                 platform::Opener& opener, fileindex::IFileFinder* files, ITranscript* transcript,
                 const platform::IClock& clock, const platform::IDateTimeFormatter& formatter)
    : homeFolder_(std::move(homeFolder)), workingFolder_(std::move(workingFolder)), opener_(opener),
      files_(files), transcript_(transcript), clock_(clock), formatter_(formatter) {}

TCnChat::~TCnChat() {
    FreeEngine();
}

void TCnChat::FormCreate() {
    if (engine_ != nullptr || loaderThread_ != nullptr) {
        throw std::logic_error("TCnChat::FormCreate: the engine exists already");
    }
    TEngineOptions options;
    options.Folder = workingFolder_;
    options.Clock = &clock_;
    options.DateTimeFormatter = &formatter_;
    options.MakeLog = MakeLog;
    engine_ = std::make_unique<TEngine>(options);
    SetCurrentEngine(engine_.get());
    loaderThread_ = std::make_unique<aiml::TBotloaderThread>(*engine_->BotLoader,
                                                             workingFolder_ / kStartupFile);
    startupProblem_ = engine_->BotLoader->LoadStartup(homeFolder_ / kStartupFile);
    loaderThread_->Resume();
}

std::string TCnChat::Respond(std::string_view typed) {
    TEngine& engine = Engine();
    std::string reply;
    {
        std::lock_guard<std::recursive_mutex> guard(engine.Guard);
        const std::string input = text::NormalizeTypedLine(typed);
        engine.Memory->SetVar("input", input);
        const std::unique_ptr<TMatch> match = engine.PatternMatcher->MatchInput(
            *engine.Memory, *engine.InputSubstituter, engine.SentenceSplitters);
        if (match == nullptr || match->Template().empty()) {
            AddToTranscript("No match");
            return {};
        }
        reply = engine.TemplateProcessor->ProcessTemplate(*match);
    }
    // Opening and the index look-up touch no engine state.
    reply = HandleReplyTags(std::move(reply), opener_, files_);
    AddToTranscript(reply);
    return reply;
}

void TCnChat::LoadKnowledgeFile(const std::string& fileSpec) {
    TEngine& engine = Engine();
    std::lock_guard<std::recursive_mutex> guard(engine.Guard);
    engine.AIMLLoader->LoadFiles(fileSpec);
}

void TCnChat::FreeEngine() {
    if (loaderThread_ != nullptr) {
        loaderThread_->WaitFor();
        loaderThread_.reset();
    }
    if (engine_ != nullptr) {
        engine_->FreeEngine();
        if (CurrentEngine() == engine_.get()) {
            SetCurrentEngine(nullptr);
        }
        engine_.reset();
    }
}

void TCnChat::WaitForLoader() {
    if (loaderThread_ != nullptr) {
        loaderThread_->WaitFor();
    }
}

TEngine& TCnChat::Engine() {
    if (engine_ == nullptr) {
        throw std::logic_error("The conversation engine is not running");
    }
    return *engine_;
}

void TCnChat::AddToTranscript(std::string_view line) {
    if (transcript_ != nullptr) {
        transcript_->AddLine(line);
    }
}

} // namespace zuzu::engine
