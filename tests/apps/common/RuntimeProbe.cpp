// A program of the suite's shape for the tests that start real processes: a main window with
// a title label, the banner image and the link label, branded and bannered at creation like
// every program. Nobody sits in front of it, so instead of waiting for a user it appends what
// a person would see to a report file and quits at the first turn of its event loop.
//
// Environment:
//   PROBE_REPORT=<file>       where the report lines go (default: probe-report.txt beside it)
//   PROBE_SET_SECTION=<data>  started without parameters: sets the section "TEST" and commits
//   PROBE_INSTALL_BANNER=1    started with one parameter other than "deltemp": installs that
//                             file as the banner, as mailgate does
//   PROBE_SCREENSHOT=<file>   saves a picture of the window at the first turn of the loop
//
// Report lines are tab-separated key=value pairs with percent-encoded values; "event" is
// created (window built; ended=1 when the start-up step asked for the end), loop (the event
// loop runs), report (the general error report or a start-up warning) or exit.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "AppRuntime.h"
#include "ExeMod.h"

namespace {

std::string ReportPath() {
  const char* path = std::getenv("PROBE_REPORT");
  if (path && *path) return path;
  return runtime::ProgramFolder() + "probe-report.txt";
}

QString Enc(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

void Append(const QString& event, QStringList fields) {
  fields.prepend(QStringLiteral("pid=%1").arg(getpid()));
  fields.prepend(QStringLiteral("event=") + event);
  QByteArray line = fields.join(QLatin1Char('\t')).toUtf8() + '\n';
  // One write per line with O_APPEND: lines of the processes of one protocol never mix.
  int fd = open(ReportPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(ReportPath().c_str());
    return;
  }
  if (write(fd, line.constData(), size_t(line.size())) != line.size()) std::perror("report");
  close(fd);
}

QString Arguments() {
  QStringList args;
  for (const std::string& a : runtime::CurrentPlatform().Arguments())
    args << QString::fromStdString(a);
  return Enc(args.join(QLatin1Char('\n')));
}

bool EndRequested() {
  auto* system = dynamic_cast<runtime::SystemPlatform*>(&runtime::CurrentPlatform());
  return system && system->EndRequested();
}

}  // namespace

int main(int argc, char** argv) {
  common::SetReportSink([](common::ReportKind kind, const QString& text) {
    std::fprintf(stderr, "runtime_probe: %s\n", text.toUtf8().constData());
    Append(
        QStringLiteral("report"),
        {kind == common::ReportKind::Warning ? "kind=warning" : "kind=error", "text=" + Enc(text)});
  });
  QString linkAddress;
  int rc = common::RunMain(argc, argv, QStringLiteral("Runtime Probe"), [&] {
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TForm1"));
    window->setWindowTitle(QStringLiteral("Probe window"));
    window->setFixedSize(393, 300);
    auto* title = new QLabel(QStringLiteral("Design title"), window);
    title->setObjectName(QStringLiteral("Label1"));
    title->setGeometry(8, 8, 377, 20);
    auto* imgSBIMG = new QLabel(window);
    imgSBIMG->setObjectName(QStringLiteral("imgSBIMG"));
    imgSBIMG->setGeometry(8, 192, 377, 57);
    imgSBIMG->setAlignment(Qt::AlignCenter);
    auto* lblTextLink = new QLabel(QStringLiteral("Visit my website"), window);
    lblTextLink->setObjectName(QStringLiteral("lblTextLink"));
    lblTextLink->setGeometry(8, 252, 377, 13);
    lblTextLink->setAlignment(Qt::AlignCenter);
    common::MakeClickable(lblTextLink, [&linkAddress] { common::OpenLink(linkAddress); });

    using T = common::BrandTarget;
    common::ApplyBranding(
        {window,
         title,
         lblTextLink,
         &linkAddress,
         {T::AppTitle, T::TitleLabel, T::WindowCaption, T::LinkCaption, T::LinkAddress}});
    common::LoadBanner(imgSBIMG);
    // The window's own set-up comes here in a real program; reaching it is what "setup=1" says.
    QPixmap banner = imgSBIMG->pixmap();
    const bool ended = EndRequested();
    Append(QStringLiteral("created"),
           {"exe=" + Enc(QString::fromStdString(runtime::CurrentPlatform().ExePath())),
            "args=" + Arguments(), "title=" + Enc(common::ApplicationTitle()),
            "caption=" + Enc(window->windowTitle()), "label=" + Enc(title->text()),
            "linkCaption=" + Enc(lblTextLink->text()), "linkAddress=" + Enc(linkAddress),
            QStringLiteral("banner=%1x%2").arg(banner.width()).arg(banner.height()), "setup=1",
            QStringLiteral("ended=%1").arg(ended ? 1 : 0)});

    QTimer::singleShot(0, window, [window] {
      Append(QStringLiteral("loop"), {});
      if (const char* shot = std::getenv("PROBE_SCREENSHOT")) window->grab().save(shot);
      const std::vector<std::string> args = runtime::CurrentPlatform().Arguments();
      const char* section = std::getenv("PROBE_SET_SECTION");
      const char* install = std::getenv("PROBE_INSTALL_BANNER");
      common::Guarded(window, [&] {
        if (section && args.empty()) {
          runtime::SetSection("TEST", section);
          runtime::CommitExeImage();
        } else if (install && std::string(install) == "1" && args.size() == 1 &&
                   args[0] != runtime::kDelTemp) {
          common::InstallBanner(QString::fromStdString(args[0]));
        }
      });
      // After handing over to another process, ending the loop is the runtime's job.
      if (!EndRequested()) QCoreApplication::quit();
    });
    return std::vector<QWidget*>{window};
  });
  Append(QStringLiteral("exit"), {QStringLiteral("rc=%1").arg(rc)});
  return rc;
}
