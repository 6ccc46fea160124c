#pragma once
// A desktop pet usually ends with the session (logout, shutdown, SIGTERM,
// a closed terminal's SIGHUP) rather than through its menu. This carries
// those ends to the UI thread, where the program can save before it goes:
// the signal handler only writes the signal's number into a pipe, and a
// socket notifier reads it on the UI thread.

#include <QObject>

class QSocketNotifier;

namespace zuzu::gui {

class TSessionEnd final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM and SIGHUP; one instance at a time.
    explicit TSessionEnd(QObject* parent = nullptr);
    ~TSessionEnd() override;
    bool Installed() const { return notifier_ != nullptr; }

signals:
    // On the UI thread, once per signal received.
    void Signalled(int signalNumber);

private:
    void ReadPipe();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zuzu::gui
