/*
 * A non-blocking HTTP/1.1 client over raw POSIX sockets, driven by Qt socket notifiers and timers
 * on one event loop. Start records a request and, on the next loop turn, Resolve finds the
 * addresses once per host:port key (a literal address skips the lookup), then Assign either reuses
 * an idle kept connection or has Connect try each address in turn. Send writes a GET or HEAD,
 * Writable and Readable move bytes, and Parse reads the head, asks onHead whether the body is
 * wanted, and frames the body by length, by chunks or by the server's close. A request ends
 * through Finish, which removes it from requests_ before running done, so done runs at most once;
 * Abort removes a request without running done. Kept connections return to their host's idle list
 * through Release, at most kMaxIdle across all hosts, and Sweep fails requests that have been
 * quiet longer than the time-out.
 */
#include "HttpClient.h"

#include "Ascii.h"

#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace sitecheck {

namespace {

// A read shorter than this ends Readable's loop, as the socket is then taken to be drained.
constexpr std::size_t kReadSize = 64 * 1024;
// Bounds both an unfinished head and an unfinished chunk-size line; beyond it the answer is
// treated as corrupt or broken.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
// A total over all hosts, counted in idleCount_.
constexpr std::size_t kMaxIdle = 64;
constexpr char kClosed[] = "connection closed";

// Each comma-separated item is trimmed and compared ignoring case, so "Keep-Alive, Upgrade" holds
// "keep-alive"; an empty list holds nothing.
bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (html::EqualsIgnoringCase(TrimLine(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The texts the general client gives for the same failures, so that reports read alike.
std::string ConnectError(int error) {
  switch (error) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "timed out";
    case ENETUNREACH: return "Network unreachable";
    case EHOSTUNREACH: return "Host unreachable";
    case EADDRNOTAVAIL: return "The address is not available";
    case EACCES: case EPERM: return "Permission denied";
    case ECONNRESET: case EPIPE: return kClosed;
    default: return std::strerror(error);
  }
}

// The notifier may be the one calling: it goes once the call has returned.
void Retire(std::unique_ptr<QSocketNotifier>& notifier) {
  // Disabled first so it fires no more; release gives up ownership and deleteLater defers the
  // deletion to the event loop.
  if (!notifier) return;
  notifier->setEnabled(false);
  notifier.release()->deleteLater();
}

}  // namespace

// Shared by all requests to one host:port key; waiting holds requests queued while a lookup runs,
// and idle holds kept connections ready for reuse.
struct HttpClient::HostEntry {
  bool resolving = false, resolved = false;
  std::vector<QHostAddress> addresses;
  std::vector<std::shared_ptr<Request>> waiting;
  std::vector<std::shared_ptr<Connection>> idle;
};

struct HttpClient::Connection {
  enum class Mode { None, Length, Chunked, UntilClose };
  int fd = -1;
  std::unique_ptr<QSocketNotifier> reader, writer;
  std::string hostKey;
  // Index into the host entry's addresses; Writable advances it when a pending connect fails, so
  // Connect resumes at the next address.
  std::size_t address = 0;  // the one being tried
  // reused marks a connection taken from the idle list; Closed uses it with gotBytes to tell a
  // server that dropped a kept connection from a real failure.
  bool connected = false, reused = false;
  std::string in, out;
  std::size_t inPos = 0, outPos = 0;
  std::shared_ptr<Request> request;
  // The answer being read.
  bool headDone = false, gotBytes = false, keepAlive = true, wantBody = false;
  Mode mode = Mode::None;
  // The bytes still due for a Length body, or for the current chunk in Chunked mode.
  std::int64_t remaining = 0;
  int chunkState = 0;  // 0 size line, 1 data, 2 the CR LF after data, 3 trailers

  ~Connection() {
    Retire(reader);
    Retire(writer);
    if (fd >= 0) ::close(fd);
  }
};

struct HttpClient::Request {
  int id = 0;
  std::string hostKey, host, target;
  int port = 80;
  bool head = false;
  OnHead onHead;
  OnDone done;
  std::shared_ptr<Connection> connection;
  // Milliseconds on clock_, set at Start and on each successful read; Sweep compares it with the
  // time-out.
  qint64 lastActive = 0;
  Result result;
};

HttpClient::HttpClient(std::string userAgent, int timeoutMs, std::int64_t maxBody)
    : userAgent_(std::move(userAgent)), timeoutMs_(timeoutMs), maxBody_(maxBody) {
  clock_.start();
  // The timer's slot runs through context_, so it stops being called once context_ is gone.
  QObject::connect(&sweep_, &QTimer::timeout, &context_, [this] { Sweep(); });
}

// Aborted requests get no done call, so destruction ends them silently.
HttpClient::~HttpClient() { AbortAll(); }

int HttpClient::Start(const std::string& host, int port, const std::string& target, bool head,
                      OnHead onHead, OnDone done) {
  auto request = std::make_shared<Request>();
  request->id = nextId_++;
  request->host = host;
  // IPv6 brackets are stripped: "[::1]" with port 8080 becomes host "::1" and key "::1:8080"; Send
  // puts the brackets back in the Host header.
  if (request->host.size() > 1 && request->host.front() == '[' && request->host.back() == ']')
    request->host = request->host.substr(1, request->host.size() - 2);
  request->port = port;
  request->hostKey = request->host + ':' + std::to_string(port);
  request->target = target.empty() ? "/" : target;
  request->head = head;
  request->onHead = std::move(onHead);
  request->done = std::move(done);
  requests_[request->id] = request;
  request->lastActive = clock_.elapsed();
  // Checked often enough that a request ends within an eighth of the time-out after it.
  if (timeoutMs_ > 0 && !sweep_.isActive()) sweep_.start(std::max(5, timeoutMs_ / 8));
  // Work that might end the request at once waits for the event loop, so that done never runs
  // inside Start.
  QTimer::singleShot(0, &context_, [this, request] {
    // The request may have been aborted, or already given a connection, before this turn came.
    if (requests_.count(request->id) && !request->connection) Resolve(request);
  });
  return request->id;
}

void HttpClient::Sweep() {
  const qint64 now = clock_.elapsed();
  std::vector<std::shared_ptr<Request>> late;
  // Late requests are gathered first because Drop and Fail change requests_ while it would be
  // walked.
  for (const auto& [id, r] : requests_)
    if (now - r->lastActive >= timeoutMs_) late.push_back(r);
  for (const auto& r : late) {
    // A done callback run for an earlier late request may have aborted this one.
    if (!requests_.count(r->id)) continue;
    if (r->connection) Drop(r->connection);
    Fail(r, "timed out");
  }
  if (requests_.empty()) sweep_.stop();
}

void HttpClient::Abort(int id) {
  const auto found = requests_.find(id);
  if (found == requests_.end()) return;
  std::shared_ptr<Request> r = found->second;
  requests_.erase(found);
  if (r->connection) Drop(r->connection);
}

void HttpClient::AbortAll() {
  // Ids are copied because Abort erases from requests_; the idle lists are copied below because
  // Drop removes from them.
  std::vector<int> ids;
  for (const auto& [id, r] : requests_) ids.push_back(id);
  for (int id : ids) Abort(id);
  for (auto& [key, host] : hosts_) {
    for (const auto& c : std::vector<std::shared_ptr<Connection>>(host->idle)) Drop(c);
    host->waiting.clear();
  }
  sweep_.stop();
}

void HttpClient::Resolve(const std::shared_ptr<Request>& request) {
  // Created on first use and kept: once resolved, the addresses (even none) serve every later
  // request to the key.
  std::shared_ptr<HostEntry>& entry = hosts_[request->hostKey];
  if (!entry) entry = std::make_shared<HostEntry>();
  if (entry->resolved) {
    Assign(request);
    return;
  }
  entry->waiting.push_back(request);
  if (entry->resolving) return;
  // A literal address needs no lookup and is resolved at once, below.
  const QHostAddress literal(QString::fromStdString(request->host));
  if (!literal.isNull()) {
    entry->addresses = {literal};
    entry->resolved = true;
  } else {
    entry->resolving = true;
    // The entry is captured by shared_ptr, so it outlives a hosts_ change during the lookup; the
    // callback runs only while context_ lives.
    QHostInfo::lookupHost(QString::fromStdString(request->host), &context_,
                          [this, entry](const QHostInfo& info) {
                            entry->resolving = false;
                            entry->resolved = true;
                            // IPv4 first: the general client prefers it too.
                            for (const QHostAddress& a : info.addresses())
                              if (a.protocol() == QAbstractSocket::IPv4Protocol) entry->addresses.push_back(a);
                            for (const QHostAddress& a : info.addresses())
                              if (a.protocol() == QAbstractSocket::IPv6Protocol) entry->addresses.push_back(a);
                            // Moved out and cleared first, so the loop walks its own list while
                            // Assign runs callbacks; aborted requests are skipped.
                            std::vector<std::shared_ptr<Request>> waiting = std::move(entry->waiting);
                            entry->waiting.clear();
                            for (const auto& r : waiting)
                              if (requests_.count(r->id)) Assign(r);
                          });
    return;
  }
  std::vector<std::shared_ptr<Request>> waiting = std::move(entry->waiting);
  entry->waiting.clear();
  for (const auto& r : waiting) Assign(r);
}

void HttpClient::Assign(const std::shared_ptr<Request>& request) {
  HostEntry& entry = *hosts_[request->hostKey];
  // An empty address list means the lookup found nothing, and every later request to the key fails
  // the same way.
  if (entry.addresses.empty()) {
    Fail(request, "host not found");
    return;
  }
  request->connection.reset();
  // The most recently idled connection is taken, and the request is sent on it at once since it is
  // already connected.
  if (!entry.idle.empty()) {
    std::shared_ptr<Connection> c = std::move(entry.idle.back());
    entry.idle.pop_back();
    --idleCount_;
    c->request = request;
    c->reused = true;
    request->connection = c;
    Send(c);
    return;
  }
  auto c = std::make_shared<Connection>();
  c->hostKey = request->hostKey;
  c->request = request;
  request->connection = c;
  Connect(request, c);
}

void HttpClient::Connect(const std::shared_ptr<Request>& request, const std::shared_ptr<Connection>& c) {
  HostEntry& entry = *hosts_[request->hostKey];
  int lastError = ECONNREFUSED;
  // Each attempt first retires the previous socket and notifiers, so Writable may call Connect
  // again on the same Connection for the next address.
  for (; c->address < entry.addresses.size(); ++c->address) {
    const QHostAddress& a = entry.addresses[c->address];
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
      auto* six = reinterpret_cast<sockaddr_in6*>(&storage);
      six->sin6_family = AF_INET6;
      six->sin6_port = htons(quint16(request->port));
      const Q_IPV6ADDR raw = a.toIPv6Address();
      std::memcpy(&six->sin6_addr, &raw, sizeof raw);
      six->sin6_scope_id = a.scopeId().toUInt();
      length = sizeof(sockaddr_in6);
    } else {
      auto* four = reinterpret_cast<sockaddr_in*>(&storage);
      four->sin_family = AF_INET;
      four->sin_port = htons(quint16(request->port));
      four->sin_addr.s_addr = htonl(a.toIPv4Address());
      length = sizeof(sockaddr_in);
    }
    Retire(c->reader);
    Retire(c->writer);
    if (c->fd >= 0) ::close(c->fd);
    c->fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->fd < 0) {
      lastError = errno;
      continue;
    }
    const int one = 1;
    ::setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The notifiers hold only a weak reference, so a notifier firing after the Connection is freed
    // does nothing.
    std::weak_ptr<Connection> weak = c;
    c->reader = std::make_unique<QSocketNotifier>(c->fd, QSocketNotifier::Read);
    c->reader->setEnabled(false);
    QObject::connect(c->reader.get(), &QSocketNotifier::activated, &context_, [this, weak] {
      if (auto c = weak.lock()) Readable(c);
    });
    c->writer = std::make_unique<QSocketNotifier>(c->fd, QSocketNotifier::Write);
    c->writer->setEnabled(false);
    QObject::connect(c->writer.get(), &QSocketNotifier::activated, &context_, [this, weak] {
      if (auto c = weak.lock()) Writable(c);
    });
    if (::connect(c->fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
      c->connected = true;
      Send(c);
      return;
    }
    // The connect is pending: its outcome is read in Writable once the socket becomes writable.
    if (errno == EINPROGRESS) {
      c->writer->setEnabled(true);
      return;
    }
    lastError = errno;
  }
  // Every address failed; lastError is the last one's error, or ECONNREFUSED if the loop never
  // ran.
  Drop(c);
  Fail(request, ConnectError(lastError));
}

void HttpClient::Send(const std::shared_ptr<Connection>& c) {
  const Request& r = *c->request;
  // A reused connection still carries the previous answer's state, so all of it is reset here.
  c->headDone = c->gotBytes = c->wantBody = false;
  c->keepAlive = true;
  c->mode = Connection::Mode::None;
  c->chunkState = 0;
  c->out.clear();
  c->outPos = 0;
  c->out.append(r.head ? "HEAD " : "GET ").append(r.target).append(" HTTP/1.1\r\nHost: ");
  if (r.host.find(':') != std::string::npos) c->out.append("[").append(r.host).append("]");
  else c->out.append(r.host);
  // For host "::1" and port 8080 the header reads "Host: [::1]:8080"; port 80 is left out.
  if (r.port != 80) c->out.append(":").append(std::to_string(r.port));
  c->out.append("\r\nUser-Agent: ").append(userAgent_)
      .append("\r\nAccept: text/html, */*\r\nConnection: keep-alive\r\n\r\n");
  c->reader->setEnabled(true);
  // Writes at once; Writable enables the write notifier only if the socket cannot take the whole
  // request.
  Writable(c);
}

void HttpClient::Writable(const std::shared_ptr<Connection>& c) {
  if (c->fd < 0) return;  // dropped while its turn was due
  // Here a writable socket ends a pending connect: SO_ERROR tells whether it succeeded, and on
  // failure the next address is tried.
  if (!c->connected) {
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
      std::shared_ptr<Request> r = c->request;
      if (!r) return Drop(c);
      HostEntry& entry = *hosts_[r->hostKey];
      if (++c->address < entry.addresses.size()) return Connect(r, c);
      Drop(c);
      return Fail(r, ConnectError(error));
    }
    c->connected = true;
    c->writer->setEnabled(false);
    return Send(c);
  }
  while (c->outPos < c->out.size()) {
    const ssize_t n = ::send(c->fd, c->out.data() + c->outPos, c->out.size() - c->outPos, MSG_NOSIGNAL);
    if (n > 0) {
      c->outPos += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      c->writer->setEnabled(true);
      return;
    }
    // A send that returns zero is treated as a broken pipe.
    return Closed(c, n < 0 ? errno : EPIPE);
  }
  c->writer->setEnabled(false);
}

