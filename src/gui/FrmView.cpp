/*
 * Builds the pet status window: six value labels laid over a background picture, a life chart with
 * three small pictures under its bars, four need bars in a group box, and a back button that only
 * hides the window. Each time the window is shown, showEvent reads the six values from config.ini
 * in one snapshot and writes them into the labels. RefillChart and SetNeedBars redraw the chart
 * and bars, and keep a copy of the data they were given. ChartBars and NeedBars therefore stay
 * empty until the first call. The background is an SVG that is rendered again only when the
 * window's size in device pixels changes.
 */
#include "gui/FrmView.h"

#include "core/pet/PetConfig.h"
#include "gui/Artwork.h"
#include "gui/LifeChart.h"
#include "text/Gbk.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zuzu::gui {
namespace {

// Turns the GBK bytes read from config.ini into a QString by way of UTF-16.
QString FromGbk(const std::string& gbk) {
    return QString::fromStdU16String(text::GbkToUtf16(gbk));
}

// Where the six values stand on the background picture, which carries
// their names.
constexpr std::array<QPoint, 6> kValuePlaces = {
    QPoint(117, 95), QPoint(83, 127), QPoint(114, 165),
    QPoint(75, 203), QPoint(80, 246), QPoint(144, 281),
};
// Object names in the same order as kValuePlaces and values_. ShowValues and ShownValues depend on
// that order: Name, Age, Experience, Angel, Devil, FoodStore.
constexpr std::array<const char*, 6> kValueNames = {"NameValue",  "AgeValue",   "ExperienceValue",
                                                    "AngelValue", "DevilValue", "FoodStoreValue"};

// One need bar: its caption, its object name, its top edge inside the Requirement group, the bar's
// maximum, and its fill colour.
struct NeedBarPlace {
    const char* label;
    const char* name;
    int top;
    std::int64_t maximum;
    QColor colour;
};
// The order matches needBars_ and SetNeedBars: hunger, sleepiness, unhappiness, work. Work's bar
// runs to 1000 and the other three run to 10000.
const std::array<NeedBarPlace, 4> kNeedBars = {{
    {"Hungry", "HungryBar", 32, 10000, QColor(238, 150, 60)},
    {"Sleepy", "SleepyBar", 60, 10000, QColor(96, 146, 226)},
    {"Happy", "HappyBar", 90, 10000, QColor(232, 96, 120)},
    {"Work", "WorkBar", 115, 1000, QColor(110, 180, 84)},
}};

// The three small pictures under the chart's bars, in the group's frame.
struct Picture {
    const char* resource;
    QRect place;
};
// The places are in the frame's coordinates, not the chart's. The first picture's top of 103 is
// the value the chart's bottom margin is worked out from.
constexpr std::array<Picture, 3> kChartPictures = {{
    {":/zuzu/feed.svg", QRect(17, 103, 41, 38)},
    {":/zuzu/sleep.svg", QRect(83, 106, 25, 30)},
    {":/zuzu/play.svg", QRect(140, 104, 26, 33)},
}};

// The label goes at picture.place. The SVG is rendered square at the shorter side of that place
// and centred, so 41x38 gives a 38x38 pixmap. Using the parent's pixel ratio keeps it sharp on
// high-DPI screens.
QLabel* PictureLabel(QWidget* parent, const Picture& picture) {
    auto* label = new QLabel(parent);
    label->setGeometry(picture.place);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    const int side = std::min(picture.place.width(), picture.place.height());
    label->setPixmap(SvgPixmap(QString::fromLatin1(picture.resource), QSize(side, side),
                               parent->devicePixelRatioF()));
    return label;
}

} // namespace

