// HTTP/1.1 over plain TCP for the crawl, on the calling thread's event loop: connections are kept
// alive per host and reused, so that a crawl of many small pages costs a request and a read or two
// per page instead of a connection and a round of the general client's machinery.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sitecheck {

// A line of a header or of robots.txt without the blanks and tabs around it and its CR.
inline std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

class HttpClient {
 public:
  struct Result {
    int status = 0;          // 0 when no answer came
    std::string error;       // "connection refused", "host not found", "timed out",
                             // "connection closed" (also for what is not HTTP), ...; empty
                             // when an answer came
    bool tooLarge = false;   // a kept body passed the limit (status is known)
    bool bodyLost = false;   // the body's framing broke (status is known)
    QByteArray contentType, location;
    bool hasLocation = false;
    std::string body;        // only when the head callback asked for it
  };
  // Called once the status and headers are in: whether the body is wanted. length is the
  // announced Content-Length, -1 when none.
  using OnHead = std::function<bool(const Result&, std::int64_t length)>;
  using OnDone = std::function<void(Result&)>;

  // timeoutMs: the longest wait for the next bytes (0 or less: none); maxBody: a kept body longer
  // than this ends the request with tooLarge.
  HttpClient(std::string userAgent, int timeoutMs, std::int64_t maxBody);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // host as the address writes it (an IPv6 address in brackets), target the path and query as
  // sent. Returns a number for Abort. done is called once, from the event loop, never from here.
  int Start(const std::string& host, int port, const std::string& target, bool head, OnHead onHead,
            OnDone done);
  // Ends a request without calling it back.
  void Abort(int id);
  void AbortAll();

 private:
  struct Connection;
  struct Request;
  struct HostEntry;

  void Resolve(const std::shared_ptr<Request>& request);
  void Assign(const std::shared_ptr<Request>& request);
  void Connect(const std::shared_ptr<Request>& request, const std::shared_ptr<Connection>& c);
  void Send(const std::shared_ptr<Connection>& c);
  void Readable(const std::shared_ptr<Connection>& c);
  void Writable(const std::shared_ptr<Connection>& c);
  // Works through the buffered bytes; false when the connection was given up.
  bool Parse(const std::shared_ptr<Connection>& c);
  void Closed(const std::shared_ptr<Connection>& c, int error);
  void Finish(const std::shared_ptr<Request>& request, Result& result);
  void Fail(const std::shared_ptr<Request>& request, std::string error);
  void Drop(std::shared_ptr<Connection> c);
  void Release(std::shared_ptr<Connection> c);
  void Sweep();

  std::string userAgent_;
  int timeoutMs_;
  std::int64_t maxBody_;
  int nextId_ = 1;
  std::unordered_map<int, std::shared_ptr<Request>> requests_;
  std::unordered_map<std::string, std::shared_ptr<HostEntry>> hosts_;
  // Idle connections, oldest first (some entries since taken again), so that a crawl touching
  // many hosts keeps few of them open.
  std::deque<std::weak_ptr<Connection>> idleOrder_;
  std::size_t idleCount_ = 0;
  QObject context_;  // where deferred calls run
  QElapsedTimer clock_;
  QTimer sweep_;  // ends the requests that waited too long
};

}  // namespace sitecheck