void HttpClient::Readable(const std::shared_ptr<Connection>& c) {
  if (c->fd < 0) return;
  char buffer[kReadSize];
  for (;;) {
    const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
    if (n > 0) {
      // Data on a connection with no request, such as an idle one, cannot belong to anything.
      if (!c->request) return Drop(c);  // nothing was asked: the connection is no use
      c->gotBytes = true;
      c->in.append(buffer, std::size_t(n));
      if (std::size_t(n) < sizeof buffer) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The end, or a failure: what came before it is read first.
    if (c->request && c->inPos < c->in.size() && !Parse(c)) return;
    return Closed(c, n < 0 ? errno : 0);
  }
  if (c->request) {
    // Any answer bytes count as activity, postponing Sweep's time-out.
    c->request->lastActive = clock_.elapsed();
    Parse(c);
  }
}

// Returns false when it has ended the request (connection released or dropped), true when it needs
// more bytes.
bool HttpClient::Parse(const std::shared_ptr<Connection>& c) {
  std::shared_ptr<Request> r = c->request;
  Result& result = r->result;
  auto complete = [&] {
    // Leftover bytes after a full answer mean the stream is out of step, so the connection is not
    // kept.
    if (c->inPos < c->in.size()) c->keepAlive = false;  // bytes nobody asked for
    Release(c);
    Finish(r, result);
    return false;
  };
  // What is not HTTP ends the connection as if the server had closed it, which is how the
  // general client words it.
  auto corrupt = [&] {
    Drop(c);
    Fail(r, kClosed);
    return false;
  };
  // A body whose framing breaks: the status stands, the body is lost.
  auto broken = [&] {
    result.body.clear();
    result.bodyLost = true;
    Drop(c);
    Finish(r, result);
    return false;
  };
  auto tooLarge = [&] {
    result.tooLarge = true;
    result.body.clear();
    Drop(c);
    Finish(r, result);
    return false;
  };
  // A loop because interim 1xx answers come before the real one.
  while (!c->headDone) {
    const std::string_view in = std::string_view(c->in).substr(c->inPos);
    // The head ends at whichever comes first, a CR LF blank line or a bare LF one: in "HTTP/1.1
    // 200 OK\r\nA: b\r\n\r\n" the "\n\r\n" ends it and 3 bytes are skipped.
    std::size_t end = in.find("\n\r\n"), skip = 3;
    if (const std::size_t bare = in.find("\n\n"); bare != std::string_view::npos && bare < end) {
      end = bare;
      skip = 2;
    }
    if (end == std::string_view::npos) {
      // Once 5 bytes are in, anything not starting "HTTP/" cannot become a valid head.
      if (in.size() > kMaxHeaderBytes || (in.size() >= 5 && !in.starts_with("HTTP/"))) return corrupt();
      return true;
    }
    std::string_view head = in.substr(0, end);
    std::size_t lineEnd = head.find('\n');
    const std::string_view statusLine = TrimLine(head.substr(0, lineEnd));
    // "HTTP/1.1 200" is the shortest form accepted: version in 0 to 7, a blank at 8, three digits
    // in 9 to 11.
    if (!statusLine.starts_with("HTTP/") || statusLine.size() < 12 || statusLine[8] != ' ') return corrupt();
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
      if (statusLine[i] < '0' || statusLine[i] > '9') return corrupt();
      status = status * 10 + (statusLine[i] - '0');
    }
    c->inPos += end + skip;
    // The head of a 1xx answer is consumed, the status is not recorded, and the next head is read.
    if (status >= 100 && status < 200 && status != 101) continue;  // an interim answer
    const bool oneZero = statusLine.substr(5, 3) == "1.0";
    bool chunked = false, closeAsked = false, keepAsked = false;
    std::int64_t length = -1;
    result.status = status;
    while (lineEnd != std::string_view::npos) {
      head.remove_prefix(lineEnd + 1);
      lineEnd = head.find('\n');
      const std::string_view line = head.substr(0, lineEnd);
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = TrimLine(line.substr(0, colon)), value = TrimLine(line.substr(colon + 1));
      if (html::EqualsIgnoringCase(name, "content-length")) {
        std::int64_t n = 0;
        bool digits = !value.empty();
        for (char ch : value) {
          // The check comes before the multiply, so n * 10 + 9 can never overflow; "12a" or an
          // empty value counts as no length.
          if (ch < '0' || ch > '9' || n > (INT64_MAX - 9) / 10) {
            digits = false;
            break;
          }
          n = n * 10 + (ch - '0');
        }
        if (digits) length = n;  // else as if none was given
      } else if (html::EqualsIgnoringCase(name, "transfer-encoding")) {
        chunked = HasToken(value, "chunked");
      } else if (html::EqualsIgnoringCase(name, "connection")) {
        closeAsked = closeAsked || HasToken(value, "close");
        keepAsked = keepAsked || HasToken(value, "keep-alive");
      } else if (html::EqualsIgnoringCase(name, "content-type")) {
        result.contentType = QByteArray(value.data(), qsizetype(value.size()));
      } else if (html::EqualsIgnoringCase(name, "location")) {
        result.location = QByteArray(value.data(), qsizetype(value.size()));
        result.hasLocation = true;
      }
    }
    c->headDone = true;
    // HTTP/1.0 keeps the connection only when asked to; 1.1 keeps it unless told to close.
    c->keepAlive = oneZero ? keepAsked && !closeAsked : !closeAsked;
    using Mode = Connection::Mode;
    // HEAD, 204 and 304 have no body; chunked framing outranks a length.
    if (r->head || status == 204 || status == 304) c->mode = Mode::None;
    else if (chunked) c->mode = Mode::Chunked;
    else if (length >= 0) c->mode = Mode::Length;
    else c->mode = Mode::UntilClose;
    c->remaining = c->mode == Mode::Length ? length : 0;
    if (c->mode == Mode::UntilClose) c->keepAlive = false;
    // onHead receives -1 when the body is chunked or has no length.
    c->wantBody = r->onHead(result, chunked ? -1 : length);
    // A declared length over maxBody_ ends the request before any body is read.
    if (c->wantBody && c->mode == Mode::Length && length > maxBody_) return tooLarge();
    if (c->wantBody && c->mode == Mode::Length) result.body.reserve(std::size_t(length));
    // An unwanted body still on its way is not drained: the connection is closed instead of kept.
    if (!c->wantBody && c->mode == Mode::Length &&
        std::int64_t(c->in.size() - c->inPos) < c->remaining)
      c->keepAlive = false;  // a body not worth waiting for: the connection goes with it
    // No body is wanted and only the close would end it, so the answer ends now; keepAlive is
    // already false, so the connection is dropped.
    if (!c->wantBody && c->mode == Mode::UntilClose) return complete();
  }
  using Mode = Connection::Mode;
  // Unwanted bytes are still consumed, to find where the body ends.
  auto take = [&](std::size_t n) {
    if (c->wantBody) result.body.append(c->in, c->inPos, n);
    c->inPos += n;
  };
  switch (c->mode) {
    case Mode::None:
      return complete();
    case Mode::Length: {
      const std::size_t n = std::size_t(std::min<std::int64_t>(c->remaining, std::int64_t(c->in.size() - c->inPos)));
      take(n);
      c->remaining -= std::int64_t(n);
      if (c->remaining == 0) return complete();
      // An unwanted body not yet all here: keepAlive was cleared above, so the connection is
      // dropped.
      if (!c->wantBody) return complete();
      break;
    }
    // This body ends only when the server closes, which Closed treats as success.
    case Mode::UntilClose: {
      take(c->in.size() - c->inPos);
      if (std::int64_t(result.body.size()) > maxBody_) return tooLarge();
      break;
    }
    // States: 0 reads a size line, 1 copies chunk data, 2 expects the empty line after the data, 3
    // skips trailers until an empty line.
    case Mode::Chunked:
      for (;;) {
        const std::string_view in = std::string_view(c->in).substr(c->inPos);
        if (c->chunkState == 1) {
          if (in.empty()) break;
          const std::size_t n = std::size_t(std::min<std::int64_t>(c->remaining, std::int64_t(in.size())));
          take(n);
          c->remaining -= std::int64_t(n);
          if (std::int64_t(result.body.size()) > maxBody_) return tooLarge();
          if (c->remaining == 0) c->chunkState = 2;
          continue;
        }
        const std::size_t lineEnd = in.find('\n');
        if (lineEnd == std::string_view::npos) {
          if (in.size() > kMaxHeaderBytes) return broken();
          break;
        }
        const std::string_view line = TrimLine(in.substr(0, lineEnd));
        c->inPos += lineEnd + 1;
        if (c->chunkState == 2) {
          if (!line.empty()) return broken();
          c->chunkState = 0;
        } else if (c->chunkState == 0) {
          std::int64_t size = 0;
          std::size_t digits = 0;
          // Hex digits are read up to the first other character, so "1a;x=y" gives 26 and the
          // extension is ignored; at most 15 digits keeps the size in range.
          for (char ch : line) {
            int v = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
            if (v < 0) break;
            if (++digits > 15) return broken();
            size = size * 16 + v;
          }
          if (digits == 0) return broken();
          if (size == 0) {
            c->chunkState = 3;
          } else {
            c->remaining = size;
            c->chunkState = 1;
          }
        } else if (line.empty()) {  // the end of the trailers
          return complete();
        }
      }
      // An unwanted chunked body is not waited for: the answer ends with what has been read and
      // the connection goes.
      if (!c->wantBody) {
        c->keepAlive = false;
        return complete();
      }
      break;
  }
  // A fully consumed buffer is emptied, so in does not grow from answer to answer.
  if (c->inPos == c->in.size()) {
    c->in.clear();
    c->inPos = 0;
  }
  return true;
}

