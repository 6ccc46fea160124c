/*
 * Puts engine::TCnChat behind IChatEngine. The factory keeps a copy of TEngineSetup, and each call
 * builds an engine whose constructor runs FormCreate, so the engine is loaded before it is
 * returned. The engine serves as its own engine::ITranscript and forwards each line to the
 * window's transcript, and it fills reply placeholders from config.ini in the home folder.
 */
#include "gui/CnChatEngine.h"

#include "core/conversation/CnChat.h"
#include "core/pet/PetConfig.h"
#include "core/pet/Placeholders.h"

namespace zuzu::gui {
namespace {

class TCnChatEngine final : public IChatEngine, private engine::ITranscript {
public:
    // Opener, Clock and Formatter are dereferenced here and in FillPlaceholders, so each must be
    // set.
    TCnChatEngine(const TEngineSetup& setup, gui::ITranscript& transcript,
                  fileindex::IFileFinder& files)
        : setup_(setup), transcript_(transcript),
          chat_(setup.HomeFolder, std::filesystem::path(), *setup.Opener, &files,
                static_cast<engine::ITranscript*>(this), *setup.Clock, *setup.Formatter),
          config_(setup.HomeFolder + "/" + std::string(pet::config::kFileName)) {
        chat_.FormCreate();
    }

    std::string Respond(const std::string& gbkLine) override { return chat_.Respond(gbkLine); }
    std::string FillPlaceholders(const std::string& gbkReply) override {
        return pet::FillPlaceholders(gbkReply, config_, *setup_.Clock, *setup_.Formatter);
    }
    void LoadKnowledgeFile(const std::string& file) override { chat_.LoadKnowledgeFile(file); }
    void SaveVars() override {
        engine::TEngine& e = chat_.Engine();
        // With no memory there are no variables to save.
        if (e.Memory) {
            e.Memory->SaveVars();
        }
    }
    void FreeEngine() override { chat_.FreeEngine(); }
    std::string StartupProblem() const override { return chat_.StartupProblem(); }

private:
    void AddLine(std::string_view line) override { transcript_.AddLine(std::string(line)); }

    TEngineSetup setup_;
    gui::ITranscript& transcript_;
    engine::TCnChat chat_;
    pet::TProfileFile config_;
};

} // namespace

ChatEngineFactory CnChatEngineFactory(TEngineSetup setup) {
    return [setup](ITranscript& transcript,
                   fileindex::IFileFinder& files) -> std::unique_ptr<IChatEngine> {
        // Each engine gets its own copy of the setup; the pointers inside it still point at the
        // same objects.
        return std::make_unique<TCnChatEngine>(setup, transcript, files);
    };
}

} // namespace zuzu::gui
