#include "PageHarness.h"

#include "Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace snippetpages {

namespace {
// Shared by every test; End destroys it.
std::unique_ptr<World> world;
}

// Snippets carry addresses on other hosts (placeholders, engines); a test must not reach them.
class World::LocalOnly : public QWebEngineUrlRequestInterceptor {
 public:
  // Only http and https are checked, so other schemes pass through; a local address must use
  // exactly 127.0.0.1.
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        url.host() != QLatin1String("127.0.0.1")) {
      info.block(true);
    }
  }
};

World::World() : localOnly_(std::make_unique<LocalOnly>()) {
  // A profile built without a storage name is off the record in Qt WebEngine, so nothing persists
  // between runs.
  profile_ = new QWebEngineProfile();
  profile_->setUrlRequestInterceptor(localOnly_.get());
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
}

// The profile is deleted in the destructor body, before the localOnly_ member goes, so the
// interceptor outlives the profile that points at it.
World::~World() { delete profile_; }

World& World::Get() {
  if (!world) world = std::make_unique<World>();
  return *world;
}

void World::End() { world.reset(); }

SnippetPage::~SnippetPage() {
  // Unload handlers of the page still run; what they open stays local.
  page_.reset();
}

QUrl SnippetPage::Show(const snippets::Lines& lines) {
  return ShowHtml(QByteArray::fromStdString(snippets::JoinLines(lines)));
}

QUrl SnippetPage::ShowHtml(const QByteArray& html) {
  // The counter only grows, so every Show gets a fresh path such as /page/3.html, and a page never
  // reuses an address.
  static int pages = 0;
  const QByteArray path = "/page/" + QByteArray::number(++pages) + ".html";
  World::Get().Server().Answer(
      path, HttpServer::Response("200 OK", "Content-Type: text/html; charset=utf-8\r\n", html));
  // Replacing page_ destroys the previous page.
  page_ = std::make_unique<browser::WatchedPage>(&World::Get().Profile());
  const QUrl address(Local(path.constData()));
  // A snippet that leaves at once ends its first load unfinished; it has still run.
  const bool loaded = page_->LoadAndWait(address, kLoadMs);
  EXPECT_TRUE(loaded || page_->LoadsFinished() > 0) << "the page did not load";
  return address;
}

QVariant SnippetPage::Eval(const QString& script) {
  const std::optional<QVariant> value = page_->RunScript(script, kLoadMs);
  // On a timeout the failure is recorded and an invalid QVariant is returned, which reads as an
  // empty string or 0.
  if (!value) {
    ADD_FAILURE() << "no answer from the page to " << script.toStdString();
    return {};
  }
  return *value;
}

bool SnippetPage::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  return browser::ServeUntil(done, timeoutMs);
}

// The condition is never true, so events are served for the whole span.
void SnippetPage::Run(int ms) { browser::ServeUntil([] { return false; }, ms); }

QStringList SnippetPage::ScriptErrors() const {
  QStringList errors;
  for (const browser::WatchedPage::ConsoleMessage& message : page_->ConsoleMessages()) {
    if (message.level != QWebEnginePage::ErrorMessageLevel) continue;
    errors.push_back(QStringLiteral("%1:%2: %3").arg(message.source).arg(message.line).arg(message.text));
  }
  return errors;
}

QStringList SnippetPage::Watch(const QString& script, const std::function<bool(const QStringList&)>& until,
                               int timeoutMs) {
  QStringList seen;
  WaitFor(
      [&] {
        const QString value = Eval(script).toString();
        // Only changes are recorded: readings of "", "1", "1", "0" give "", "1", "0".
        if (seen.isEmpty() || seen.back() != value) seen.push_back(value);
        // An empty until never stops early, so the watch runs for the full timeout.
        return until && until(seen);
      },
      timeoutMs);
  return seen;
}

std::string Identifier(std::string_view text) {
  std::string name;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

QString Js(const QString& text) {
  // A one-element JSON array is serialised compactly, for example ["it's \"x\""].
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // Stripping the brackets leaves a JSON-escaped string literal that JavaScript also accepts.
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QStringList SnippetPage::RequestedPaths() const {
  QStringList paths;
  const QList<HttpServer::Request>& requests = World::Get().Server().Requests();
  // Requests before firstRequest_ are skipped; percent decoding makes spaces and quotes read as
  // typed.
  for (qsizetype i = firstRequest_; i < requests.size(); ++i)
    paths.push_back(QString::fromUtf8(QByteArray::fromPercentEncoding(requests[i].path)));
  return paths;
}

snippets::Values With(int entry, std::initializer_list<std::pair<const char*, std::string>> set) {
  snippets::Values values = snippets::Defaults(entry);
  for (const auto& [name, value] : set)
    EXPECT_TRUE(snippets::SetValue(entry, values, name, value)) << "entry " << entry << " has no " << name;
  return values;
}

}  // namespace snippetpages
