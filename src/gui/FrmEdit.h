#pragma once
// The teach dialogue "对话学习". Its teaching comes later; the main window
// already opens it with the last line it could not answer as the question.

#include <QWidget>

class QLineEdit;

namespace zuzu::gui {

class TFrmEdit final : public QWidget {
    Q_OBJECT
public:
    explicit TFrmEdit(QWidget* parent = nullptr);
    void SetQuestion(const QString& question);
    QString Question() const;

private:
    QLineEdit* question_ = nullptr;
};

} // namespace zuzu::gui
