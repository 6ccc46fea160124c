/*
 * The leaderboard window reads its identity and counters from config.ini once, in the constructor,
 * and then drives an embedded browser that EnsureBrowser makes on first need. Each button handler
 * loads a leaderboard address, and the register and submit handlers first set pageState_. When a
 * load finishes, PageCompleted uses that state to fill form fields through injected scripts, or to
 * read back the registration number, which StoreId writes to config.ini. NavigateTo serves outside
 * callers and sends a request through a hidden page while the owner is typing. A server that does
 * not answer is replaced by a help page built here.
 */
#include "gui/FrmReg.h"

#include "core/pet/PetConfig.h"
#include "gui/MessageBox.h"
#include "text/Gbk.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <limits>

namespace zuzu::gui {
namespace {

constexpr int kWidth = 657;
constexpr int kHeight = 499;
constexpr int kBarHeight = 25;

// config.ini holds GBK text; it goes through UTF-8 because that is what QString::fromStdString
// expects.
QString FromGbk(std::string_view gbk) {
    return QString::fromStdString(text::GbkToUtf8(gbk));
}

// The arguments of a script as a JSON array: names and values reach the page
// as data, so a quote or a backslash in a pet's name cannot end the string.
QString JsonArguments(const QStringList& values) {
    QJsonArray array;
    for (const QString& v : values) {
        array.append(v);
    }
    // Compact output keeps the array on one line, so it fits into the script's %1 as a single
    // expression; for example {"Name", "Tom"} becomes ["Name","Tom"].
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The first element of that name among the forms' elements, forms in
// document order; an element that cannot be read ends the walk as if
// nothing had been found. Sets the value when a second argument is given,
// and answers the value found (empty text when none).
QString FieldScript(const QString& name, const QString* value) {
    // a[0] is always the name; a second element is added only when setting, and that is what the
    // script's a.length > 1 test checks.
    QStringList args{name};
    if (value != nullptr) {
        args.append(*value);
    }
    // The function is called at once on the array, so its return value is what RunScript hands its
    // callback; the catch turns any script exception into the empty string.
    return QStringLiteral("(function (a) {"
                          "  try {"
                          "    var forms = document.forms;"
                          "    for (var i = 0; i < forms.length; ++i) {"
                          "      var elements = forms[i].elements;"
                          "      for (var j = 0; j < elements.length; ++j) {"
                          "        var e = elements[j];"
                          "        if (e.name === a[0]) {"
                          "          if (a.length > 1) { e.value = a[1]; }"
                          "          return String(e.value);"
                          "        }"
                          "      }"
                          "    }"
                          "  } catch (error) {}"
                          "  return '';"
                          "})(%1)")
        .arg(JsonArguments(args));
}

// Whether the owner is typing: a text field, list or editable area of the
// shown page has the keyboard focus.
const char* const kFormFieldHasFocus =
    "(function () {"
    "  var e = document.activeElement;"
    "  if (!e) { return false; }"
    "  var t = e.tagName;"
    "  return t === 'INPUT' || t === 'TEXTAREA' || t === 'SELECT' || e.isContentEditable === true;"
    "})()";

// A registration number as the server's page writes it: decimal digits
// only, at least 1, within the range config.ini can hold.
std::int32_t ParseId(const QString& field) {
    // Surrounding blanks are accepted. More than 10 digits can never fit, since the int32 maximum
    // 2147483647 has 10, and 10 digits (at most 9999999999) still fit the int64 accumulator.
    const QString digits = field.trimmed();
    if (digits.isEmpty() || digits.size() > 10) {
        return 0;
    }
    std::int64_t value = 0;
    for (QChar c : digits) {
        // A sign, a space inside the number or any other non-digit answers 0, which StoreId treats
        // as no number.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return 0;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    // For example "2147483648" passes the length test but exceeds the maximum, so it gives 0; "0"
    // also gives 0.
    return value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value) : 0;
}

// Same scheme, host and port, and a path below the base's. (QUrl's
// isParentOf also takes addresses without a host, such as data: pages.)
bool IsUnder(const QUrl& base, const QUrl& address) {
    const int defaultPort = address.scheme() == QLatin1String("https") ? 443 : 80;
    return address.isValid() && !address.host().isEmpty() && address.scheme() == base.scheme() &&
           address.host() == base.host() && address.port(defaultPort) == base.port(defaultPort) &&
           address.path().startsWith(base.path());
}

QString WithoutTrailingSlashes(QString address) {
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/'))) {
        address.chop(1);
    }
    return address;
}

QString UnreachablePage(const QString& address, const QString& server) {
    const QUrl url(server);
    const QString listen = url.host().isEmpty()
                               ? QStringLiteral("127.0.0.1:8080")
                               : url.host() + QLatin1Char(':') + QString::number(url.port(80));
    // The title fills both %2 places, the title element and the heading.
    const QString title = TfrmReg::tr("连不上排行榜服务器");
    // Every value from config.ini or the browser is HTML-escaped before it goes into the page.
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
               "<title>%2</title><style>"
               "body{margin:0;font-family:\"WenQuanYi Micro Hei\",\"Noto Sans CJK SC\",sans-serif;"
               "background:#f6f4ef;color:#222}"
               "header{background:#8a5a2b;color:#fff;padding:10px 24px;font-weight:bold}"
               "main{padding:8px 24px}h1{font-size:22px;color:#8a5a2b}"
               "code,pre{background:#fff;border:1px solid #e0dccf;padding:2px 6px;"
               "overflow-wrap:anywhere}pre{padding:8px;white-space:pre-wrap}"
               ".note{color:#666}</style></head><body>"
               "<header>%3</header><main><h1>%2</h1><p>%4</p><p>%5</p>"
               "<pre>zuzu-server --db zuzu.db --listen %6</pre><p>%7</p>"
               "<pre>[links]\nserver=%8</pre><p class=\"note\">%9</p>"
               "</main></body></html>")
        .arg(TfrmReg::tr("zh-CN", "the language of the page, as HTML names it"), title,
             TfrmReg::tr("Zuzu 精灵社区"),
             TfrmReg::tr("精灵试着打开 %1，可是那里没有服务器回答。"
                         "也许服务器还没有启动，或者这台电脑没有连上网络。")
                 .arg(QStringLiteral("<code>%1</code>").arg(address.toHtmlEscaped())),
             TfrmReg::tr("想在自己的电脑上建一个排行榜，可以在终端里启动本地服务器："),
             listen.toHtmlEscaped(),
             TfrmReg::tr("服务器的地址写在精灵文件夹里 config.ini 的 [links] 一节："),
             server.toHtmlEscaped(), TfrmReg::tr("服务器启动以后，点下面的“排行榜”再试一次。"));
}

} // namespace

