#include "gui/InstanceServer.h"

#include "platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace zuzu::gui {
namespace {

// A client that does not finish its request in this time is dropped; the
// second start itself gives up after a second.
constexpr int kClientTimeoutMs = 2000;

} // namespace

TInstanceServer::TInstanceServer(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            Serve(client);
        }
    });
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& socketPath, QString& error) {
    QLocalServer::removeServer(socketPath);
    if (!server_->listen(socketPath)) {
        error = server_->errorString();
        return false;
    }
    return true;
}

void TInstanceServer::Serve(QLocalSocket* client) {
    client->setReadBufferSize(64);
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    QTimer::singleShot(kClientTimeoutMs, client, [client] { client->abort(); });
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
        const QByteArray request(platform::kShowRequest.data(),
                                 static_cast<qsizetype>(platform::kShowRequest.size()));
        // Only the request itself is ever read: anything else ends the talk.
        const QByteArray got = client->peek(request.size());
        if (!request.startsWith(got)) {
            client->abort();
            return;
        }
        if (got.size() < request.size()) {
            return; // the rest is on its way
        }
        client->read(request.size());
        emit ShowRequested();
        client->write(platform::kShownReply.data(),
                      static_cast<qint64>(platform::kShownReply.size()));
        client->disconnectFromServer();
    });
}

} // namespace zuzu::gui
