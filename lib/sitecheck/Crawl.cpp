// The crawl: a folder walked from its index page (every page of it audited, the ones no link
// reaches last), or a web site fetched breadth-first (plain http through our own client, https
// through Qt's), and every link target checked once.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <queue>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "Ascii.h"
#include "Audit.h"
#include "FileIo.h"
#include "HttpClient.h"
#include "PlainLinks.h"

namespace sitecheck {

namespace {

constexpr int kMaxHops = 10;
// Qt's client opens at most this many connections to one host.
constexpr int kConnectionsPerClient = 6;
constexpr char kTooLarge[] = "more than 10 MB";
constexpr char kDisallowed[] = "disallowed by robots.txt";
constexpr char kNotExternal[] = "external links not checked";
constexpr char kNotOnSite[] = "not on the site";
constexpr char kNotReached[] = "not checked: the crawl was stopped";

// How a target (fetched once, whatever fragments its links carry) fared.
struct Outcome {
  int status = 0;
  std::string error, redirect;
  bool skipped = false;
  std::string skipReason;
  bool done = false;
  int page = -1;  // the page report its content became, for its anchors
  int depth = -1;  // a page queued on the web: clicks from the start
};

// A link target as reports name it, and what is fetched or looked up for it.
struct TargetInfo {
  std::string key;
  std::string fragment;
  bool internal = true;
  Outcome* outcome = nullptr;  // a web crawl's outcome of key, once looked up
};

bool Bounded(int limit, int value) { return limit >= 0 && value > limit; }

// ---- robots.txt ----------------------------------------------------------------------------

struct Rule {
  std::string path;
  bool allow = false;
};

// Whether a robots.txt path pattern ('*' any run, '$' the end) matches the start of path.
bool PatternMatches(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return true;
  if (pattern == "$") return path.empty();
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= path.size(); ++i)
      if (PatternMatches(pattern.substr(1), path.substr(i))) return true;
    return false;
  }
  return !path.empty() && pattern.front() == path.front() &&
         PatternMatches(pattern.substr(1), path.substr(1));
}

class Robots {
 public:
  // The rules of the group for agent (its name a case-insensitive match), else of '*'.
  void Parse(std::string_view text, std::string_view agent) {
    const std::string me = html::LowerAscii(agent);
    std::vector<Rule> mine, any;
    bool haveMine = false;
    std::vector<std::string> groupAgents;
    bool inRules = false;
    std::vector<Rule> group;
    auto close = [&] {
      for (const std::string& a : groupAgents) {
        if (a == "*") any.insert(any.end(), group.begin(), group.end());
        else if (!a.empty() && me.find(a) != std::string::npos) {
          haveMine = true;
          mine.insert(mine.end(), group.begin(), group.end());
        }
      }
      groupAgents.clear();
      group.clear();
      inRules = false;
    };
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string field = html::LowerAscii(TrimLine(line.substr(0, colon)));
      const std::string_view value = TrimLine(line.substr(colon + 1));
      if (field == "user-agent") {
        if (inRules) close();
        groupAgents.push_back(html::LowerAscii(value));
      } else if (field == "allow" || field == "disallow") {
        inRules = true;
        if (!value.empty()) group.push_back({std::string(value), field == "allow"});
      }
    }
    close();
    rules_ = haveMine ? std::move(mine) : std::move(any);
  }

  // path: the address's path and query, encoded as sent.
  bool Allowed(std::string_view path) const {
    const Rule* best = nullptr;
    for (const Rule& r : rules_) {
      if (!PatternMatches(r.path, path)) continue;
      if (!best || r.path.size() > best->path.size() ||
          (r.path.size() == best->path.size() && r.allow))
        best = &r;
    }
    return !best || best->allow;
  }

 private:
  std::vector<Rule> rules_;
};

// ---- links ---------------------------------------------------------------------------------

bool HasWebScheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = html::LowerAscii(target.substr(0, colon));
  return scheme == "http" || scheme == "https";
}

// Whether the link names a scheme (mailto:, javascript:, http:, ...) rather than a path.
bool HasScheme(std::string_view target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char c = target[i];
    if (c == ':') return i > 0;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return false;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '%' && i + 2 < s.size() + 0 && (hi = HexValue(s[i + 1])) >= 0 &&
        (lo = HexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool HasAnchor(const PageFacts& facts, const std::string& fragment) {
  const std::string decoded = PercentDecoded(fragment);
  for (const std::string& a : facts.anchors)
    if (a == fragment || a == decoded) return true;
  return false;
}

// The link table of the report: each target with its outcome, fragments checked against the
// anchors of the page they point into (facts gives that page's facts, or nothing when the page
// was not read).
template <typename Targets>
void FillLinks(SiteReport& site, const Targets& targets,
               const std::unordered_map<std::string, Outcome>& outcomes,
               const std::function<const PageFacts*(const std::string& key, const Outcome&)>& facts) {
  for (const auto& [target, info] : targets) {
    LinkStatus link;
    link.target = target;
    link.internal = info.internal;
    const auto found = outcomes.find(info.key);
    if (found == outcomes.end() || !found->second.done) {
      link.skipped = true;
      link.skipReason = kNotReached;
    } else {
      const Outcome& o = found->second;
      link.status = o.status;
      link.error = o.error;
      link.redirect = o.redirect;
      link.skipped = o.skipped;
      link.skipReason = o.skipReason;
      if (!info.fragment.empty() && info.internal && !o.skipped && o.error.empty() &&
          o.status < 400) {
        const PageFacts* page = facts(info.key, o);
        if (page && !HasAnchor(*page, info.fragment)) link.error = "missing fragment #" + info.fragment;
      }
    }
    site.links.emplace(target, std::move(link));
  }
}

// ---- the web client ------------------------------------------------------------------------

std::string UrlKey(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded).toStdString();
}

// An address as the crawl compares them: fragment dropped, default port left out, dots of the
// path resolved.
QUrl Normalized(QUrl url) {
  url = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
  const QString scheme = url.scheme().toLower();
  url.setScheme(scheme);
  if ((scheme == QLatin1String("http") && url.port() == 80) ||
      (scheme == QLatin1String("https") && url.port() == 443))
    url.setPort(-1);
  if (url.path().isEmpty()) url.setPath(QStringLiteral("/"));
  return url;
}

std::string ErrorText(QNetworkReply::NetworkError error, const QNetworkReply& reply) {
  switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
      return "timed out";
    case QNetworkReply::ConnectionRefusedError:
      return "connection refused";
    case QNetworkReply::HostNotFoundError:
      return "host not found";
    case QNetworkReply::RemoteHostClosedError:
      return "connection closed";
    default:
      return reply.errorString().toStdString();
  }
}

