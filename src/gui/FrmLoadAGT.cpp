/*
 * The adoption window. It shows the configured character, lets the owner preview its actions, open
 * another character file and adopt it. The constructor loads the configured character only to show
 * its introduction and author, so Adopt stays disabled. OpenCharacterFile loads the chosen file,
 * records it as pending, and fills in a new identity number and today's date. Only after that does
 * Adopt confirm with the owner and write all adoption values in one WriteValues call. It then
 * updates the life model's food store, waits a second, reports the identity and closes. closeEvent
 * then calls OnClosed. dates_ points at the window's own locale formatter unless SetDateFormatter
 * replaces it.
 */
#include "gui/FrmLoadAGT.h"

#include "core/pet/PetConfig.h"
#include "core/pet/PetLife.h"
#include "gui/Artwork.h"
#include "gui/FileDialog.h"
#include "gui/MessageBox.h"
#include "gui/ResponsiveWait.h"
#include "platform/HomeFolder.h"
#include "text/Gbk.h"
#include "text/PathResolve.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QUuid>
#include <filesystem>

namespace zuzu::gui {
namespace {

QString FromGbk(const std::string& gbk) {
    return QString::fromStdU16String(text::GbkToUtf16(gbk));
}

std::string ToGbk(const QString& s) {
    return text::Utf16ToGbk(s.toStdU16String());
}

// This style applies to every button made by Button(), including its disabled look.
const QString kButtonStyle = QStringLiteral(
    "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffd98a, "
    "stop:1 #f4a63c); color: #5a3210; border: 1px solid #c97d22; border-radius: 9px; "
    "padding: 1px 4px; }"
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffe6ad, "
    "stop:1 #f7b457); }"
    "QPushButton:pressed { background: #e8952d; }"
    "QPushButton:disabled { background: #eee3d2; color: #a89880; border-color: #d2c2a8; }");

// This style is set on the group box, so it also styles the labels and edits created inside each
// Group.
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { background: rgba(255, 253, 247, 235); border: 1px solid #e1b77c; "
    "border-radius: 8px; margin-top: 10px; color: #7a4a1c; font-weight: bold; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; }"
    "QLabel { color: #5a3b1e; background: transparent; font-weight: normal; }"
    "QLineEdit, QPlainTextEdit, QTextEdit { background: #ffffff; border: 1px solid #e0c49a; "
    "border-radius: 3px; color: #3d2a14; font-weight: normal; }"
    "QLineEdit[readOnly=\"true\"], QTextEdit[readOnly=\"true\"] { background: #fbf5ea; }");

// Groups are placed by absolute geometry. The window has a fixed size and no layouts.
QGroupBox* Group(QWidget* parent, const QString& title, const char* name, QRect place) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    group->setGeometry(place);
    group->setStyleSheet(kGroupStyle);
    return group;
}

QPushButton* Button(QWidget* parent, const QString& caption, const char* name, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setStyleSheet(kButtonStyle);
    return button;
}

// A caption to the left of a field that starts at left 111.
void FieldLabel(QWidget* group, const QString& caption, int top) {
    auto* label = new QLabel(caption, group);
    // The label runs from x 8 to 107, leaving 4 pixels before the field at 111. Right alignment
    // puts the caption's end next to the field.
    label->setGeometry(8, top, 99, 21);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QLineEdit* Field(QWidget* group, const char* name, QRect place, bool readOnly) {
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(place);
    edit->setReadOnly(readOnly);
    // Every field made here accepts at most 200 characters.
    edit->setMaxLength(200);
    return edit;
}

} // namespace

std::string TfrmLoadAGT::ConfiguredCharacter(const std::string& homeFolder,
                                             const std::string& dataFolder) {
    // The character path is read from the config file in the home folder, and it is stored in GBK.
    const pet::TProfileFile config(homeFolder + "/" + std::string(pet::config::kFileName));
    const std::string configured = pet::config::Read(config, pet::config::kAgtPath);
    const std::u16string chars = text::GbkToUtf16(configured);
    // Length is counted in decoded UTF-16 characters, not GBK bytes. For example, an unset value
    // (0 characters) or anything shorter than kMinAgtPathChars falls back to the default
    // character.
    const bool ownCharacter = static_cast<int>(chars.size()) >= pet::config::kMinAgtPathChars;
    const std::string written =
        ownCharacter ? text::GbkToUtf8(configured) : std::string(pet::config::kDefaultCharacter);
    // Paths written on another desktop may differ in "\" and letter case.
    return text::Utf8ToGbk(platform::ReadPath(homeFolder, dataFolder, written).string());
}

// config_ is built from the member services_ after the move, not from the moved-from argument.
TfrmLoadAGT::TfrmLoadAGT(TAdoptionServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)),
      config_(services_.HomeFolder + "/" + std::string(pet::config::kFileName)),
      localeDates_(std::make_unique<TLocaleDateTimeFormatter>()), dates_(localeDates_.get()) {
    setObjectName(QStringLiteral("frmLoadAGT"));
    setWindowTitle(tr("新领养一个宠物"));
    setFixedSize(699, 473);
    BuildControls();

    loadedPath_ = ConfiguredCharacter(services_.HomeFolder, services_.DataFolder);
    // loadedPath_ is only shown. pendingAgtPath_ stays empty, so adopting requires opening a file
    // first.
    ShowInfo(services_.Player->LoadCharacter(loadedPath_));
}

