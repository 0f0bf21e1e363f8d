// The crawl's own HTTP client against a scripted server on 127.0.0.1: each way a server may frame,
// cut short or withhold an answer, and the kept-alive connections it reuses.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "HttpClient.h"

namespace {

using sitecheck::HttpClient;

// Answers each request with the bytes scripted for its path (or "METHOD path"); connections stay
// open unless the script closes them.
class ScriptedServer : public QObject {
 public:
  // Empty bytes, as for /silent, write nothing and leave the connection open, so the client can
  // only time out.
  struct Script {
    QByteArray bytes;
    bool close = false;       // close the connection after the bytes
    bool firstOnly = false;   // on a connection's later requests, close without a word
  };

  // connections and closed count over the server's whole life; readyRead hands every arrival to
  // Serve.
  ScriptedServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
      }
    });
  }
  int Port() const { return server_.serverPort(); }
  void On(const QByteArray& path, Script script) { scripts_[path] = std::move(script); }

  int connections = 0, closed = 0;
  QList<QByteArray> requests;  // "METHOD path"

 private:
  // A per-socket buffer lets one request arrive in pieces or several arrive in one read. Each
  // block ending in a blank line is one request, and only its first line is read. Request bodies
  // are ignored.
  void Serve(QTcpSocket* socket) {
    QByteArray& pending = buffers_[socket];
    pending += socket->readAll();
    for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0;) {
      const QList<QByteArray> words = pending.left(pending.indexOf("\r\n")).split(' ');
      pending.remove(0, end + 4);
      const QByteArray method = words.value(0), path = words.value(1);
      requests.push_back(method + ' ' + path);
      // served is how many requests this connection carried before this one, so firstOnly lets
      // only a connection's first request through.
      const int served = served_[socket]++;
      // A "METHOD path" script wins over the bare path, so HEAD /length gets headers only.
      const QByteArray key = scripts_.contains(method + ' ' + path) ? method + ' ' + path : path;
      // The request is still recorded and the connection stays open.
      if (!scripts_.contains(key)) continue;  // no script: never answered
      const Script& s = scripts_[key];
      // Returning after a close drops any requests still buffered on that socket.
      if (s.firstOnly && served > 0) {
        socket->disconnectFromHost();
        return;
      }
      socket->write(s.bytes);
      if (s.close) {
        socket->disconnectFromHost();
        return;
      }
    }
  }

  QTcpServer server_;
  QMap<QByteArray, Script> scripts_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  QMap<QTcpSocket*, int> served_;
};

// Content-Length is the body's size, so the connection can carry the next answer.
QByteArray Ok(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n\r\n" + body;
}

// Runs a nested event loop until the done callback or a 10 s guard. The body callback answers
// wantBody, and done is checked before exec in case Start finished at once.
HttpClient::Result Fetch(HttpClient& client, int port, const std::string& path, bool head = false,
                         bool wantBody = true) {
  HttpClient::Result out;
  QEventLoop loop;
  bool done = false;
  client.Start("127.0.0.1", port, path, head, [&](const HttpClient::Result&, std::int64_t) { return wantBody; },
               [&](HttpClient::Result& r) {
                 out = r;
                 done = true;
                 loop.quit();
               });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  EXPECT_TRUE(done) << path;
  return out;
}

// A fresh client per case keeps a connection a case left open or broken from reaching the next
// one.
TEST(HttpClientTest, AnswersAsTheServerFramedThem) {
  ScriptedServer server;
  server.On("/length", {Ok("hello")});
  server.On("/chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"});
  server.On("/until-close", {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbye", true});
  server.On("/continue", {"HTTP/1.1 100 Continue\r\n\r\n" + Ok("after")});
  server.On("/cut", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true});
  server.On("/cut-chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true});
  server.On("/silent", {});
  server.On("/garbage", {"SSH-2.0-x\r\n\r\n"});
  server.On("/bad-status", {"HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n"});
  server.On("/bad-chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"});
  // A length that is no number is read as none: the body runs to the close.
  server.On("/bad-length", {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nxx", true});
  server.On("/big", {"HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n0123456789abc"});
  server.On("/big-chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n0123456\r\n7\r\n789abcd\r\n0\r\n\r\n"});
  server.On("/exact", {Ok("0123456789ab")});
  server.On("/moved", {"HTTP/1.1 301 Moved\r\nLocation: /length\r\nContent-Length: 0\r\n\r\n"});
  server.On("/no-content", {"HTTP/1.1 204 No Content\r\n\r\n"});
  server.On("HEAD /length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"});

  struct Case {
    std::string path;
    bool head;
    int status;
    std::string error;
    QByteArray body;
    bool tooLarge = false;
    bool bodyLost = false;
  };
  // /big's 13 bytes exceed the 12 allowed and /exact's 12 do not. A response cut short of its
  // declared length or chunks, or not HTTP at all, gives status 0 with "connection closed". A bad
  // chunk size keeps status 200 but sets bodyLost.
  const Case cases[] = {
      {"/length", false, 200, "", "hello"},
      {"/chunked", false, 200, "", "hello world"},
      {"/until-close", false, 200, "", "bye"},
      {"/continue", false, 200, "", "after"},
      {"/cut", false, 0, "connection closed", ""},
      {"/cut-chunked", false, 0, "connection closed", ""},
      {"/silent", false, 0, "timed out", ""},
      {"/garbage", false, 0, "connection closed", ""},
      {"/bad-status", false, 0, "connection closed", ""},
      {"/bad-chunk", false, 200, "", "", false, true},
      {"/bad-length", false, 200, "", "xx"},
      {"/big", false, 200, "", "", true},
      {"/big-chunked", false, 200, "", "", true},
      {"/exact", false, 200, "", "0123456789ab"},
      {"/moved", false, 301, "", ""},
      {"/no-content", false, 204, "", ""},
      {"/length", true, 200, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.head ? " HEAD" : ""));
    HttpClient client("tester", 300, 12);  // bodies of at most 12 bytes
    const HttpClient::Result r = Fetch(client, server.Port(), c.path, c.head);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(QByteArray::fromStdString(r.body), c.body);
    EXPECT_EQ(r.tooLarge, c.tooLarge);
    EXPECT_EQ(r.bodyLost, c.bodyLost);
  }
  HttpClient client("tester", 300, 12);
  // A 301 is not followed: the client reports the Location as sent.
  const HttpClient::Result moved = Fetch(client, server.Port(), "/moved");
  EXPECT_TRUE(moved.hasLocation);
  EXPECT_EQ(moved.location, "/length");
  // The same client now reuses its connection, and the content type comes from the response
  // header.
  EXPECT_EQ(Fetch(client, server.Port(), "/length").contentType, "text/html");
}