bool IsHtml(const QByteArray& contentType) {
  const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
  return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml";
}

// Fetches pages and checks addresses with at most `jobs` requests in flight, a pause between two
// request starts to one host, redirects followed by hand (so their target is known) up to
// kMaxHops. Runs on the calling thread's event loop. Plain http goes through our own kept-alive
// connections, which cost a fraction of Qt's client per request; https through Qt's client.
class Web {
 public:
  struct Answer {
    int status = 0;
    std::string error, redirect;
    QUrl finalUrl;
    std::string body;  // pages only: the HTML body of a 2xx answer
    bool html = false;
  };
  using Done = std::function<void(Answer&)>;
  // Page: GET, the body kept when it is HTML; Text: GET, the body kept whatever it is; Check:
  // HEAD, then GET when HEAD fails.
  enum class Kind { Page, Text, Check };

  explicit Web(const Options& options)
      : options_(options), http_(options.userAgent, options.timeoutMs, kMaxPageBytes) {
    const int clients = std::max(1, (options.jobs + kConnectionsPerClient - 1) / kConnectionsPerClient);
    for (int i = 0; i < clients; ++i) {
      auto client = std::make_unique<QNetworkAccessManager>();
      client->setProxy(QNetworkProxy::NoProxy);
      client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
      clients_.push_back(std::move(client));
    }
    clock_.start();
    wake_.setSingleShot(true);
    QObject::connect(&wake_, &QTimer::timeout, [this] { Pump(); });
  }

  void Fetch(const QUrl& url, Kind kind, Done done) {
    if (stopped_) return;
    queue_.push_back(std::make_shared<Job>(Job{url, url, kind, kind == Kind::Check, 0, std::move(done)}));
    Pump();
  }

  // Serves the event loop until every request has ended or Stop was called.
  void Run() {
    if (Idle()) return;
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }

  void Stop() {
    stopped_ = true;
    queue_.clear();
    wake_.stop();
    for (QNetworkReply* reply : std::vector<QNetworkReply*>(inFlight_.begin(), inFlight_.end()))
      reply->abort();
    http_.AbortAll();
    plainInFlight_ = 0;
    if (Idle() && loop_) loop_->quit();
  }

  // Work done elsewhere for a request that has ended (a page examined on the pool) keeps Run
  // going until it is released.
  void Hold() { ++holds_; }
  void Release() {
    --holds_;
    if (stopped_) {
      if (Idle() && loop_) loop_->quit();
    } else {
      Pump();
    }
  }

  bool Stopped() const { return stopped_; }
  std::size_t Pending() const { return queue_.size() + InFlight(); }

 private:
  struct Job {
    QUrl url;      // asked for first
    QUrl current;  // after the redirects so far
    Kind kind;
    bool head;
    int hops;
    Done done;
    int status = 0;
    bool tooLarge = false;
    bool cut = false;  // ended by us once the status was known
  };

  std::size_t InFlight() const { return inFlight_.size() + plainInFlight_; }
  bool Idle() const { return queue_.empty() && InFlight() == 0 && holds_ == 0; }

  // Starts queued requests while slots are free and their hosts' pause has passed.
  void Pump() {
    if (stopped_) return;
    const qint64 now = clock_.elapsed();
    qint64 wait = -1;
    for (auto it = queue_.begin(); it != queue_.end() && int(InFlight()) < options_.jobs;) {
      if (options_.delayMs > 0) {
        const std::string host = (*it)->current.host().toStdString() + ':' +
                                 std::to_string((*it)->current.port());
        qint64& next = nextStart_[host];
        if (next > now) {
          wait = wait < 0 ? next - now : std::min(wait, next - now);
          ++it;
          continue;
        }
        next = now + options_.delayMs;
      }
      std::shared_ptr<Job> job = *it;
      it = queue_.erase(it);
      Start(job);
    }
    if (wait >= 0 && !wake_.isActive()) wake_.start(int(wait));
    if (Idle() && loop_) loop_->quit();
  }

  // Whether the body of an answer is read: pages' HTML and robots.txt, unless it redirects.
  static bool Keep(const Job& job, int status, bool hasLocation, const QByteArray& contentType) {
    const bool redirect = status >= 300 && status < 400 && hasLocation;
    return !job.head && job.kind != Kind::Check && !redirect && status >= 200 && status < 300 &&
           (job.kind == Kind::Text || IsHtml(contentType));
  }

