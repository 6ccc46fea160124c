#pragma once
// The running pet's side of a second start: a local socket beside the
// single-instance lock, private to the user, on which a second start asks
// for the main window (platform::AskRunningInstanceToShow). The socket is
// made only while the lock is held, so a file left by a crash is stale and
// may be removed.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace zuzu::gui {

class TInstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Listens on socketPath (a full path); false, with error set, when it
    // cannot. The pet then runs as before, unreachable by a second start.
    bool Listen(const QString& socketPath, QString& error);

signals:
    // A second start asked for the main window.
    void ShowRequested();

private:
    void Serve(QLocalSocket* client);

    QLocalServer* server_;
};

} // namespace zuzu::gui
