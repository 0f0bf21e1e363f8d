/*
 * Sets up a Qt network client and runs one blocking GET on it. Get starts the request with fixed
 * headers and a transfer timeout. Finish then waits in a local event loop until the reply ends and
 * turns the reply into a Page.
 */
#include "PageFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace pagefetch {

void SetUpClient(QNetworkAccessManager& client) {
  // The jar is parented to the client, so it is deleted with the client and its cookies last for
  // the client's life.
  client.setCookieJar(new QNetworkCookieJar(&client));
  client.setProxy(QNetworkProxy::NoProxy);
  client.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool IsWebAddress(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && !address.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkReply* Get(QNetworkAccessManager& client, const QUrl& address, int timeoutMs) {
  QNetworkRequest request(address);
  request.setRawHeader("Accept", kAccept);
  request.setRawHeader("Content-Type", kContentType);
  request.setRawHeader("User-Agent", kUserAgent);
  request.setTransferTimeout(timeoutMs);
  return client.get(request);
}

Page Finish(QNetworkReply* reply) {
  if (!reply->isFinished()) {
    QEventLoop wait;
    // The nested loop serves other queued events while it waits. It quits on finished, which a
    // reply emits on success, on error and on timeout alike.
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
  }
  Page page;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (reply->error() != QNetworkReply::NoError) {
    page.error = reply->errorString();
  } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
    page.error = QStringLiteral("HTTP status %1").arg(status.toInt());
  } else {
    page.ok = true;
    page.body = reply->readAll();
  }
  // This is read for every outcome, failures included, before the reply is queued for deletion.
  page.contentType = reply->rawHeader("Content-Type");
  reply->deleteLater();
  return page;
}

}  // namespace pagefetch