  void Start(const std::shared_ptr<Job>& job) {
    job->status = 0;
    job->tooLarge = job->cut = false;
    if (job->current.scheme() == QLatin1String("http")) return StartPlain(job);
    QNetworkRequest request(job->current);
    request.setRawHeader("User-Agent", QByteArray::fromStdString(options_.userAgent));
    request.setRawHeader("Accept", "text/html, */*");
    request.setTransferTimeout(options_.timeoutMs);
    QNetworkAccessManager& client = *clients_[next_++ % clients_.size()];
    QNetworkReply* reply = job->head ? client.head(request) : client.get(request);
    inFlight_.insert(reply);
    // Once the status is known, the rest of a body nobody reads is not waited for.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [job, reply] {
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (!status.isValid()) return;
      job->status = status.toInt();
      bool keep = Keep(*job, job->status, reply->hasRawHeader("Location"), reply->rawHeader("Content-Type"));
      if (keep && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxPageBytes) {
        job->tooLarge = true;
        keep = false;
      }
      if (!keep && !job->head) {
        job->cut = true;
        QMetaObject::invokeMethod(reply, [reply] {
          if (!reply->isFinished()) reply->abort();
        }, Qt::QueuedConnection);
      }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [job, reply](qint64 received, qint64) {
      if (received > kMaxPageBytes && !job->cut) {
        job->tooLarge = job->cut = true;
        QMetaObject::invokeMethod(reply, [reply] {
          if (!reply->isFinished()) reply->abort();
        }, Qt::QueuedConnection);
      }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, job, reply] { Finished(job, reply); });
  }

  void StartPlain(const std::shared_ptr<Job>& job) {
    ++plainInFlight_;
    const QUrl& url = job->current;
    std::string target = url.path(QUrl::FullyEncoded).toStdString();
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toStdString();
    http_.Start(url.host(QUrl::FullyEncoded).toStdString(), url.port(80), target, job->head,
                [job](const HttpClient::Result& r, std::int64_t) {
                  job->status = r.status;
                  return Keep(*job, r.status, r.hasLocation, r.contentType);
                },
                [this, job](HttpClient::Result& r) {
                  --plainInFlight_;
                  if (stopped_) return;
                  Reply reply;
                  reply.status = r.status;
                  reply.tooLarge = r.tooLarge;
                  reply.answered = r.error.empty();
                  reply.error = std::move(r.error);
                  reply.hasLocation = r.hasLocation;
                  reply.location = std::move(r.location);
                  // A body whose framing broke counts as an empty one, as with Qt's client.
                  reply.complete = reply.answered && !r.tooLarge;
                  reply.contentType = std::move(r.contentType);
                  reply.body = std::move(r.body);
                  Settle(job, reply);
                });
  }

  void Finished(const std::shared_ptr<Job>& job, QNetworkReply* reply) {
    inFlight_.erase(reply);
    reply->deleteLater();
    if (stopped_) return;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid()) job->status = statusAttribute.toInt();
    const QNetworkReply::NetworkError error = reply->error();
    Reply r;
    r.status = job->status;
    r.tooLarge = job->tooLarge;
    r.answered = job->status > 0 && (error == QNetworkReply::NoError || job->cut ||
                                     error >= QNetworkReply::ProtocolUnknownError);
    if (!r.answered) r.error = ErrorText(error, *reply);
    r.hasLocation = reply->hasRawHeader("Location");
    r.location = reply->rawHeader("Location");
    r.complete = error == QNetworkReply::NoError;
    r.contentType = reply->rawHeader("Content-Type");
    // Bodies nobody reads were let go once their status was known; Settle keeps what is left.
    if (r.complete) r.body = reply->readAll().toStdString();
    Settle(job, r);
  }

  // An answer as either client gives it.
  struct Reply {
    int status = 0;
    bool tooLarge = false;
    bool answered = false;  // a status came (the rest of the body may have been let go)
    bool complete = false;  // ... and the whole answer was read
    std::string error;      // when not answered
    bool hasLocation = false;
    QByteArray location, contentType;
    std::string body;
  };

  void Settle(const std::shared_ptr<Job>& job, Reply& reply) {
    Answer answer;
    if (reply.tooLarge) {
      answer.status = reply.status;
      answer.error = kTooLarge;
    } else if (!reply.answered) {
      answer.error = reply.error;
    } else {
      answer.status = reply.status;
      if (reply.status >= 300 && reply.status < 400 && reply.hasLocation) {
        const QUrl next = Normalized(job->current.resolved(QUrl::fromEncoded(reply.location)));
        if (job->hops >= kMaxHops) {
          answer.error = "more than " + std::to_string(kMaxHops) + " redirects";
        } else if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")) {
          answer.error = "redirect to " + UrlKey(next);
        } else {
          ++job->hops;
          job->current = next;
          queue_.push_front(job);
          Pump();
          return;
        }
      } else if (job->kind != Kind::Check && reply.complete && reply.status < 300) {
        answer.html = IsHtml(reply.contentType);
        if (answer.html || job->kind == Kind::Text) answer.body = std::move(reply.body);
      }
    }
    // A HEAD that fails is asked again as a GET: some servers answer only that.
    if (job->head && answer.error != "timed out" && answer.error != "connection refused" &&
        answer.error != "host not found" && (!answer.error.empty() || answer.status >= 400)) {
      job->head = false;
      job->hops = 0;
      job->current = job->url;
      queue_.push_front(job);
      Pump();
      return;
    }
    if (job->hops > 0) answer.redirect = UrlKey(job->current);
    answer.finalUrl = job->current;
    job->done(answer);
    Pump();
  }

  const Options& options_;
  std::vector<std::unique_ptr<QNetworkAccessManager>> clients_;
  std::size_t next_ = 0;
  std::deque<std::shared_ptr<Job>> queue_;
  std::unordered_set<QNetworkReply*> inFlight_;
  HttpClient http_;
  std::size_t plainInFlight_ = 0;
  std::unordered_map<std::string, qint64> nextStart_;
  QElapsedTimer clock_;
  QTimer wake_;
  QEventLoop* loop_ = nullptr;
  bool stopped_ = false;
  int holds_ = 0;
};