void HttpClient::Closed(const std::shared_ptr<Connection>& c, int error) {
  std::shared_ptr<Request> r = c->request;
  Drop(c);
  if (!r) return;
  // A clean close ends an UntilClose body: the answer is complete.
  if (c->headDone && c->mode == Connection::Mode::UntilClose && error == 0) {
    Finish(r, r->result);
  } else if (!c->connected) {
    Fail(r, ConnectError(error ? error : ECONNREFUSED));
  } else if (c->reused && !c->gotBytes) {
    // A kept connection the server had given up on: asked again on a new one.
    r->result = Result();
    Assign(r);
  } else {
    Fail(r, kClosed);
  }
}

// Takes the pointer by value: the caller's reference may be the request's own, which the first
// line resets, and the Connection must live to the end.
void HttpClient::Drop(std::shared_ptr<Connection> c) {
  if (c->request && c->request->connection == c) c->request->connection.reset();
  c->request.reset();
  Retire(c->reader);
  Retire(c->writer);
  if (c->fd >= 0) ::close(c->fd);
  // A fd of -1 makes Readable and Writable return if a notifier's call is still due.
  c->fd = -1;
  if (const auto host = hosts_.find(c->hostKey); host != hosts_.end()) {
    auto& idle = host->second->idle;
    const auto end = std::remove(idle.begin(), idle.end(), c);
    idleCount_ -= std::size_t(idle.end() - end);
    idle.erase(end, idle.end());
  }
}