TEST(HttpClientTest, ConnectionsAreKeptAliveAndRenewed) {
  ScriptedServer server;
  server.On("/a", {Ok("a")});
  server.On("HEAD /a", {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n"});
  server.On("/b", {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb"});
  server.On("/bye", {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\nbye"});
  server.On("/unread", {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!"});
  server.On("/first-only", {Ok("fresh"), false, true});
  // The third argument is the largest body accepted, 1000 bytes here, so none of these answers is
  // too large.
  HttpClient client("tester", 2000, 1000);
  const int port = server.Port();

  // One connection for a run of answers, bodies read or let go, HEAD or GET.
  for (const char* path : {"/a", "/b", "/a"}) EXPECT_EQ(Fetch(client, port, path).status, 200);
  // The 9-byte body is not wanted, yet the connection is still reused afterwards.
  EXPECT_EQ(Fetch(client, port, "/unread", false, false).status, 404);
  EXPECT_EQ(Fetch(client, port, "/a", true).status, 200);
  EXPECT_EQ(Fetch(client, port, "/a").body, "a");
  EXPECT_EQ(server.connections, 1);
  // The server's close is honoured: the next request opens a new connection.
  EXPECT_EQ(Fetch(client, port, "/bye").body, "bye");
  EXPECT_EQ(Fetch(client, port, "/a").body, "a");
  EXPECT_EQ(server.connections, 2);
  // A kept connection the server drops without answering is asked again on a new one.
  const HttpClient::Result again = Fetch(client, port, "/first-only");
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.body, "fresh");
  EXPECT_EQ(server.connections, 3);
}

TEST(HttpClientTest, FewIdleConnectionsAreKeptWhenManyHostsWereAsked) {
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  HttpClient client("tester", 2000, 1000);
  // One fetch to each of 100 hosts; the client outlives none of them, since servers is declared
  // first.
  for (int i = 0; i < 100; ++i) {
    servers.push_back(std::make_unique<ScriptedServer>());
    servers.back()->On("/", {Ok("x")});
    ASSERT_EQ(Fetch(client, servers.back()->Port(), "/").body, "x");
  }
  // Lets the client's closes reach the servers and show in closed before counting.
  QEventLoop settle;
  QTimer::singleShot(100, &settle, &QEventLoop::quit);
  settle.exec();
  int open = 0;
  for (const auto& s : servers) open += s->connections - s->closed;
  EXPECT_GT(open, 0);
  EXPECT_LE(open, 64);
}

TEST(HttpClientTest, RefusedConnectionsAndAbortedRequests) {
  int closedPort = 0;
  {
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    closedPort = gone.serverPort();
  }
  HttpClient client("tester", 2000, 1000);
  EXPECT_EQ(Fetch(client, closedPort, "/").error, "connection refused");

  // An aborted request is never answered; the next one is.
  ScriptedServer server;
  server.On("/a", {Ok("a")});
  bool called = false;
  // Aborted before the event loop runs: the callback never fires and the server records only the
  // later GET /a.
  const int id = client.Start("127.0.0.1", server.Port(), "/a", false,
                              [](const HttpClient::Result&, std::int64_t) { return true; },
                              [&](HttpClient::Result&) { called = true; });
  client.Abort(id);
  EXPECT_EQ(Fetch(client, server.Port(), "/a").body, "a");
  EXPECT_FALSE(called);
  EXPECT_EQ(server.requests, QList<QByteArray>{"GET /a"});
}

}  // namespace
