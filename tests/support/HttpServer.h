// A small HTTP server on 127.0.0.1 for the grab tests: each path answers with fixed bytes, or
// takes the request and never answers. It runs on the test's thread, served by the window's
// own wait for the reply.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

class HttpServer : public QObject {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
  };

  HttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
      }
    });
  }

  QString Url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
  }

  // Every answer closes its connection.
  static QByteArray Response(const QByteArray& status, const QByteArray& headers,
                             const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  void Answer(const QByteArray& path, const QByteArray& response) { answers_[path] = response; }
  void NeverAnswer(const QByteArray& path) { silent_.insert(path, true); }
  // An answer to one method only ("HEAD"), before the path's own.
  void AnswerMethod(const QByteArray& method, const QByteArray& path, const QByteArray& response) {
    answers_[method + ' ' + path] = response;
  }

  const QList<Request>& Requests() const { return requests_; }

 private:
  void Serve(QTcpSocket* socket) {
    QByteArray& pending = buffers_[socket];
    pending += socket->readAll();
    const qsizetype end = pending.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = pending.left(end).split('\n');
    pending.clear();
    Request request;
    request.method = lines.value(0).split(' ').value(0);
    request.path = lines.value(0).split(' ').value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    requests_.push_back(request);
    if (silent_.contains(request.path)) return;
    const QByteArray byMethod = request.method + ' ' + request.path;
    socket->write(answers_.value(answers_.contains(byMethod) ? byMethod : request.path,
                                 Response("404 Not Found", "Content-Type: text/html\r\n", "gone")));
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QByteArray, QByteArray> answers_;
  QMap<QByteArray, bool> silent_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  QList<Request> requests_;
};