// ---- a folder ------------------------------------------------------------------------------

bool IsPageName(std::string_view name) {
  const std::string lower = html::LowerAscii(name);
  return lower.ends_with(".html") || lower.ends_with(".htm");
}

// The HTML files of the folder, breadth-first, names in byte order; hidden entries left out.
std::vector<std::string> ListPages(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> pages;
  std::deque<std::string> folders{""};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.front());
    folders.pop_front();
    std::vector<std::string> files, subfolders;
    std::error_code ec;
    for (fs::directory_iterator it(root + "/" + folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code typeError;
      if (it->is_directory(typeError)) subfolders.push_back(folder + name + "/");
      else if (IsPageName(name) && it->is_regular_file(typeError)) files.push_back(folder + name);
    }
    std::sort(files.begin(), files.end());
    std::sort(subfolders.begin(), subfolders.end());
    pages.insert(pages.end(), files.begin(), files.end());
    folders.insert(folders.end(), subfolders.begin(), subfolders.end());
  }
  return pages;
}

// path with "." and ".." parts resolved; ".." past the top is kept in front.
std::string NormalPath(std::string_view path) {
  std::vector<std::string_view> parts;
  int above = 0;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      if (parts.empty()) ++above;
      else parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (int k = 0; k < above; ++k) out += "../";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (!parts.empty() && path.ends_with('/')) out += '/';
  return out;
}

struct Examined {
  PageFacts facts;
  std::int64_t bytes = 0;
  std::string error;
};

// Reads and examines the pages on every core; each page's facts land at its index.
std::vector<Examined> ExamineAll(const std::string& root, const std::vector<std::string>& paths,
                                 const std::vector<std::string>& commonWords) {
  std::vector<Examined> out(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      try {
        std::string bytes = fileio::ReadFile(root + "/" + paths[i], kMaxPageBytes);
        out[i].bytes = static_cast<std::int64_t>(bytes.size());
        out[i].facts = Examine(std::move(bytes), commonWords);
      } catch (const fileio::FileError& e) {
        out[i].error = e.Reason().empty() ? e.what() : e.Reason();
      }
    }
  };
  const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                                    (paths.size() + 15) / 16);
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return out;
}

// A folder: the index page's links followed breadth-first, then every page no link reached, so
// that orphans are audited too. Targets are paths relative to the folder ("a/b.html"), or
// absolute paths for links that leave it.
class FolderAudit {
 public:
  FolderAudit(const Options& options, const std::function<bool(const Progress&)>& progress,
              SiteReport& site)
      : options_(options), progress_(progress), site_(site) {}

  void Run() {
    root_ = fileio::ResolvedFolder(options_.start);
    const std::vector<std::string> listed = ListPages(root_);
    known_.insert(listed.begin(), listed.end());
    if (!options_.pages.empty()) {
      AuditListed();
      return;
    }
    std::vector<std::string> frontier;
    for (const char* index : {"index.html", "index.htm"})
      if (known_.count(index)) {
        frontier.push_back(index);
        Reach(index);
        break;
      }
    for (int depth = 0; !frontier.empty() && !stopped_; ++depth) {
      std::vector<std::string> next;
      AuditPages(frontier, depth, &next);
      frontier = std::move(next);
    }
    // The pages no link reaches are audited too, so that orphans show; with a depth limit the
    // pages past it are not reached either, and are left alone.
    std::vector<std::string> rest;
    for (const std::string& page : listed)
      if (options_.maxDepth < 0 && !outcomes_.count(page)) {
        Reach(page);
        rest.push_back(page);
      }
    if (!stopped_) AuditPages(rest, -1, nullptr);
    Finish();
  }

 private:
  // Exactly the listed pages, each once, in the list's order; the pages they link to are only
  // looked up.
  void AuditListed() {
    std::vector<std::string> pages;
    for (const std::string& given : options_.pages) {
      std::string_view path = given;
      while (path.starts_with("./")) path.remove_prefix(2);
      const std::string page = NormalPath(path);
      if (page.empty() || outcomes_.count(page)) continue;
      if (known_.count(page)) {
        Reach(page);
      } else {
        Outcome& o = outcomes_[page];
        o.status = 404;
        o.done = true;
      }
      pages.push_back(page);
    }
    AuditPages(pages, 0, nullptr);
    Finish();
  }

  void Finish() {
    if (options_.external && !webTargets_.empty() && !stopped_) CheckWeb();
    ReadUnauditedFragmentPages();
    FillLinks(site_, targets_, outcomes_, [this](const std::string& key, const Outcome& o) -> const PageFacts* {
      if (o.page >= 0) return &site_.pages[o.page].facts;
      const auto extra = extra_.find(key);
      return extra == extra_.end() ? nullptr : &extra->second;
    });
  }