TfrmReg::TfrmReg(const std::string& homeFolder, BrowserFactory makeBrowser, QWidget* parent)
    : QWidget(parent), config_(homeFolder + "/" + std::string(pet::config::kFileName)),
      homeFolder_(homeFolder), makeBrowser_(std::move(makeBrowser)) {
    setObjectName(QStringLiteral("frmReg"));
    namespace cfg = pet::config;
    // Read once: a submission sends what config.ini held at start-up.
    id_ = cfg::Read(config_, cfg::kBoardId);
    // These counters are not read again, so a pet that grows while the window is open still
    // submits its start-up values.
    experience_ = cfg::Read(config_, cfg::kExperience);
    angel_ = cfg::Read(config_, cfg::kAngel);
    devil_ = cfg::Read(config_, cfg::kDevil);
    age_ = cfg::Read(config_, cfg::kAdoptionAge);
    userName_ = FromGbk(cfg::Read(config_, cfg::kBoardUserName));
    petName_ = FromGbk(cfg::Read(config_, cfg::kPetNameForBoard));
    server_ = WithoutTrailingSlashes(FromGbk(cfg::Read(config_, cfg::kBoardServer)));
    leaderboardBase_ = server_ + QStringLiteral("/Zuzu/addrecord/");
    forumAddress_ = FromGbk(cfg::Read(config_, cfg::kForumAddress)).trimmed();
    const QUrl forum(forumAddress_);
    forumServer_ = forum.isValid() && !forum.host().isEmpty()
                       ? forum.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                             .toString(QUrl::StripTrailingSlash)
                       : server_;

    // An id of 0 means the pet is not registered yet.
    setWindowTitle(id_ == 0 ? QStringLiteral("Online")
                            : QStringLiteral("online    Your ID is:%1").arg(id_));
    resize(kWidth, kHeight);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Stands where the browser will be until it is first needed.
    placeholder_ = new QWidget(this);
    placeholder_->setAutoFillBackground(true);
    placeholder_->setPalette(QPalette(Qt::white));
    layout_->addWidget(placeholder_, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    // The lambda captures bar and row by reference; it is only called inside this constructor,
    // while both are still in scope.
    auto button = [&](const char* name, const QString& caption, void (TfrmReg::*click)()) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(kBarHeight - 2);
        connect(b, &QPushButton::clicked, this, click);
        row->addWidget(b);
        return b;
    };
    registerButton_ = button("registerButton", tr("注册排行榜"), &TfrmReg::RegisterClick);
    submitButton_ = button("submitButton", tr("提交"), &TfrmReg::SubmitClick);
    chartButton_ = button("chartButton", tr("排行榜"), &TfrmReg::ShowChartClick);
    forumButton_ = button("forumButton", tr("论坛"), &TfrmReg::ShowForumClick);
    // Submitting needs a registration number; StoreId enables the button once one is stored.
    submitButton_->setEnabled(id_ != 0);

    forumLink_ = new QLabel(bar);
    forumLink_->setObjectName(QStringLiteral("forumLink"));
    forumLink_->setTextFormat(Qt::RichText);
    forumLink_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(forumAddress_.toHtmlEscaped(),
                                 tr("论坛地址 %1").arg(forumAddress_.toHtmlEscaped())));
    // With external opening off, activating the link only emits linkActivated, so OpenForumLink
    // decides where the address goes.
    forumLink_->setOpenExternalLinks(false);
    connect(forumLink_, &QLabel::linkActivated, this, &TfrmReg::OpenForumLink);
    row->addSpacing(6);
    row->addWidget(forumLink_);
    row->addStretch(1);
    layout_->addWidget(bar);
}

