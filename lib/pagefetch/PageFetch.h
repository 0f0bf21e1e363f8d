// Fetching a web page the way the suite's programs do: the request headers they send, cookies
// kept for the client's life, no proxy, redirects followed, and a wait that keeps the event
// queue served.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace pagefetch {

inline constexpr char kAccept[] = "text/html, */*";
inline constexpr char kContentType[] = "text/html";
inline constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

// Gives a client its cookie store, no proxy and the redirect rule.
void SetUpClient(QNetworkAccessManager& client);

// Whether an address is one the programs fetch: a valid http or https address with a host.
bool IsWebAddress(const QUrl& address);

// Starts a GET with the request headers; the reply gives up after timeoutMs without data.
QNetworkReply* Get(QNetworkAccessManager& client, const QUrl& address, int timeoutMs);

struct Page {
  bool ok = false;
  QByteArray body;         // when ok
  QByteArray contentType;  // the Content-Type header as sent
  QString error;           // when not ok: why
};
// Serves the event queue until the reply has finished and reads it; an HTTP status outside
// 200..299 counts as a failure. The reply is deleted later.
Page Finish(QNetworkReply* reply);

}  // namespace pagefetch
