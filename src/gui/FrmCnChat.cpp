#include "gui/FrmCnChat.h"

#include "text/Display.h"
#include "text/Gbk.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

namespace zuzu::gui {

TFrmCnChat::TFrmCnChat(const ChatEngineFactory& makeEngine, fileindex::IFileFinder& files,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FrmCnChat"));
    setWindowTitle(QStringLiteral("FrmCnChat"));
    resize(420, 300);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setGeometry(8, 8, 404, 240);
    Memo1->setMaximumBlockCount(1000); // the transcript of a long run stays small
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 260, 310, 24);
    Button2 = new QPushButton(QStringLiteral("Button2"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(326, 258, 86, 28);
    connect(Button2, &QPushButton::clicked, this, &TFrmCnChat::Button2Click);

    if (makeEngine) {
        engine_ = makeEngine(*this, files);
    }
}

TFrmCnChat::~TFrmCnChat() {
    FreeEngine();
}

IChatEngine& TFrmCnChat::Engine() {
    if (!engine_) {
        throw std::logic_error("the conversation engine is not running");
    }
    return *engine_;
}

std::string TFrmCnChat::Respond(const std::string& gbkLine) {
    return Engine().Respond(gbkLine);
}

std::string TFrmCnChat::FillPlaceholders(const std::string& gbkReply) {
    return Engine().FillPlaceholders(gbkReply);
}

void TFrmCnChat::LoadKnowledgeFile(const std::string& file) {
    Engine().LoadKnowledgeFile(file);
}

void TFrmCnChat::SaveVars() {
    if (engine_) {
        engine_->SaveVars();
    }
}

void TFrmCnChat::FreeEngine() {
    // The pointer is cleared before the release runs, so a call nested in
    // the release (a handler run while it logs) never frees it twice.
    if (auto engine = std::move(engine_)) {
        engine->FreeEngine();
    }
}

void TFrmCnChat::Button2Click() {
    try {
        Respond(text::Utf16ToGbk(Edit1->text().toStdU16String()));
    } catch (const std::exception& e) {
        AddLine(std::string("Error: ") + e.what());
    }
}

void TFrmCnChat::AddLine(const std::string& gbk) {
    Memo1->appendPlainText(QString::fromStdU16String(text::GbkToUtf16(text::DisplayForm(gbk))));
}

} // namespace zuzu::gui
