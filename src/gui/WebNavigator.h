#pragma once
// Where the teach dialogue sends its upload: an address to load, whose
// answer nobody waits for. TNetworkNavigator sends it with Qt Network: the
// leaderboard window's browser could carry it too (its cookie says which pet
// taught the pair), but making that browser loads the whole web engine on
// the UI thread for one request.

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace zuzu::gui {

class IWebNavigator {
public:
    virtual ~IWebNavigator() = default;
    // Loads the address (an HTTP GET); returns at once.
    virtual void NavigateTo(const QString& url) = 0;
};

class TNetworkNavigator final : public QObject, public IWebNavigator {
    Q_OBJECT
public:
    explicit TNetworkNavigator(QObject* parent = nullptr);
    void NavigateTo(const QString& url) override;
    QNetworkAccessManager& Network() { return *network_; }

signals:
    // The server answered (status 0 when the request failed).
    void Finished(const QString& url, int status);

private:
    QNetworkAccessManager* network_;
};

// True when the system reports a reachable network: Qt's network
// information where a backend knows, else a network interface other than
// loopback that is up and running.
bool IsOnline();

} // namespace zuzu::gui
