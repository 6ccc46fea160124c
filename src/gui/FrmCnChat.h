#pragma once
// The conversation form: never shown to the user, it owns the engine and
// holds a small test console (Memo1 transcript, Edit1, Button2).

#include "gui/ChatEngine.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zuzu::gui {

class TFrmCnChat final : public QWidget, public ITranscript {
    Q_OBJECT
public:
    // Builds and loads the engine (FormCreate); what the factory throws
    // propagates.
    TFrmCnChat(const ChatEngineFactory& makeEngine, fileindex::IFileFinder& files,
               QWidget* parent = nullptr);
    ~TFrmCnChat() override;

    // Throws std::logic_error once the engine is freed.
    std::string Respond(const std::string& gbkLine);
    std::string FillPlaceholders(const std::string& gbkReply);
    void LoadKnowledgeFile(const std::string& file);
    void SaveVars();
    // Frees the engine once; later calls do nothing.
    void FreeEngine();
    bool EngineFreed() const { return engine_ == nullptr; }
    // See IChatEngine::StartupProblem; empty once the engine is freed.
    std::string StartupProblem() const {
        return engine_ ? engine_->StartupProblem() : std::string();
    }

    void Button2Click();
    void AddLine(const std::string& gbk) override;

private:
    IChatEngine& Engine();

    std::unique_ptr<IChatEngine> engine_;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
};

} // namespace zuzu::gui