TfrmReg::~TfrmReg() = default;

TBrowser* TfrmReg::EnsureBrowser() {
    // After a browser exists, every call just returns it; with an empty factory the answer is null
    // and no note is shown.
    if (!browser_ && makeBrowser_) {
        browser_ = makeBrowser_(this);
        if (!browser_) {
            // No engine to be had: the window stays without pages, and says so.
            makeBrowser_ = nullptr;
            auto* note = new QLabel(tr("网页组件无法启动，排行榜暂时不能显示。"), placeholder_);
            note->setObjectName(QStringLiteral("noBrowserNote"));
            note->setAlignment(Qt::AlignCenter);
            note->setWordWrap(true);
            auto* box = new QVBoxLayout(placeholder_);
            box->addWidget(note);
            return nullptr;
        }
        QWidget* view = browser_->View();
        // The placeholder is swapped out and deleted before the signals are connected, so the view
        // appears in its place in the layout.
        layout_->replaceWidget(placeholder_, view);
        delete placeholder_;
        placeholder_ = nullptr;
        connect(browser_.get(), &TBrowser::LoadCompleted, this, &TfrmReg::PageCompleted);
        connect(browser_.get(), &TBrowser::Unreachable, this, &TfrmReg::ShowUnreachable);
    }
    return browser_.get();
}

void TfrmReg::NavigateTo(const QString& address) {
    const QUrl url(address);
    // Taken before EnsureBrowser: a browser made by this call has no shown page the owner could be
    // typing into.
    const bool existed = browser_ != nullptr;
    TBrowser* browser = EnsureBrowser();
    if (browser == nullptr) {
        return;
    }
    // A hidden window has nothing the owner could be typing into, so it loads directly.
    if (!existed || !isVisible()) {
        browser->Load(url);
        return;
    }
    // An upload while the owner types into the shown page would throw the
    // typing away: it goes through the hidden page then.
    QPointer<TfrmReg> self(this);
    browser->RunScript(QString::fromLatin1(kFormFieldHasFocus),
                       [self, url](const QVariant& typing) {
                           // The check runs asynchronously: the QPointer answers null if the
                           // window was destroyed meanwhile, and browser_ is read again rather
                           // than captured.
                           TfrmReg* window = self.data();
                           TBrowser* shown = window != nullptr ? window->browser_.get() : nullptr;
                           if (shown == nullptr) {
                               return;
                           }
                           // Visibility is tested again because the window may have been hidden
                           // while the script ran.
                           if (typing.toBool() && window->isVisible()) {
                               shown->LoadHidden(url);
                           } else {
                               shown->Load(url);
                           }
                       });
}

void TfrmReg::SetWebField(const QString& name, const QString& value) {
    if (browser_) {
        // The empty callback makes this fire-and-forget; without a browser nothing happens.
        browser_->RunScript(FieldScript(name, &value), {});
    }
}

void TfrmReg::GetWebField(const QString& name, std::function<void(const QString&)> done) {
    // Without a browser, done is called at once, before this returns.
    if (!browser_) {
        done(QString());
        return;
    }
    browser_->RunScript(FieldScript(name, nullptr), [done = std::move(done)](const QVariant& v) {
        // Any answer that is not a string (a failed script, for example) reaches done as empty
        // text.
        done(v.typeId() == QMetaType::QString ? v.toString() : QString());
    });
}

void TfrmReg::RegisterClick() {
    // A stored number means registration already happened; the page is not opened again.
    if (id_ > 0) {
        MessageBox::Information(this, windowTitle(),
                                tr("排行榜只需要注册一次，你已经注册过了，你的ID是: %1").arg(id_));
        return;
    }
    pageState_ = TPageState::Registering;
    // NavigateTo rather than Load, so the registration page also respects the owner's typing.
    NavigateTo(leaderboardBase_ + QStringLiteral("logon.php"));
}

