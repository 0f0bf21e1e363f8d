// Generated snippets served from 127.0.0.1 and run in the browser engine as a visitor's
// browser would run them: one engine, one web server and one in-memory profile for the whole
// run, a fresh page per test.
#pragma once

#include "HttpServer.h"
#include "Snippets.h"
#include "WatchedPage.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWebEngineProfile;

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace snippetpages {

// What lives as long as the test run: made on first use, ended by the test main before the
// application object goes.
class World {
 public:
  World();
  ~World();
  static World& Get();
  static void End();

  HttpServer& Server() { return server_; }
  QWebEngineProfile& Profile() { return *profile_; }

 private:
  class LocalOnly;
  HttpServer server_;
  std::unique_ptr<LocalOnly> localOnly_;
  QWebEngineProfile* profile_ = nullptr;
};

// An address on the test's web server.
inline QString Local(const char* path) { return World::Get().Server().Url(path); }
inline QString Local(const QString& path) { return Local(path.toUtf8().constData()); }

class SnippetPage : public testing::Test {
 protected:
  static constexpr int kLoadMs = 15000;

  ~SnippetPage() override;

  // Serves the snippet, its lines ended by CR LF as the preview file holds them, at a path of
  // its own, and loads it into a fresh page; the page's address.
  QUrl Show(const snippets::Lines& lines);
  // The same for a page's bytes.
  QUrl ShowHtml(const QByteArray& html);
  browser::WatchedPage& Page() { return *page_; }

  // A script's value in the page; a failure when the page gives no answer.
  QVariant Eval(const QString& script);
  // Serves the event queue until done() holds; false after timeoutMs.
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs);
  // Lets the page run for a while.
  static void Run(int ms);

  // The values a script gives while the page runs, each change once, until until() holds for
  // them or timeoutMs have passed.
  QStringList Watch(const QString& script, const std::function<bool(const QStringList&)>& until,
                    int timeoutMs);

  // The page's console messages of error level.
  QStringList ScriptErrors() const;
  // Paths of the requests the server has seen since the test began, percent-decoded.
  QStringList RequestedPaths() const;
  bool Requested(const QString& decodedPath) const { return RequestedPaths().contains(decodedPath); }

 private:
  std::unique_ptr<browser::WatchedPage> page_;
  qsizetype firstRequest_ = World::Get().Server().Requests().size();
};

// The letters and digits of a text, as a test's name.
std::string Identifier(std::string_view text);

// A text as a script's string literal.
QString Js(const QString& text);

// Entry defaults with some inputs set; a failure for an unknown input.
snippets::Values With(int entry, std::initializer_list<std::pair<const char*, std::string>> set);

}  // namespace snippetpages
