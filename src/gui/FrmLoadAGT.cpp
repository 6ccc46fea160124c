#include "gui/FrmLoadAGT.h"

#include "core/pet/PetConfig.h"
#include "text/Gbk.h"
#include "text/PathResolve.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace zuzu::gui {
namespace {

QString FromGbk(const std::string& gbk) {
    return QString::fromStdU16String(text::GbkToUtf16(gbk));
}

} // namespace

std::string TfrmLoadAGT::ConfiguredCharacter(const std::string& homeFolder) {
    const pet::TProfileFile config(homeFolder + "/" + std::string(pet::config::kFileName));
    const std::string configured = pet::config::Read(config, pet::config::kAgtPath);
    const std::u16string chars = text::GbkToUtf16(configured);
    std::string utf8 = static_cast<int>(chars.size()) >= pet::config::kMinAgtPathChars
                           ? text::GbkToUtf8(configured)
                           : homeFolder + "/" + std::string(pet::config::kDefaultCharacter);
    // Paths written on another desktop may differ in "\" and letter case.
    return text::Utf8ToGbk(text::ResolvePath(utf8).path.string());
}

TfrmLoadAGT::TfrmLoadAGT(const std::string& homeFolder, pet::TScriptPlayer& player,
                         std::function<void()> onClosed, QWidget* parent)
    : QWidget(parent), player_(player), onClosed_(std::move(onClosed)) {
    setObjectName(QStringLiteral("frmLoadAGT"));
    setWindowTitle(QStringLiteral("新领养一个宠物"));
    setFixedSize(699, 473);

    auto* introLabel = new QLabel(QStringLiteral("角色简介"), this);
    introLabel->setGeometry(300, 280, 80, 20);
    intro_ = new QTextEdit(this);
    intro_->setObjectName(QStringLiteral("IntroMemo"));
    intro_->setReadOnly(true);
    intro_->setGeometry(400, 280, 242, 65);
    auto* authorLabel = new QLabel(QStringLiteral("作者："), this);
    authorLabel->setGeometry(300, 360, 80, 20);
    author_ = new QLineEdit(this);
    author_->setObjectName(QStringLiteral("AuthorEdit"));
    author_->setReadOnly(true);
    author_->setGeometry(400, 360, 128, 21);

    loadedPath_ = ConfiguredCharacter(homeFolder);
    ShowInfo(player_.LoadCharacter(loadedPath_));
}

void TfrmLoadAGT::ShowInfo(const pet::TCharacterInfo& info) {
    intro_->setPlainText(FromGbk(info.intro));
    author_->setText(FromGbk(info.author));
}

void TfrmLoadAGT::closeEvent(QCloseEvent* event) {
    event->accept();
    if (onClosed_) {
        onClosed_();
    }
}

} // namespace zuzu::gui