TfrmLoadAGT::~TfrmLoadAGT() = default;

void TfrmLoadAGT::SetDateFormatter(const platform::IDateTimeFormatter* formatter) {
    // A null argument returns to the locale formatter, so dates_ is never null.
    dates_ = formatter != nullptr ? formatter : localeDates_.get();
}

void TfrmLoadAGT::BuildControls() {
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(40, 32, 77, 77);
    picture->setPixmap(
        SvgPixmap(QStringLiteral(":/zuzu/adopt.svg"), QSize(77, 77), devicePixelRatioF()));

    auto* preview = Group(this, tr("动作预览"), "PreviewGroup", QRect(64, 152, 177, 217));
    struct PreviewButton {
        const char* caption;
        const char* name;
        int top;
        pet::ActList list;
    };
    const PreviewButton previews[] = {
        {"动作1", "sSpeedButton1", 24, pet::ActList::Act1},
        {"动作2", "sSpeedButton2", 56, pet::ActList::Act2},
        {"动作3", "sSpeedButton3", 88, pet::ActList::Act3},
        {"动作4", "sSpeedButton4", 120, pet::ActList::Act4},
        {"随机动作", "sSpeedButton5", 160, pet::ActList::ActRandom},
    };
    for (const PreviewButton& b : previews) {
        auto* button =
            Button(preview, QString::fromUtf8(b.caption), b.name, QRect(40, b.top, 65, 25));
        // The act list is copied into each lambda, so each button keeps its own list after the
        // loop.
        const pet::ActList list = b.list;
        connect(button, &QPushButton::clicked, this, [this, list] { PlayPreview(list); });
    }

    auto* open = Button(this, tr("从文件打开"), "sSpeedButton6", QRect(149, 32, 108, 49));
    connect(open, &QPushButton::clicked, this, &TfrmLoadAGT::OpenCharacterFile);
    adopt_ = Button(this, tr("就要它了！"), "sSpeedButton7", QRect(149, 80, 108, 49));
    // Adopting before a character file was opened here would write an empty
    // character path, identity number and birth date.
    adopt_->setEnabled(false);
    adopt_->setToolTip(tr("先从文件打开一个角色"));
    connect(adopt_, &QPushButton::clicked, this, &TfrmLoadAGT::Adopt);

    auto* pet = Group(this, tr("宠物信息"), "PetGroup", QRect(290, 32, 367, 217));
    FieldLabel(pet, tr("宠物身份证号码"), 28);
    id_ = Field(pet, "IdEdit", QRect(111, 28, 242, 21), true);
    // A whole identity number (38 characters) fits the field at this size.
    QFont idFont = id_->font();
    idFont.setPixelSize(11);
    id_->setFont(idFont);
    FieldLabel(pet, tr("主人的名字"), 60);
    userName_ = Field(pet, "UserNameEdit", QRect(111, 60, 128, 21), false);
    FieldLabel(pet, tr("宠物的名字"), 92);
    petName_ = Field(pet, "PetNameEdit", QRect(111, 92, 128, 21), false);
    FieldLabel(pet, tr("宠物出生时间"), 124);
    birthday_ = Field(pet, "BirthdayEdit", QRect(111, 124, 128, 21), true);
    FieldLabel(pet, tr("备注"), 156);
    memo_ = new QPlainTextEdit(pet);
    memo_->setObjectName(QStringLiteral("MemoEdit"));
    memo_->setGeometry(111, 156, 242, 46);

    auto* character = Group(this, tr("角色信息"), "CharacterGroup", QRect(290, 264, 367, 153));
    FieldLabel(character, tr("角色简介"), 26);
    intro_ = new QTextEdit(character);
    intro_->setObjectName(QStringLiteral("IntroMemo"));
    intro_->setReadOnly(true);
    intro_->setGeometry(111, 26, 242, 65);
    FieldLabel(character, tr("作者："), 104);
    author_ = Field(character, "AuthorEdit", QRect(111, 104, 128, 21), true);
}

void TfrmLoadAGT::ShowInfo(const pet::TCharacterInfo& info) {
    intro_->setPlainText(FromGbk(info.intro));
    author_->setText(FromGbk(info.author));
}

void TfrmLoadAGT::PlayPreview(pet::ActList list) {
    try {
        // Script errors become a warning, while any other exception leaves this handler.
        services_.Player->PlayActList(list);
    } catch (const pet::TScriptError& e) {
        MessageBox::Warning(this, windowTitle(), FromGbk(e.what()));
    }
}