// The flags give a title bar, a system menu and a close box only. configPath_ joins homeFolder and
// the config file name with '/'.
TFrmView::TFrmView(const std::string& homeFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      configPath_(homeFolder + "/" + std::string(pet::config::kFileName)) {
    setObjectName(QStringLiteral("FrmView"));
    setWindowTitle(tr("卡通属性"));
    // The fixed size matches the absolute coordinates used below, and paintEvent renders the
    // background at this size.
    setFixedSize(521, 409);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    QFont valueFont = font();
    valueFont.setPixelSize(13);
    valueFont.setBold(true);
    // Each label is transparent so the background picture and its printed names show through. It
    // is only moved here; ShowValues sizes it to its text.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(kValueNames[i]));
        label->setFont(valueFont);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setStyleSheet(QStringLiteral("QLabel { color: #3d2a14; background: transparent; }"));
        label->move(kValuePlaces[i]);
        values_[i] = label;
    }

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("LifeGroup"));
    frame->setGeometry(320, 48, 201, 313);
    frame->setStyleSheet(QStringLiteral(
        "QGroupBox#LifeGroup { background: #ffffff; border: 1px solid #d9b98a; border-radius: 6px; "
        "margin: 0; }"));

    chart_ = new TLifeChart(frame);
    chart_->setObjectName(QStringLiteral("LifeChart"));
    chart_->setGeometry(12, 12, 177, 137);
    chart_->SetTitle(QStringLiteral("Life Exponent"));
    chart_->SetBackground(QColor(215, 211, 206));
    chart_->SetDepthPercent(10);
    chart_->SetScaleMax(pet::kNeedMax);
    // The pictures stand in the chart's lower part, under the bars.
    chart_->SetBottomMargin(137 - (103 - 12) + 2);
    // Clicks pass through the chart, so the pictures and the frame under it get them.
    chart_->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const Picture& picture : kChartPictures) {
        // Raised so each picture sits above the chart, which was created before it.
        PictureLabel(frame, picture)->raise();
    }

    auto* needs = new QGroupBox(QStringLiteral(" Requirement Exponent"), frame);
    needs->setObjectName(QStringLiteral("RequirementGroup"));
    needs->setGeometry(13, 152, 177, 153);
    needs->setStyleSheet(QStringLiteral(
        "QGroupBox#RequirementGroup { border: 1px solid #b8c4d8; border-radius: 5px; "
        "margin-top: 8px; background: #fbfcff; }"
        "QGroupBox#RequirementGroup::title { subcontrol-origin: margin; left: 8px; "
        "padding: 0 2px; color: blue; }"));
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    for (std::size_t i = 0; i < kNeedBars.size(); ++i) {
        const NeedBarPlace& place = kNeedBars[i];
        auto* label = new QLabel(QLatin1String(place.label), needs);
        label->setFont(labelFont);
        label->setStyleSheet(QStringLiteral("QLabel { color: #2b3550; background: transparent; }"));
        // The caption sits 14 pixels above its bar; for Hungry, the caption is at 18 and the bar
        // at 32.
        label->setGeometry(16, place.top - 14, 121, 13);
        auto* bar = new TNeedBar(0, place.maximum, needs);
        bar->setObjectName(QLatin1String(place.name));
        bar->setGeometry(16, place.top, 121, 12);
        bar->SetColour(place.colour);
        needBars_[i] = bar;
    }

    auto* back = new QPushButton(tr("返回"), this);
    back->setObjectName(QStringLiteral("suiButton1"));
    back->setGeometry(400, 370, 80, 23);
    back->setStyleSheet(QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffd98a, "
        "stop:1 #f4a63c); color: #5a3210; border: 1px solid #c97d22; border-radius: 9px; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffe6ad, "
        "stop:1 #f7b457); }"
        "QPushButton:pressed { background: #e8952d; }"));
    // suiButton1Click: the window only hides; it lives for the whole run.
    connect(back, &QPushButton::clicked, this, &QWidget::hide);
}

// Static, so the values can be read from a path without a window. Snapshot reads the file once, so
// all six come from the same state of the file. Numbers are kept as int64 so the Devil sum can be
// formed, e.g. Swear 2 + Hate 3 + Insults 1 shows "6". Age is shown as WholeYears of the stored
// number.
TStatusValues TFrmView::ReadValues(const std::string& configPath) {
    namespace config = pet::config;
    // One reading of the file for all six, as one handle opened for the showing.
    const pet::TProfileText file = pet::TProfileFile(configPath).Snapshot();
    auto text = [&](const config::TextKey& k) {
        return FromGbk(file.ReadString(k.section, k.key, k.def));
    };
    auto number = [&](const config::IntKey& k) {
        return std::int64_t{file.ReadInteger(k.section, k.key, k.def)};
    };
    TStatusValues v;
    v.Name = text(config::kPetNameForView);
    v.Age = QString::number(config::WholeYears(number(config::kAge)));
    v.Experience = text(config::kExperienceText);
    v.FoodStore = text(config::kFoodInStoreText);
    v.Angel = QString::number(number(config::kCompliment));
    v.Devil =
        QString::number(number(config::kSwear) + number(config::kHate) + number(config::kInsults));
    return v;
}

// The pointer array must list the fields in the same order as values_ was built. adjustSize is
// needed because each label was only given a position, not a width.
void TFrmView::ShowValues(const TStatusValues& v) {
    const std::array<const QString*, 6> texts = {&v.Name,  &v.Age,   &v.Experience,
                                                 &v.Angel, &v.Devil, &v.FoodStore};
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values_[i]->setText(*texts[i]);
        values_[i]->adjustSize();
    }
}

// Reads the labels back in TStatusValues field order, which matches the order of values_.
TStatusValues TFrmView::ShownValues() const {
    return {values_[0]->text(), values_[1]->text(), values_[2]->text(),
            values_[3]->text(), values_[4]->text(), values_[5]->text()};
}

// The values are filled in before the base showEvent, so the window never appears with the
// previous texts.
void TFrmView::showEvent(QShowEvent* event) {
    ShowValues(ReadValues(configPath_));
    QWidget::showEvent(event);
}

// The SVG is rendered again only when the pixmap no longer matches size() times the pixel ratio.
// If rendering gives a null pixmap, only the white fill is drawn.
void TFrmView::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    if (background_.size() != size() * dpr) {
        background_ = SvgPixmap(QStringLiteral(":/zuzu/view.svg"), size(), dpr);
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!background_.isNull()) {
        painter.drawPixmap(0, 0, background_);
    }
}

// Stores the bars for ChartBars first, then clears the chart and adds the three bars with their
// Latin-1 labels and RGB colours.
void TFrmView::RefillChart(const std::array<pet::TChartBar, 3>& bars) {
    bars_ = bars;
    chart_->Clear();
    for (const pet::TChartBar& bar : bars) {
        chart_->Add(
            {QString::fromLatin1(bar.label), bar.value, QColor(bar.red, bar.green, bar.blue)});
    }
}

// The indices are kept for NeedBars. unhappiness goes to the bar captioned Happy, at index 2.
void TFrmView::SetNeedBars(const pet::TNeedIndices& indices) {
    indices_ = indices;
    needBars_[0]->SetPosition(indices.hunger);
    needBars_[1]->SetPosition(indices.sleepiness);
    needBars_[2]->SetPosition(indices.unhappiness);
    needBars_[3]->SetPosition(indices.work);
}

} // namespace zuzu::gui
