// webmaster-browse: loads web pages in the browser engine, without showing them, and writes
// the outer HTML of each page's body. `webmaster serp` runs it, so that the command itself
// never has to load the engine's libraries.
//
// webmaster-browse TIMEOUT_MS URL...
// For each address in turn: "OK <bytes>\n" and the body's markup as UTF-8, "NOBODY\n" when the
// page came without a body, or "FAIL <reason>\n", after which nothing more is loaded.
#include <QGuiApplication>
#include <QUrl>

#include <cstdio>

#include "HiddenPage.h"

namespace {

void Write(const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  browser::PrepareEngine();
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  bool okTimeout = false;
  const int timeoutMs = args.value(0).toInt(&okTimeout);
  if (args.size() < 2 || !okTimeout || timeoutMs <= 0) {
    std::fputs("Usage: webmaster-browse TIMEOUT_MS URL...\n", stderr);
    return 2;
  }
  browser::HiddenPage page;
  for (const QString& address : args.mid(1)) {
    QString reason;
    page.ClearNavigationDone();
    if (!page.Navigate(QUrl(address), &reason)) {
      Write("FAIL " + reason.toUtf8() + "\n");
      break;
    }
    if (!page.WaitForNavigation(timeoutMs)) {
      page.Stop();
      Write("FAIL no answer from " + address.toUtf8() + " within " +
            QByteArray::number(timeoutMs / 1000.0) + " s\n");
      break;
    }
    if (!page.LoadSucceeded()) {
      Write("FAIL could not load " + address.toUtf8() + "\n");
      break;
    }
    page.ClearNavigationDone();
    // Scripts of a result page may still be adding its results.
    page.WaitForNavigation(500);
    const std::optional<QString> body = page.BodyOuterHtml(timeoutMs);
    if (!body) {
      Write("NOBODY\n");
      continue;
    }
    const QByteArray bytes = body->toUtf8();
    Write("OK " + QByteArray::number(bytes.size()) + "\n");
    Write(bytes);
  }
  std::fflush(stdout);
  return 0;
}
