/*
 * Drives one conversation engine through its life. Start builds the engine and loads the home
 * startup.xml on the calling thread, falling back to the installed copy. It records what went
 * wrong, then resumes the loader thread for its second load. Respond holds the engine's Guard
 * while it sets the input and language variables, matches and expands the template, then handles
 * reply tags outside the lock. Answer adds placeholders from config.ini, and HandleTypedLine
 * routes lines through Answer. FreeEngine waits for the loader thread before releasing the engine,
 * so a running load never sees freed objects.
 */
#include "core/conversation/CnChat.h"

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotLoader.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/ReplyCommands.h"
#include "core/pet/PetConfig.h"
#include "core/pet/Placeholders.h"
#include "core/pet/ProfileFile.h"
#include "text/Gbk.h"
#include "text/Normalization.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace zuzu::conversation {

namespace {

constexpr std::string_view kStartupFile = "startup.xml";

// One sentence for the user, naming a bounded number of files.
std::string KnowledgeNoticeOf(const std::vector<std::string>& unusable) {
    if (unusable.empty()) {
        return {};
    }
    // At most eight files are named: with 11 unusable files the notice names eight and ends "and 3
    // more".
    constexpr std::size_t kNamed = 8;
    std::string notice = "Some knowledge files could not be loaded, so the pet knows less: ";
    for (std::size_t i = 0; i < unusable.size() && i < kNamed; ++i) {
        // File names come in GBK; the notice is UTF-8 for the user, so each name is converted.
        notice += (i == 0 ? "" : ", ") + text::GbkToUtf8(unusable[i]);
    }
    if (unusable.size() > kNamed) {
        notice += " and " + std::to_string(unusable.size() - kNamed) + " more";
    }
    return notice + ".";
}

} // namespace

TCnChat::TCnChat(std::filesystem::path homeFolder, std::filesystem::path workingFolder,
                 platform::Opener& opener, fileindex::IFileFinder* files, ITranscript* transcript,
                 const platform::IClock& clock, const platform::IDateTimeFormatter& formatter)
    : homeFolder_(std::move(homeFolder)), workingFolder_(std::move(workingFolder)), opener_(opener),
      files_(files), transcript_(transcript), clock_(clock), formatter_(formatter) {}

TCnChat::~TCnChat() {
    FreeEngine();
}

void TCnChat::Start() {
    // A second Start throws instead of replacing an engine that the loader thread may still be
    // filling.
    if (engine_ != nullptr || loaderThread_ != nullptr) {
        throw std::logic_error("TCnChat::Start: the engine exists already");
    }
    TEngineOptions options;
    options.Folder = workingFolder_;
    options.MakeLog = MakeLog;
    engine_ = std::make_unique<TEngine>(clock_, formatter_, options);
    // The thread is built here but resumed only at the end of Start, after the synchronous load
    // and the notice are done.
    loaderThread_ = std::make_unique<aiml::TBotloaderThread>(*engine_->BotLoader,
                                                             workingFolder_ / kStartupFile);
    const std::filesystem::path ownCopy = homeFolder_ / kStartupFile;
    startupProblem_ = engine_->BotLoader->LoadStartup(ownCopy);
    if (!startupProblem_.empty()) {
        // A home's copy spoilt by hand or by a disk: the installed one still
        // lets the pet talk, and the user hears which one it took.
        std::error_code ec;
        const std::filesystem::path installed = InstalledData / kStartupFile;
        // The retry is skipped when there is no installed data, or when the installed file is the
        // very file that just failed (home is the install folder). It is also skipped when the
        // installed file is not a regular file; the error_code overloads keep these checks from
        // throwing.
        if (!InstalledData.empty() && !std::filesystem::equivalent(installed, ownCopy, ec) &&
            std::filesystem::is_regular_file(installed, ec) &&
            engine_->BotLoader->LoadStartup(installed).empty()) {
            // The first load's error is kept and the outcome of the fallback is appended to it.
            startupProblem_ += "; the pet started from the installed copy, " + installed.string();
        } else {
            startupProblem_ += "; the pet cannot talk in this run";
        }
    }
    knowledgeNotice_ = KnowledgeNoticeOf(engine_->BotLoader->UnusableKnowledge());
    loaderThread_->Resume();
}

std::string TCnChat::Respond(std::string_view typed) {
    TEngine& e = Engine();
    // The language is judged on the raw typed line, before normalisation changes it.
    const TReplyLanguage language = LanguageOfLine(typed);
    std::string reply;
    {
        std::lock_guard<std::recursive_mutex> guard(e.Guard);
        const std::string input = text::NormalizeTypedLine(typed);
        e.Memory->SetVar("input", input);
        // Set before every match, so templates see the current line's language, not the previous
        // one's.
        e.Memory->SetVar(kLineLanguageVar, language == TReplyLanguage::English ? "en" : "zh");
        const std::unique_ptr<engine::TMatch> match =
            e.PatternMatcher->MatchInput(*e.Memory, *e.InputSubstituter, e.SentenceSplitters);
        // A match with an empty template counts as no match: the transcript gets "No match" and
        // the caller gets empty text. Returning here releases the guard.
        if (match == nullptr || match->TemplateView().empty()) {
            AddToTranscript("No match");
            return {};
        }
        reply = e.TemplateProcessor->ProcessTemplate(*match);
    }
    // Opening and the index look-up touch no engine state.
    reply = HandleReplyTags(std::move(reply), opener_, files_, language);
    AddToTranscript(reply);
    return reply;
}

std::string TCnChat::Answer(std::string_view text) {
    const std::string reply = Respond(text);
    // config.ini is read again on each call, so edits take effect on the next reply.
    const pet::TProfileFile config((homeFolder_ / pet::config::kFileName).string());
    return pet::FillPlaceholders(reply, config, clock_, formatter_);
}

TTypedLineResult TCnChat::HandleTypedLine(std::string_view typed) {
    return conversation::HandleTypedLine(typed, opener_, files_,
                                         [this](std::string_view line) { return Answer(line); });
}

void TCnChat::SaveVars() {
    // Does nothing before Start or after FreeEngine.
    if (engine_ != nullptr && engine_->Memory != nullptr) {
        engine_->Memory->SaveVars();
    }
}

void TCnChat::LoadKnowledgeFile(const std::string& fileSpec) {
    TEngine& e = Engine();
    // Takes the same Guard as Respond, so no reply reads the engine while the file is being added.
    std::lock_guard<std::recursive_mutex> guard(e.Guard);
    e.AIMLLoader->LoadFiles(fileSpec);
}

void TCnChat::FreeEngine() {
    // The loader thread works on the engine's BotLoader, so it must finish and be destroyed before
    // the engine is freed.
    if (loaderThread_ != nullptr) {
        loaderThread_->WaitFor();
        loaderThread_.reset();
    }
    if (engine_ != nullptr) {
        // Runs the engine's ordered release explicitly before the unique_ptr drops the emptied
        // object.
        engine_->FreeEngine();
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

} // namespace zuzu::conversation