void TfrmReg::SubmitClick() {
    // The state is set even when no browser can be made; PageCompleted then never runs for it.
    pageState_ = TPageState::Submitting;
    // For example id 12, experience 300, angel 5, devil 2, age 7 gives
    // "?id=12&Exp=300&Angel=5&Devil=2&Age=7".
    const QString query = QStringLiteral("?id=%1&Exp=%2&Angel=%3&Devil=%4&Age=%5")
                              .arg(id_)
                              .arg(experience_)
                              .arg(angel_)
                              .arg(devil_)
                              .arg(age_);
    if (TBrowser* browser = EnsureBrowser()) {
        browser->Load(QUrl(leaderboardBase_ + QStringLiteral("logon.php") + query));
    }
}

void TfrmReg::ShowChartClick() {
    if (TBrowser* browser = EnsureBrowser()) {
        browser->Load(QUrl(leaderboardBase_ + QStringLiteral("chart.php")));
    }
}

void TfrmReg::ShowForumClick() {
    if (TBrowser* browser = EnsureBrowser()) {
        browser->Load(QUrl(forumServer_ + QStringLiteral("/phpBB/index.php")));
    }
}

void TfrmReg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing opens on the chart; a window restored from the taskbar
    // keeps the page it had.
    if (!event->spontaneous()) {
        ShowChartClick();
    }
}

void TfrmReg::OpenForumLink(const QString& link) {
    const QUrl url(link);
    // A test can install openLink_; otherwise the desktop's handler opens the address.
    if (openLink_) {
        openLink_(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

bool TfrmReg::UnderBoard(const QUrl& address) const {
    return IsUnder(QUrl(leaderboardBase_), address);
}

bool TfrmReg::UnderUpload(const QUrl& address) const {
    return IsUnder(QUrl(server_ + QStringLiteral("/Zuzu/upload/")), address);
}

// Only the main frame of a page of our leaderboard is filled or read: the
// owner's name and scores never go into another site's forms.
void TfrmReg::PageCompleted(const QUrl& address, bool ok) {
    // A failed load leaves the state as it is, so the next load that succeeds is handled in its
    // place.
    if (!ok) {
        return;
    }
    switch (pageState_) {
    case TPageState::Idle:
        return;
    // A page outside the leaderboard leaves the state at Registering, so the fields are filled
    // when a leaderboard page finally completes.
    case TPageState::Registering:
        if (UnderBoard(address)) {
            SetWebField(QStringLiteral("Name"), userName_);
            SetWebField(QStringLiteral("Petname"), petName_);
            SetWebField(QStringLiteral("Exp"), QString::number(experience_));
            SetWebField(QStringLiteral("Angel"), QString::number(angel_));
            SetWebField(QStringLiteral("Devil"), QString::number(devil_));
            SetWebField(QStringLiteral("Age"), QString::number(age_));
            // The filled form is now the owner's to send; the answer to it is expected to carry
            // the number.
            pageState_ = TPageState::AwaitingId;
        }
        return;
    case TPageState::AwaitingId:
        if (UnderBoard(address)) {
            QPointer<TfrmReg> self(this);
            // The read is asynchronous; the callback checks again that the window still exists, is
            // still awaiting a number and still shows a leaderboard page, since another load may
            // have completed meanwhile.
            GetWebField(QStringLiteral("IDfield"), [self](const QString& field) {
                TfrmReg* window = self.data();
                TBrowser* shown = window != nullptr ? window->browser_.get() : nullptr;
                if (shown != nullptr && window->pageState_ == TPageState::AwaitingId &&
                    window->UnderBoard(shown->Url())) {
                    window->StoreId(field);
                }
            });
        }
        return;
    case TPageState::Submitting:
        // The state stays Submitting, so every later leaderboard or upload page also gets "_login"
        // filled.
        if (UnderBoard(address) || UnderUpload(address)) {
            SetWebField(QStringLiteral("_login"), QString::number(id_));
        }
        return;
    }
}

// Pages of the leaderboard without a number (the registration form not yet
// sent, the chart) are passed over; the first number stored ends the
// registration.
void TfrmReg::StoreId(const QString& field) {
    const std::int32_t id = ParseId(field);
    // ParseId answers 0 for anything that is not a usable number, so such pages leave the state at
    // AwaitingId.
    if (id <= 0) {
        return;
    }
    id_ = id;
    pageState_ = TPageState::Idle;
    submitButton_->setEnabled(true);
    try {
        // On a write failure the number is still kept in memory and the submit button stays
        // enabled, but config.ini keeps its old value; the warning says why.
        pet::config::Write(config_, pet::config::kBoardId, id_);
    } catch (const pet::TProfileError& e) {
        MessageBox::Warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void TfrmReg::ShowUnreachable(const QUrl& address) {
    if (browser_) {
        // The help page replaces whatever the browser showed, and names the address that failed
        // together with the configured server.
        browser_->ShowHtml(UnreachablePage(address.toString(), server_));
    }
}

} // namespace zuzu::gui
