#pragma once
// The conversation form: never shown to the user. It shows the
// conversation's transcript (Memo1) and holds a small test console (Edit1,
// Button2) that sends a line to Respond. The program owns the conversation;
// the form only watches it.

#include "core/conversation/CnChat.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zuzu::gui {

class TFrmCnChat final : public QWidget, public conversation::ITranscript {
    Q_OBJECT
public:
    explicit TFrmCnChat(QWidget* parent = nullptr);

    // The conversation the test console talks to; null: none is running.
    void SetConversation(conversation::IConversation* conversation) {
        conversation_ = conversation;
    }

    // Button2: sends the test console's line to Respond.
    void SendTestLine();
    void AddLine(std::string_view gbk) override;

private:
    conversation::IConversation* conversation_ = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
};

} // namespace zuzu::gui
