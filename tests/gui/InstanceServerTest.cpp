// A second start reaches the running pet through the socket beside the
// lock: the request shows the main window and is answered; a stranger's
// bytes and a missing or silent pet get nothing, and the second start ends
// within its bound.

#include "gui/InstanceServer.h"

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zuzu;
using namespace std::chrono_literals;

class InstanceServerTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartIsAnswered() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zuzu-Main-agent.sock"));
        // A file left by a crashed pet does not stand in the way.
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        gui::TInstanceServer server;
        QString error;
        QVERIFY2(server.Listen(path, error), qPrintable(error));
        QSignalSpy shown(&server, &gui::TInstanceServer::ShowRequested);

        // The asking side blocks, as a second start does; the pet's event
        // loop runs meanwhile.
        auto asked = std::async(std::launch::async, [&] {
            return platform::AskRunningInstanceToShow(path.toStdString(), 10s);
        });
        QTRY_VERIFY(asked.wait_for(0s) == std::future_status::ready);
        QVERIFY(asked.get());
        QCOMPARE(shown.size(), 1);
    }

    void strangersAreHungUpOn() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.sock"));
        gui::TInstanceServer server;
        QString error;
        QVERIFY(server.Listen(path, error));
        QSignalSpy shown(&server, &gui::TInstanceServer::ShowRequested);
        QLocalSocket client;
        client.connectToServer(path);
        QVERIFY(client.waitForConnected(5000));
        client.write("GET / HTTP/1.0\r\n\r\n");
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(shown.size(), 0);
    }

    void noPetOrASilentOneEndsTheSecondStart() {
        QTemporaryDir dir;
        QVERIFY(!platform::AskRunningInstanceToShow(dir.filePath("none.sock").toStdString(), 5s));

        // Something listens but never answers: the bound ends the wait.
        const std::string path = dir.filePath("silent.sock").toStdString();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(fd, 4) == 0);
        const auto started = std::chrono::steady_clock::now();
        QVERIFY(!platform::AskRunningInstanceToShow(path, 200ms));
        QVERIFY(std::chrono::steady_clock::now() - started < 5s);
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(InstanceServerTest)
#include "InstanceServerTest.moc"