void TfrmLoadAGT::OpenCharacterFile() {
    // The dialog starts in the AGT folder under the home folder. If that folder is not found and a
    // data folder is set, the one under the data folder is used instead. Otherwise the first
    // resolved path is used as it is.
    text::TResolvedPath characters =
        text::ResolvePath(services_.HomeFolder + "/AGT", {}, {.folder = true});
    if (!characters.found && !services_.DataFolder.empty()) {
        characters = text::ResolvePath(services_.DataFolder + "/AGT", {}, {.folder = true});
    }
    const QString folder = QString::fromStdString(characters.path.string());
    const QString chosen =
        FileDialog::GetOpenFileName(this, tr("从文件打开"), folder, tr("角色文件 (*.AGT *.agt)"));
    if (chosen.isEmpty()) {
        return;
    }
    // The chosen path is converted from UTF-8 to GBK, the encoding the player and the config file
    // hold.
    const std::string path = text::Utf8ToGbk(chosen.toStdString());
    ShowInfo(services_.Player->LoadCharacter(path));
    pendingAgtPath_ = path;
    // Every opened file gets a fresh identity: a braced UUID in upper case. Cursor position 0
    // keeps its start in view.
    id_->setText(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    id_->setCursorPosition(0);
    // The birth date is the wall clock's current day, in the formatter's short form, which is GBK.
    birthday_->setText(FromGbk(dates_->ShortDate(services_.Clock->WallNow())));
    adopt_->setEnabled(true);
}

void TfrmLoadAGT::Adopt() {
    // adopting_ keeps a second click from starting another write while this one is still running.
    if (pendingAgtPath_.empty() || adopting_) {
        return;
    }
    if (MessageBox::Question(this, windowTitle(), tr("只能养一个宠物，你确定要它了吗？")) !=
        QMessageBox::Yes) {
        return;
    }
    adopting_ = true;
    adopt_->setEnabled(false);
    namespace config = pet::config;
    const QString id = id_->text().trimmed();
    // The age, experience, angel and devil counters start at "0", and the store starts at
    // kAdoptionStore.
    const std::string zero = "0";
    // One replacement of the file: a crash never leaves half an identity.
    const std::vector<pet::TProfileValue> values = {
        {config::kAgtPath.section, config::kAgtPath.key, pendingAgtPath_},
        {config::kUserName.section, config::kUserName.key, ToGbk(userName_->text().trimmed())},
        {config::kPetNameForView.section, config::kPetNameForView.key,
         ToGbk(petName_->text().trimmed())},
        {config::kBirthday.section, config::kBirthday.key, ToGbk(birthday_->text().trimmed())},
        {config::kPetId.section, config::kPetId.key, ToGbk(id)},
        // A profile value is one line: the note's line breaks become spaces.
        {config::kMemo.section, config::kMemo.key, ToGbk(memo_->toPlainText().trimmed())},
        {config::kAdoptionAge.section, config::kAdoptionAge.key, zero},
        {config::kExperience.section, config::kExperience.key, zero},
        {config::kAngel.section, config::kAngel.key, zero},
        {config::kDevil.section, config::kDevil.key, zero},
        {config::kFoodInStore.section, config::kFoodInStore.key,
         std::to_string(config::kAdoptionStore)},
    };
    // If the write fails, the flags are restored and the window stays open, so the owner can
    // retry.
    try {
        config_.WriteValues(values);
    } catch (const pet::TProfileError& e) {
        MessageBox::Warning(this, windowTitle(), QString::fromUtf8(e.what()));
        adopting_ = false;
        adopt_->setEnabled(true);
        return;
    }
    // The life model keeps its store in memory and saves it over the file;
    // it takes the new store too, or its next save would undo the adoption's.
    if (services_.Life != nullptr) {
        services_.Life->Needs().FoodInStore = config::kAdoptionStore;
    }
    // Waits one second, using the player's own abort condition.
    services_.Player->WaitSeconds(1, services_.Player->AgentWaitAbort());
    MessageBox::Information(this, windowTitle(), tr("领养成功，你的宠物ID号是") + id);
    // The flags are restored before close() so that a reopened window starts ready.
    adopting_ = false;
    adopt_->setEnabled(true);
    close();
}

// Closing is always accepted, and the owner is told through OnClosed when it is set.
void TfrmLoadAGT::closeEvent(QCloseEvent* event) {
    event->accept();
    if (services_.OnClosed) {
        services_.OnClosed();
    }
}

// Paints a vertical gradient from warm white to light orange, and then a green hill along the
// bottom edge.
void TfrmLoadAGT::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(255, 250, 240));
    sky.setColorAt(1, QColor(255, 226, 186));
    p.fillRect(rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(211, 232, 168));
    QPainterPath hill;
    // The hill starts 40 pixels above the bottom at the left edge. It dips to 44 pixels at 55% of
    // the width and ends 52 pixels above the bottom at the right edge, before closing along the
    // bottom.
    hill.moveTo(0, height() - 40);
    hill.quadTo(width() * 0.3, height() - 80, width() * 0.55, height() - 44);
    hill.quadTo(width() * 0.8, height() - 14, width(), height() - 52);
    hill.lineTo(width(), height());
    hill.lineTo(0, height());
    hill.closeSubpath();
    p.drawPath(hill);
}

} // namespace zuzu::gui