  void Reach(const std::string& page) {
    Outcome& o = outcomes_[page];
    o.status = 200;
    o.done = true;
  }

  // Pages are examined a chunk ahead on the pool while this thread files the chunk before (its
  // links and the site's word sums), which would otherwise leave the pool idle.
  void AuditPages(const std::vector<std::string>& pages, int depth, std::vector<std::string>* next) {
    constexpr std::size_t kChunk = 512;
    std::size_t planned = site_.pages.size();
    auto take = [&](std::size_t from) {
      const std::size_t room = static_cast<std::size_t>(std::max(0, options_.maxPages - int(planned)));
      const std::size_t end = std::min(pages.size(), from + std::min(kChunk, room));
      planned += end - from;
      return std::max(from, end);
    };
    auto examine = [&](std::size_t from, std::size_t end) {
      return std::async(std::launch::async, [this, chunk = std::vector<std::string>(pages.begin() + from, pages.begin() + end)] {
        return ExamineAll(root_, chunk, options_.commonWords);
      });
    };
    std::size_t from = 0, end = take(0);
    std::future<std::vector<Examined>> pending = examine(from, end);
    while (from < end) {
      std::vector<Examined> examined = pending.get();
      const std::size_t nextEnd = stopped_ ? end : take(end);
      if (nextEnd > end) pending = examine(end, nextEnd);
      for (std::size_t i = from; i < end; ++i) AddPage(pages[i], depth, examined[i - from], next);
      if (progress_ && !progress_({int(site_.pages.size()), int(pages.size() - end), pages[end - 1]})) {
        stopped_ = true;
        if (nextEnd > end) pending.get();
        break;
      }
      from = end;
      end = nextEnd;
    }
  }

  void AddPage(const std::string& path, int depth, Examined& examined, std::vector<std::string>* next) {
    PageReport page;
    page.address = path;
    page.depth = depth;
    page.status = examined.error.empty() ? 200 : 0;
    page.error = std::move(examined.error);
    page.bytes = examined.bytes;
    page.facts = std::move(examined.facts);
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::unordered_set<std::string> seen;
    for (const FoundLink& link : page.facts.links) {
      std::string target = Resolve(folder, path, link.target, depth, next);
      if (!target.empty() && seen.insert(target).second) page.linksOut.push_back(std::move(target));
    }
    std::vector<FoundLink>().swap(page.facts.links);
    outcomes_[path].page = int(site_.pages.size());
    Tally(site_, page.facts);
    site_.pages.push_back(std::move(page));
  }

  // The target a link names, registered and checked once; empty for links that are not
  // checked (mail, scripts and other schemes).
  std::string Resolve(const std::string& folder, const std::string& page, std::string_view written,
                      int depth, std::vector<std::string>* next) {
    while (!written.empty() && std::isspace(static_cast<unsigned char>(written.front()))) written.remove_prefix(1);
    while (!written.empty() && std::isspace(static_cast<unsigned char>(written.back()))) written.remove_suffix(1);
    if (written.starts_with("//") || HasScheme(written)) return ResolveWeb(written);
    std::string_view rest = written;
    std::string fragment;
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
      fragment = std::string(rest.substr(hash + 1));
      rest = rest.substr(0, hash);
    }
    if (const std::size_t query = rest.find('?'); query != std::string_view::npos) rest = rest.substr(0, query);
    std::string path;
    if (rest.empty()) {
      path = page;
    } else {
      const std::string decoded = PercentDecoded(rest);
      path = NormalPath(decoded.front() == '/' ? decoded : folder + decoded);
    }
    const bool outside = path == ".." || path.starts_with("../");
    std::string name = outside ? NormalPath(root_ + "/" + path) : path;
    if (outside) name.insert(0, "/");
    // A folder is named by its index page, so that a link to it counts as a link to that page.
    if (const auto alias = alias_.find(name); alias != alias_.end()) name = alias->second;
    if (!outcomes_.count(name)) name = Check(name, outside, depth, next);
    std::string target = name;
    if (!fragment.empty()) target += '#' + fragment;
    targets_.emplace(target, TargetInfo{name, PercentDecoded(fragment), !outside});
    return target;
  }

  // Looks a file target up; returns the key its outcome is kept under (a folder's index page
  // stands for the folder).
  std::string Check(const std::string& name, bool outside, int depth, std::vector<std::string>* next) {
    const bool follow = next && !Bounded(options_.maxDepth, depth + 1);
    if (!outside && known_.count(name)) {
      Reach(name);
      if (follow) next->push_back(name);
      return name;
    }
    Outcome& o = outcomes_[name];
    o.done = true;
    if (outside && !options_.external) {
      o.skipped = true;
      o.skipReason = kNotExternal;
      return name;
    }
    struct stat st;
    const std::string file = outside ? name : root_ + "/" + name;
    o.status = ::stat(file.c_str(), &st) == 0 ? 200 : 404;
    if (o.status == 200 && S_ISDIR(st.st_mode) && !outside) {
      const std::string base = name.empty() || name.ends_with('/') ? name : name + "/";
      for (const char* index : {"index.html", "index.htm"})
        if (known_.count(base + index)) {
          const std::string page = base + index;
          alias_[name] = page;
          outcomes_.erase(name);
          if (!outcomes_.count(page)) {
            Reach(page);
            if (follow) next->push_back(page);
          }
          return page;
        }
    }
    return name;
  }

  std::string ResolveWeb(std::string_view written) {
    if (!HasWebScheme(written) && !written.starts_with("//")) return {};
    QString text = QString::fromUtf8(written.data(), qsizetype(written.size()));
    if (written.starts_with("//")) text.prepend(QStringLiteral("http:"));
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QUrl normal = Normalized(url);
    const std::string key = UrlKey(normal);
    std::string target = key;
    if (url.hasFragment() && !url.fragment().isEmpty())
      target += '#' + url.fragment(QUrl::FullyEncoded).toStdString();
    targets_.emplace(target, TargetInfo{key, {}, false});
    if (!outcomes_.count(key)) {
      Outcome& o = outcomes_[key];
      if (options_.external) {
        webTargets_.push_back(normal);
      } else {
        o.skipped = o.done = true;
        o.skipReason = kNotExternal;
      }
    }
    return target;
  }

  void CheckWeb() {
    Web web(options_);
    for (const QUrl& url : webTargets_)
      web.Fetch(url, Web::Kind::Check, [this, key = UrlKey(url)](Web::Answer& a) {
        Outcome& o = outcomes_[key];
        o.status = a.status;
        o.error = a.error;
        o.redirect = a.redirect;
        o.done = true;
      });
    web.Run();
  }

  // Pages that fragments point into but the bounds left unaudited are read for their anchors.
  void ReadUnauditedFragmentPages() {
    std::vector<std::string> wanted;
    for (const auto& [target, info] : targets_)
      if (!info.fragment.empty() && info.internal && known_.count(info.key) &&
          outcomes_[info.key].page < 0 && !extra_.count(info.key)) {
        extra_[info.key];
        wanted.push_back(info.key);
      }
    std::vector<Examined> examined = ExamineAll(root_, wanted, {});
    for (std::size_t i = 0; i < wanted.size(); ++i) extra_[wanted[i]] = std::move(examined[i].facts);
  }

  const Options& options_;
  const std::function<bool(const Progress&)>& progress_;
  SiteReport& site_;
  std::string root_;
  std::unordered_set<std::string> known_;
  std::unordered_map<std::string, Outcome> outcomes_;
  std::unordered_map<std::string, std::string> alias_;
  std::map<std::string, TargetInfo> targets_;
  std::unordered_map<std::string, PageFacts> extra_;
  std::vector<QUrl> webTargets_;
  bool stopped_ = false;
};

