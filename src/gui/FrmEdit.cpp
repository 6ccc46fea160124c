#include "gui/FrmEdit.h"

#include <QLabel>
#include <QLineEdit>

namespace zuzu::gui {

TFrmEdit::TFrmEdit(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmEdit"));
    setWindowTitle(QStringLiteral("对话学习"));
    resize(560, 520);
    auto* label = new QLabel(QStringLiteral("问题"), this);
    label->setGeometry(16, 24, 60, 21);
    question_ = new QLineEdit(this);
    question_->setObjectName(QStringLiteral("QuestionEdit"));
    question_->setGeometry(80, 24, 300, 21);
}

void TFrmEdit::SetQuestion(const QString& question) {
    question_->setText(question);
}

QString TFrmEdit::Question() const {
    return question_->text();
}

} // namespace zuzu::gui
