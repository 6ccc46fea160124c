#pragma once
// The leaderboard window. Its browser comes later; for now it is the hidden
// window with its caption, read from config.ini at creation.

#include <QWidget>
#include <string>

namespace zuzu::gui {

class TfrmReg final : public QWidget {
    Q_OBJECT
public:
    explicit TfrmReg(const std::string& homeFolder, QWidget* parent = nullptr);
};

} // namespace zuzu::gui