// ---- a web site ----------------------------------------------------------------------------

// A web site: robots.txt first, then the start page and every page of its host breadth-first
// (a page's depth is the fewest clicks that found it while it waited), each other address
// checked once.
class WebAudit {
 public:
  WebAudit(const Options& options, const std::function<bool(const Progress&)>& progress,
           SiteReport& site, const QUrl& start)
      : options_(options), progress_(progress), site_(site), web_(options), start_(Normalized(start)) {
    tally_.setMaxThreadCount(1);
  }

  void Run() {
    QUrl robotsUrl = start_;
    robotsUrl.setPath(QStringLiteral("/robots.txt"));
    robotsUrl.setQuery(QString());
    web_.Fetch(robotsUrl, Web::Kind::Text, [this](Web::Answer& a) {
      if (a.error.empty() && a.status >= 200 && a.status < 300)
        robots_.Parse(a.body, options_.userAgent);
    });
    web_.Run();
    if (!options_.pages.empty()) {
      AuditListed();
      return;
    }
    const std::string key = UrlKey(start_);
    startKey_ = key;
    Outcome& o = outcomes_[key];
    if (!Allowed(start_)) {
      o.skipped = o.done = true;
      o.skipReason = kDisallowed;
      PageReport page;
      page.address = key;
      page.error = kDisallowed;
      site_.pages.push_back(std::move(page));
    } else {
      QueuePage(start_, key, 0);
      RunAsking();
    }
    Finish();
  }

 private:
  // Exactly the listed addresses, each once, in the list's order (those robots.txt disallows or
  // that are not on the site at the end); the site's other pages they link to are only checked.
  void AuditListed() {
    std::vector<PageReport> refused;
    for (const std::string& given : options_.pages) {
      const QUrl url = Normalized(QUrl(QString::fromStdString(given).trimmed()));
      const std::string key = url.isValid() ? UrlKey(url) : given;
      if (outcomes_.count(key)) continue;
      Outcome& o = outcomes_[key];
      listed_.insert(key);
      if (!url.isValid() || !Internal(url) || !Allowed(url)) {
        o.skipped = o.done = true;
        o.skipReason = !url.isValid() || !Internal(url) ? kNotOnSite : kDisallowed;
        PageReport page;
        page.address = key;
        page.error = o.skipReason;
        refused.push_back(std::move(page));
        continue;
      }
      QueuePage(url, key, 0);
    }
    RunAsking();
    for (PageReport& page : refused) site_.pages.push_back(std::move(page));
    Finish();
  }