// Also by value, for the same reason as Drop. The reader stays enabled, so a close or stray data
// from the server later drops the idle connection through Readable.
void HttpClient::Release(std::shared_ptr<Connection> c) {
  if (!c->keepAlive) return Drop(c);
  if (c->request && c->request->connection == c) c->request->connection.reset();
  c->request.reset();
  c->in.clear();
  c->inPos = 0;
  hosts_[c->hostKey]->idle.push_back(c);
  ++idleCount_;
  idleOrder_.push_back(c);
  // idleOrder_ holds weak references in release order; the oldest entries go first, skipping ones
  // reused, already closed, or just released.
  while (idleCount_ > kMaxIdle && !idleOrder_.empty()) {
    std::shared_ptr<Connection> old = idleOrder_.front().lock();
    idleOrder_.pop_front();
    if (old && old != c && !old->request && old->fd >= 0) Drop(old);
  }
  // Stale weak entries pile up as idle connections are reused or dropped; they are swept out once
  // there are more than 1024.
  if (idleOrder_.size() > 16 * kMaxIdle)
    std::erase_if(idleOrder_, [](const std::weak_ptr<Connection>& w) {
      const auto c = w.lock();
      return !c || c->request || c->fd < 0;
    });
}

void HttpClient::Finish(const std::shared_ptr<Request>& request, Result& result) {
  // A request already finished or aborted is left alone, so a second Finish or Fail does nothing.
  if (!requests_.erase(request->id)) return;
  request->connection.reset();
  if (requests_.empty()) sweep_.stop();
  // done is moved out before the call, so the callback may start or abort requests.
  OnDone done = std::move(request->done);
  done(result);
}

void HttpClient::Fail(const std::shared_ptr<Request>& request, std::string error) {
  Result result;
  result.error = std::move(error);
  Finish(request, result);
}

}  // namespace sitecheck
