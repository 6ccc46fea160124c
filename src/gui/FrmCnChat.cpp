/*
 * A small test console for the conversation engine: Button2 sends the text typed in Edit1 to the
 * engine as GBK, and AddLine writes GBK text into the Memo1 transcript. A click never lets an
 * error escape. A missing engine, or any std::exception that Respond throws, becomes an "Error:"
 * line in the transcript.
 */
#include "gui/FrmCnChat.h"

#include "text/Display.h"
#include "text/Gbk.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zuzu::gui {

TFrmCnChat::TFrmCnChat(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmCnChat"));
    setWindowTitle(QStringLiteral("FrmCnChat"));
    resize(420, 300);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setGeometry(8, 8, 404, 240);
    // Once the transcript holds 1000 blocks, Qt drops the oldest ones.
    Memo1->setMaximumBlockCount(1000); // the transcript of a long run stays small
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 260, 310, 24);
    Button2 = new QPushButton(QStringLiteral("Button2"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(326, 258, 86, 28);
    connect(Button2, &QPushButton::clicked, this, &TFrmCnChat::SendTestLine);
}

void TFrmCnChat::SendTestLine() {
    if (conversation_ == nullptr) {
        AddLine("Error: the conversation engine is not running");
        return;
    }
    try {
        // The line edit's UTF-16 text is converted to GBK here, because that is the encoding
        // Respond takes.
        conversation_->Respond(text::Utf16ToGbk(Edit1->text().toStdU16String()));
    } catch (const std::exception& e) {
        AddLine(std::string("Error: ") + e.what());
    }
}

void TFrmCnChat::AddLine(std::string_view gbk) {
    // The text goes through text::DisplayForm while it is still GBK, and is decoded to UTF-16 only
    // for the widget.
    Memo1->appendPlainText(QString::fromStdU16String(text::GbkToUtf16(text::DisplayForm(gbk))));
}

} // namespace zuzu::gui