  // Serves the requests, asking for progress now and then while they wait too, so that a stop
  // is not held up by a slow host.
  void RunAsking() {
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this] {
      if (progress_ && !web_.Stopped() &&
          !progress_({int(site_.pages.size()), int(web_.Pending()), std::string()}))
        Stop();
    });
    tick.start(250);
    web_.Run();
  }

  void Finish() {
    tally_.waitForDone();
    FillLinks(site_, targets_, outcomes_, [this](const std::string&, const Outcome& o) -> const PageFacts* {
      return o.page >= 0 ? &site_.pages[o.page].facts : nullptr;
    });
  }

  bool Internal(const QUrl& url) const {
    return url.scheme() == start_.scheme() && url.host() == start_.host() &&
           url.port(-1) == start_.port(-1);
  }

  bool Allowed(const QUrl& url) const {
    std::string path = url.path(QUrl::FullyEncoded).toStdString();
    if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toStdString();
    return robots_.Allowed(path);
  }

  // Pages are filed in the order they were queued, so that a crawl's order does not depend on
  // which answer or examination ended first.
  struct Work {
    PageFacts facts;
    std::int64_t bytes = 0;
    bool done = false;  // set on this thread
  };
  struct Turn {
    std::string key;
    bool arrived = false, decided = false;
    Web::Answer answer;
    std::shared_ptr<Work> work;  // when examined
    std::shared_ptr<PageReport> page;
    Outcome* outcome = nullptr;
    Outcome* landed = nullptr;
  };

  void QueuePage(const QUrl& url, const std::string& key, int depth) {
    ++pagesQueued_;
    outcomes_[key].depth = depth;
    const std::size_t turn = turnsFiled_ + turns_.size();
    Turn next;
    next.key = key;
    turns_.push_back(std::move(next));
    web_.Fetch(url, Web::Kind::Page, [this, turn](Web::Answer& a) { Arrived(turn, a); });
  }

  void QueueCheck(const QUrl& url, const std::string& key) {
    web_.Fetch(url, Web::Kind::Check, [this, key](Web::Answer& a) {
      Outcome& o = outcomes_[key];
      o.status = a.status;
      o.error = a.error;
      o.redirect = a.redirect;
      o.done = true;
    });
  }

  // A queued page's answer: kept until the pages queued before it are filed, examined on the pool
  // meanwhile when that does not depend on them.
  void Arrived(std::size_t number, Web::Answer& a) {
    Turn& turn = turns_[number - turnsFiled_];
    turn.answer = std::move(a);
    turn.arrived = true;
    web_.Hold();
    if (turn.answer.html && turn.answer.error.empty() && turn.answer.redirect.empty()) Examining(turn);
    Drain();
  }

  // Examined on the pool, so that this thread goes on serving the network meanwhile.
  void Examining(Turn& turn) {
    auto work = std::make_shared<Work>();
    turn.work = work;
    work->bytes = std::int64_t(turn.answer.body.size());
    pool_.start([this, work, body = std::move(turn.answer.body)]() mutable {
      work->facts = Examine(std::move(body), options_.commonWords);
      QMetaObject::invokeMethod(&context_, [this, work] {
        work->done = true;
        Drain();
      }, Qt::QueuedConnection);
    });
  }

  // Files the pages whose turn has come.
  void Drain() {
    while (!turns_.empty() && !web_.Stopped()) {
      Turn& front = turns_.front();
      if (!front.arrived) return;
      if (!front.decided && !Decide(front)) {
        turns_.pop_front();
        ++turnsFiled_;
        web_.Release();
        continue;
      }
      if (front.work && !front.work->done) return;
      Turn turn = std::move(front);
      turns_.pop_front();
      ++turnsFiled_;
      if (turn.work) {
        turn.page->bytes = turn.work->bytes;
        turn.page->facts = std::move(turn.work->facts);
      }
      File(turn.page, turn.work ? turn.outcome : nullptr, turn.answer.finalUrl, turn.landed);
      web_.Release();
    }
  }

  // The outcome of a page's fetch; whether a report is filed for it.
  bool Decide(Turn& turn) {
    turn.decided = true;
    const Web::Answer& a = turn.answer;
    Outcome& o = outcomes_[turn.key];
    o.status = a.status;
    o.error = a.error;
    o.redirect = a.redirect;
    o.done = true;
    bool parse = a.html && a.error.empty();
    if (parse && !a.redirect.empty()) {
      // A redirect inside the site leads to a page audited once, under the address that led
      // there first.
      const std::string finalKey = UrlKey(a.finalUrl);
      if (!Internal(a.finalUrl) || outcomes_.count(finalKey)) {
        parse = false;
      } else {
        turn.landed = &outcomes_[finalKey];
        turn.landed->status = a.status;
        turn.landed->done = true;
      }
    }
    if (!parse && turn.key != startKey_ && !listed_.count(turn.key)) return false;
    turn.page = std::make_shared<PageReport>();
    turn.page->address = turn.key;
    turn.page->depth = o.depth;
    turn.page->status = a.status;
    turn.page->error = a.error;
    turn.page->redirect = a.redirect;
    turn.outcome = &o;
    if (parse && !turn.work) Examining(turn);
    return true;
  }

  // Ends the crawl: what has not been filed is let go.
  void Stop() {
    web_.Stop();
    for (const Turn& turn : turns_)
      if (turn.arrived) web_.Release();
    turns_.clear();
  }

  void File(const std::shared_ptr<PageReport>& page, Outcome* o, const QUrl& finalUrl, Outcome* landed) {
    if (o) {
      std::unordered_set<const TargetInfo*> seen;
      const PlainBase plain = PlainBaseOf(UrlKey(finalUrl));
      for (const FoundLink& link : page->facts.links) {
        std::string target;
        const TargetInfo* info = Resolve(plain, finalUrl, link, page->depth, target);
        if (info && seen.insert(info).second) page->linksOut.push_back(std::move(target));
      }
      std::vector<FoundLink>().swap(page->facts.links);
      o->page = int(site_.pages.size());
      if (landed) landed->page = o->page;
      // The site's sums are added to on a thread of their own, in the pages' order, which takes
      // them off this thread: it serves the network.
      auto rows = std::make_shared<PageFacts>();
      rows->allWords = std::move(page->facts.allWords);
      rows->allPairs = std::move(page->facts.allPairs);
      rows->allTriples = std::move(page->facts.allTriples);
      tally_.start([this, rows] { Tally(site_, *rows); });
    }
    const std::string address = page->address;
    site_.pages.push_back(std::move(*page));
    if (progress_ && !web_.Stopped() && !progress_({int(site_.pages.size()), int(web_.Pending()), address}))
      Stop();
  }

  // The target a link names (in target), registered and checked once; nothing for links that
  // are not checked (mail, scripts and other schemes).
  const TargetInfo* Resolve(const PlainBase& plain, const QUrl& base, const FoundLink& link, int depth,
                            std::string& target) {
    std::string key, fragment;
    if (ResolvePlain(plain, link.target, key, fragment)) {
      target = key;
      if (!fragment.empty()) target.append("#").append(fragment);
      return Register(target, std::move(key), std::move(fragment), true, link.kind, depth, nullptr,
                      plain.origin.size());
    }
    const QString written = QString::fromUtf8(link.target.data(), qsizetype(link.target.size())).trimmed();
    if (written.isEmpty() && link.kind != LinkKind::Anchor) return nullptr;
    const QUrl url = base.resolved(QUrl(written));
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      return nullptr;
    const QUrl normal = Normalized(url);
    key = UrlKey(normal);
    target = key;
    if (url.hasFragment() && !url.fragment().isEmpty())
      target += '#' + url.fragment(QUrl::FullyEncoded).toStdString();
    return Register(target, std::move(key), url.fragment(QUrl::FullyDecoded).toStdString(), Internal(normal),
                    link.kind, depth, &normal, 0);
  }

  // Files a resolved link: its target named once, its address checked or queued once. normal is
  // the address as QUrl when at hand; a plain one is made from key when needed, its path (for
  // robots.txt) starting at pathFrom.
  const TargetInfo* Register(const std::string& target, std::string key, std::string fragment, bool internal,
                             LinkKind kind, int depth, const QUrl* normal, std::size_t pathFrom) {
    auto [entry, added] = targets_.try_emplace(target);
    TargetInfo& info = entry->second;
    if (!added) {
      Shorten(*info.outcome, depth);
      return &info;
    }
    info.fragment = std::move(fragment);
    info.internal = internal;
    info.key = std::move(key);
    auto [known, fresh] = outcomes_.try_emplace(info.key);
    info.outcome = &known->second;
    if (!fresh) {
      Shorten(known->second, depth);
      return &info;
    }
    Outcome& o = known->second;
    QUrl made;
    if (!normal) {
      made = QUrl::fromEncoded(QByteArray::fromStdString(info.key));
      normal = &made;
    }
    if (!internal) {
      if (options_.external) {
        QueueCheck(*normal, info.key);
      } else {
        o.skipped = o.done = true;
        o.skipReason = kNotExternal;
      }
    } else if (!(made.isEmpty() ? Allowed(*normal) : robots_.Allowed(std::string_view(info.key).substr(pathFrom)))) {
      o.skipped = o.done = true;
      o.skipReason = kDisallowed;
    } else if (kind == LinkKind::Image || Bounded(options_.maxDepth, depth + 1) ||
               !options_.pages.empty()) {
      QueueCheck(*normal, info.key);
    } else if (pagesQueued_ >= options_.maxPages) {
      o.skipped = o.done = true;
      o.skipReason = "beyond the page limit (" + std::to_string(options_.maxPages) + ")";
    } else {
      QueuePage(*normal, info.key, depth + 1);
    }
    return &info;
  }

  // A page found again by a shorter way while it waits: the shorter one counts.
  static void Shorten(Outcome& o, int depth) {
    if (o.depth >= 0 && !o.done) o.depth = std::min(o.depth, depth + 1);
  }

  const Options& options_;
  const std::function<bool(const Progress&)>& progress_;
  SiteReport& site_;
  Web web_;
  QUrl start_;
  std::string startKey_;
  std::unordered_set<std::string> listed_;  // the pages asked for, when a list was given
  Robots robots_;
  std::unordered_map<std::string, Outcome> outcomes_;
  std::unordered_map<std::string, TargetInfo> targets_;
  int pagesQueued_ = 0;
  std::deque<Turn> turns_;
  std::size_t turnsFiled_ = 0;
  QObject context_;  // where examined pages are filed: this thread
  QThreadPool pool_;
  QThreadPool tally_;  // one thread
};

}  // namespace

SiteReport Audit(const Options& given, const std::function<bool(const Progress&)>& progress) {
  QElapsedTimer clock;
  clock.start();
  Options options = given;
  options.jobs = std::max(1, options.jobs);
  options.maxPages = std::max(0, options.maxPages);
  SiteReport site;
  site.start = options.start;
  site.pageList = !options.pages.empty();
  if (options.start.empty()) throw std::runtime_error("no folder or address to audit");
  if (HasWebScheme(options.start)) {
    const QUrl url(QString::fromStdString(options.start));
    if (!url.isValid() || url.host().isEmpty())
      throw std::runtime_error(options.start + ": not a web address");
    WebAudit(options, progress, site, url).Run();
  } else {
    struct stat st;
    if (::stat(options.start.c_str(), &st) != 0)
      throw std::runtime_error(options.start + ": " + fileio::Reason(errno));
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(options.start + ": not a folder");
    site.folder = true;
    FolderAudit(options, progress, site).Run();
  }
  Summarize(site);
  site.seconds = double(clock.nsecsElapsed()) / 1e9;
  return site;
}

}  // namespace sitecheck
