#include "gui/ResponsiveWait.h"

#include "text/Gbk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <algorithm>

namespace zuzu::gui {

void TQtResponsiveWait::Step(std::int64_t stepMs, const platform::WaitFlag& abort) {
    if (abort.IsSet()) {
        return;
    }
    // Events are taken straight from the dispatcher rather than through a
    // QEventLoop: once the application has been told to quit, every new
    // QEventLoop returns at once, and a wait would spin until its time is up.
    bool due = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&due] { due = true; });
    timer.start(static_cast<int>(std::clamp<std::int64_t>(stepMs, 0, 60'000)));
    while (!due && !abort.IsSet()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

namespace {

QDateTime LocalTime(std::chrono::system_clock::time_point t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

std::string ToGbk(const QString& s) {
    return text::Utf16ToGbk(s.toStdU16String());
}

} // namespace

std::string TLocaleDateTimeFormatter::ShortDate(std::chrono::system_clock::time_point t) const {
    return ToGbk(QLocale::system().toString(LocalTime(t).date(), QLocale::ShortFormat));
}

std::string TLocaleDateTimeFormatter::LongTime(std::chrono::system_clock::time_point t) const {
    // The long format without its time-zone name, as the time of day reads
    // on the desktop's clock.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return ToGbk(QLocale::system().toString(LocalTime(t).time(), format.simplified()));
}

} // namespace zuzu::gui
