/*
 * Sends GET requests that report the URL and HTTP status when they finish. Also tells whether the
 * machine seems online, asking the network information backend first and the network interfaces
 * second.
 */
#include "gui/WebNavigator.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zuzu::gui {
namespace {

// No answer of an upload is worth holding a connection open for longer.
constexpr int kUploadTimeoutMs = 30'000;

} // namespace

TNetworkNavigator::TNetworkNavigator(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

void TNetworkNavigator::NavigateTo(const QString& url) {
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    request.setTransferTimeout(kUploadTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    // The status attribute is empty and reads as 0 when no HTTP answer arrived, as on a timeout;
    // the reply is released only after this handler returns.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        emit Finished(url, status);
    });
}

bool IsOnline() {
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation* info = QNetworkInformation::instance();
            info != nullptr && info->reachability() != QNetworkInformation::Reachability::Unknown) {
            // Only Online and Site count; Local and Disconnected give false.
            return info->reachability() == QNetworkInformation::Reachability::Online ||
                   info->reachability() == QNetworkInformation::Reachability::Site;
        }
    }
    // Without a backend that knows, any interface that is up, running and not loopback counts as
    // online.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            return true;
        }
    }
    return false;
}

} // namespace zuzu::gui
