// The suite as `cmake --install` lays it out: every program in a folder of its own, the command
// reached through bin/, a valid desktop entry and an icon per program, and every program
// started from its entry's command by a user who cannot write its folder shows its window.
// The launcher pointed at the installed tree lists the suite's programs with their icons and
// starts each of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <grp.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Launcher.h"
#include "ProcessSupport.h"

namespace {

namespace fs = std::filesystem;

// Install-layout folders relative to the prefix, fixed when the tests are built; every path the
// tests check is one of these joined onto Prefix() through Installed().
const QString kInstallDir = QStringLiteral(WEBMASTER_INSTALL_DIR);
const QString kBinDir = QStringLiteral(WEBMASTER_BIN_DIR);
const QString kDataDir = QStringLiteral(WEBMASTER_DATA_DIR);

// One windowed program of the suite: name is both its folder and its executable under the install
// dir, and title is compared, after trimming, with the names of X windows.
struct Program {
  const char* name;
  const char* title;  // of its main window
};

// Lets gtest print a Program by its name in failure messages and parameterised test output.
std::ostream& operator<<(std::ostream& os, const Program& p) { return os << p.name; }

// The programs whose windows the tests wait for. textmeter's window title differs from its name,
// so the title is kept apart. The name also becomes the test name at INSTANTIATE_TEST_SUITE_P, so
// names must stay unique and usable as identifiers.
constexpr Program kWindowed[] = {
    {"serpmeta", "Serpmeta"},         {"pagedensity", "Pagedensity"},
    {"sitecheck", "Sitecheck"},       {"batchswap", "Batchswap"},
    {"snippetforge", "Snippetforge"}, {"mailgate", "Mailgate"},
    {"pagehue", "Pagehue"},           {"textmeter", "Lettertally"},
    {"launcher", "Webmaster tools"},
};

// The tree the fixture installed for this run of the tests (see install_tree.sh).
QString Prefix() {
  // An unreadable file yields an empty string, which SetUp turns into a failed assertion;
  // trimmed() drops the trailing newline the fixture may write.
  QFile file(QStringLiteral(PREFIX_FILE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(file.readAll()).trimmed();
}

QString Installed(const QString& relative) { return QDir(Prefix()).filePath(relative); }

// code stays -1 when the tool did not start, ran past its time or crashed, so those cases look
// alike to a caller.
struct Result {
  int code = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a tool to its end, writing input to its stdin and then closing it so a tool that reads
// until end of input can finish. Starting is bounded by 10 s and finishing by timeoutMs; a tool
// that overruns is killed and reaped, and its output is dropped.
Result RunTool(const QString& program, const QStringList& args, const QByteArray& input = {},
           int timeoutMs = 60000) {
  QProcess p;
  p.start(program, args);
  Result r;
  if (!p.waitForStarted(10000)) return r;
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  // After a crash exitCode() carries no meaning, so a crash is reported as -1 like a failure to
  // run.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// One X server for the windows of a test, so that they can be seen from outside the program.
class XServer {
 public:
  // Starts Xvfb when constructed and learns the display it chose. Display() stays empty if the
  // server does not start or prints no number within 20 s, and every test checks for that before
  // using it. -displayfd 1 makes the server pick a free display and write its number to stdout;
  // -ac lets clients of any user connect without an authorization cookie.
  XServer() {
    // Without -noreset the server resets whenever its last client leaves, and a program that
    // connects just then finds no display.
    server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-ac", "-noreset", "-nolisten",
                                           "tcp", "-screen", "0", "1280x1024x24"});
    if (!server_.waitForStarted(10000)) return;
    QElapsedTimer clock;
    clock.start();
    while (!server_.canReadLine() && clock.elapsed() < 20000) server_.waitForReadyRead(200);
    const QString number = QString::fromLatin1(server_.readLine()).trimmed();
    // For example the line "5" becomes the display ":5".
    if (!number.isEmpty()) display_ = QStringLiteral(":") + number;
  }
  // Killing and then waiting reaps the server, so no Xvfb outlives the test that started it.
  ~XServer() {
    server_.kill();
    server_.waitForFinished();
  }
  QString Display() const { return display_; }

  // Waits (bounded) until a window with this title is mapped and viewable.
  bool WindowShows(const QString& title, const std::function<bool()>& stillRunning) const {
    // Matches lines of `xwininfo -root -tree` shaped like 0x1a00004 "Title": (, capturing the
    // window id and its name; lines of windows without a quoted name do not match.
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": \\("),
                                         QRegularExpression::MultilineOption);
    QElapsedTimer clock;
    clock.start();
    // Bounded by 60 s, and it stops early once stillRunning reports the program gone, so a program
    // that ended fails at once instead of waiting out the limit.
    while (clock.elapsed() < 60000 && stillRunning()) {
      const Result tree = RunTool("xwininfo", {"-display", display_, "-root", "-tree"});
      auto it = line.globalMatch(QString::fromUtf8(tree.out));
      while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Every window with the title is checked, since a matching window can exist before it is
        // mapped; the first viewable one ends the wait.
        if (m.captured(2).trimmed() != title) continue;
        const Result info = RunTool("xwininfo", {"-display", display_, "-id", m.captured(1)});
        // IsViewable needs the window and all its ancestors mapped, so a created but hidden window
        // does not count.
        if (info.out.contains("Map State: IsViewable")) return true;
      }
      QThread::msleep(100);
    }
    return false;
  }

 private:
  QProcess server_;
  QString display_;
};

using processtest::RunningFrom;

// The value of a key of a desktop entry's main group.
QString EntryValue(const QString& entryFile, const QString& key) {
  // Returns the first line in the whole file that begins with key and '=', so a later group counts
  // only if the key comes nowhere earlier; a localised key such as Name[de]= never matches Name. A
  // missing file or key gives an empty string.
  QFile file(entryFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  }
  return {};
}

// The program an Exec value starts: one argument, quoted or not.
QString ExecProgram(const QString& exec) {
  // Strips only one pair of surrounding double quotes: "\"/a/b/b\"" gives /a/b/b, while arguments
  // such as " %f" are kept, so an Exec with arguments does not equal a bare path.
  QString program = exec.trimmed();
  if (program.size() >= 2 && program.startsWith('"') && program.endsWith('"'))
    program = program.mid(1, program.size() - 2);
  return program;
}

QString EntryFile(const QString& name) {
  // For example pagehue gives <prefix>/<data dir>/applications/webmaster-pagehue.desktop.
  return Installed(QStringLiteral("%1/applications/webmaster-%2.desktop").arg(kDataDir, name));
}

class InstalledTree : public ::testing::Test {
 protected:
  // Each test of the fixture stops here when the prefix file is missing or empty, or names no
  // directory.
  void SetUp() override {
    ASSERT_FALSE(Prefix().isEmpty()) << "no installed tree in " << PREFIX_FILE;
    ASSERT_TRUE(QFileInfo(Prefix()).isDir()) << Prefix().toStdString();
  }
};

TEST_F(InstalledTree, EachProgramHasAFolderOfItsOwnAndTheCommandsAreInBin) {
  QStringList programs;
  // Each program is expected at <install dir>/<name>/<name>.
  for (const Program& p : kWindowed)
    programs << QStringLiteral("%1/%2/%2").arg(kInstallDir, QLatin1String(p.name));
  const QStringList command = {kInstallDir + "/webmaster/webmaster",
                               kInstallDir + "/webmaster/webmaster-browse"};
  for (const QString& relative : programs + command) {
    const QFileInfo file(Installed(relative));
    EXPECT_TRUE(file.isFile() && file.isExecutable()) << relative.toStdString();
    // A program without its owner's write bit counts as read-only and would relaunch from a
    // copy in each user's data folder.
    EXPECT_TRUE(file.permissions() & QFileDevice::WriteOwner) << relative.toStdString();
  }
  // The two modules are expected beside the webmaster command in its folder, not in bin.
  for (const char* module : {"webmaster_jpeg.so", "webmaster_qt.so"})
    EXPECT_TRUE(QFileInfo(Installed(kInstallDir + "/webmaster/" + module)).isFile()) << module;
  // Nothing else shares a program's folder.
  for (const Program& p : kWindowed)
    EXPECT_EQ(QDir(Installed(kInstallDir + "/" + p.name)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QLatin1String(p.name)})
        << p.name;

  // Each bin entry and the installed file it must lead to.
  const struct {
    const char* link;
    QString target;
  } links[] = {{"webmaster", kInstallDir + "/webmaster/webmaster"},
               {"webmaster-tools", kInstallDir + "/launcher/launcher"}};
  for (const auto& l : links) {
    const QFileInfo link(Installed(kBinDir + "/" + l.link));
    EXPECT_TRUE(link.isSymLink()) << l.link;
    std::error_code ec;
    // On error read_symlink sets ec and returns an empty path, which is not relative, so the next
    // expectation fails instead of an exception ending the test.
    const fs::path target = fs::read_symlink(link.filePath().toStdString(), ec);
    EXPECT_TRUE(target.is_relative()) << "moving the tree must keep the link: " << target;
    // Comparing canonical paths checks that the relative link resolves to the very file, not just
    // to something with the same name.
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(Installed(l.target)).canonicalFilePath())
        << l.link;
  }
}

TEST_F(InstalledTree, NoProgramLooksIntoTheBuildTreeForLibraries) {
  QStringList elves;
  for (const Program& p : kWindowed) elves << QStringLiteral("%1/%2/%2").arg(kInstallDir, QLatin1String(p.name));
  elves << kInstallDir + "/webmaster/webmaster" << kInstallDir + "/webmaster/webmaster-browse"
        << kInstallDir + "/webmaster/webmaster_jpeg.so" << kInstallDir + "/webmaster/webmaster_qt.so";
  for (const QString& relative : elves) {
    // readelf -d prints the dynamic section, where run paths appear, so any mention of the build
    // folder there fails; ldd then resolves every dependency in this environment.
    const Result dynamic = RunTool("readelf", {"-d", Installed(relative)});
    // An unreadable file stops the whole test, since the later checks on it would mean nothing.
    ASSERT_EQ(dynamic.code, 0) << relative.toStdString();
    EXPECT_FALSE(dynamic.out.contains(BUILD_DIR)) << relative.toStdString() << "\n"
                                                  << dynamic.out.toStdString();
    const Result libraries = RunTool("ldd", {Installed(relative)});
    EXPECT_FALSE(libraries.out.contains("not found")) << libraries.out.toStdString();
  }
}

TEST_F(InstalledTree, TheCommandInBinFindsItsModuleAndItsHelperBesideItself) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  // Started through the bin link, so the command must find its module and helper from where the
  // link resolves.
  const QString webmaster = Installed(kBinDir + "/webmaster");
  // Two words on stdin should give a count of 2, checked as a substring of the compact JSON form.
  const Result count = RunTool(webmaster, {"count", "--json"}, "two words\n");
  EXPECT_EQ(count.code, 0) << count.err.toStdString();
  EXPECT_TRUE(count.out.contains("\"words\":2")) << count.out.toStdString();

  // brand checks the banner with the module that sits beside the command.
  QImage picture(32, 16, QImage::Format_RGB32);
  // A small solid picture saved as JPEG gives brand a real banner to read.
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(work.filePath("banner.jpg"), "JPG"));
  // brand writes a new executable into the temporary folder, built from the installed textmeter.
  const Result brand =
      RunTool(webmaster, {"brand", Installed(kInstallDir + "/textmeter/textmeter"), "--output",
                      work.filePath("textmeter"), "--title", "Counter", "--banner",
                      work.filePath("banner.jpg")});
  EXPECT_EQ(brand.code, 0) << brand.err.toStdString();
  EXPECT_TRUE(QFileInfo(work.filePath("textmeter")).isExecutable());

  // serp loads the pages through the browser helper that sits beside the command.
  const QByteArray page =
      "<html><body><div class=\"g\"><a href=\"http://example.com/one\">one</a></div>"
      "</body></html>";
  // Two identical result pages, each with one linked result.
  for (const char* name : {"p1.html", "p2.html"}) {
    QFile file(work.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page);
  }
  // Takes this process's whole environment and only adds the sandbox switch.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QProcess serp;
  serp.setProcessEnvironment(env);
  serp.start(webmaster, {"serp", "web", "--page", work.filePath("p1.html"), "--page",
                         work.filePath("p2.html")});
  // A failure to start also makes waitForFinished return false, so this one assertion covers both.
  ASSERT_TRUE(serp.waitForFinished(60000));
  EXPECT_EQ(serp.exitCode(), 0) << serp.readAllStandardError().toStdString();
  EXPECT_FALSE(serp.readAllStandardError().contains("webmaster-browse"));
}

TEST_F(InstalledTree, EveryDesktopEntryIsValidAndNamesItsInstalledProgramAndIcon) {
  for (const Program& p : kWindowed) {
    const QString name = QLatin1String(p.name);
    const QString entry = EntryFile(name);
    ASSERT_TRUE(QFileInfo(entry).isFile()) << entry.toStdString();
    const Result check = RunTool("desktop-file-validate", {entry});
    EXPECT_EQ(check.code, 0) << p.name;
    // The validator must print nothing at all, so its warnings and hints fail the test too.
    EXPECT_EQ(check.out + check.err, QByteArray()) << p.name;
    // For example pagehue must start <prefix>/<install dir>/pagehue/pagehue, an absolute path into
    // the installed tree.
    EXPECT_EQ(ExecProgram(EntryValue(entry, "Exec")),
              Installed(QStringLiteral("%1/%2/%2").arg(kInstallDir, name)));
    EXPECT_EQ(EntryValue(entry, "Icon"), "webmaster-" + name);
    EXPECT_EQ(EntryValue(entry, "Terminal"), "false");
    const QString icon = Installed(
        QStringLiteral("%1/icons/hicolor/scalable/apps/webmaster-%2.svg").arg(kDataDir, name));
    EXPECT_TRUE(QFileInfo(icon).isFile()) << icon.toStdString();
  }
}

// Started as the system starts it from the menu, by a user who cannot write the installed
// folders (the user "nobody" when the tests run as root), the program shows its window itself:
// it does not hand over to a copy of itself in the user's data folder.
class StartedFromItsEntry : public InstalledTree, public ::testing::WithParamInterface<Program> {
 protected:
  // Each instance of the parameterised test gets its own X server, started as the fixture is built
  // and killed when it is destroyed.
  XServer x;
};

TEST_P(StartedFromItsEntry, ShowsItsWindowAsAUserWhoCannotWriteItsFolder) {
  const Program& p = GetParam();
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  const QString program = ExecProgram(EntryValue(EntryFile(p.name), "Exec"));
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

  // The temporary folder serves as HOME and holds the runtime folder.
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const bool root = geteuid() == 0;
  // As root the program runs under the id 65534 for both user and group; otherwise it runs as the
  // current user.
  const uid_t user = root ? 65534 : geteuid();
  const QString runtimeDir = home.filePath("run");
  QDir(home.path()).mkdir("run");
  // Qt expects XDG_RUNTIME_DIR to belong to the user and carry mode 0700.
  chmod(QFile::encodeName(runtimeDir).constData(), 0700);
  // Both folders are handed to 65534 so the program can write its home and runtime folder after
  // dropping root; chown leaves the 0700 mode in place.
  if (root) {
    for (const QString& path : {home.path(), runtimeDir})
      ASSERT_EQ(chown(QFile::encodeName(path).constData(), user, 65534), 0);
  }

  // Starts from an empty environment, so only the variables named here reach the program.
  QProcessEnvironment env;
  for (const char* keep : {"PATH", "LANG", "LC_ALL"})
    if (qEnvironmentVariableIsSet(keep)) env.insert(keep, qEnvironmentVariable(keep));
  env.insert("HOME", home.path());
  env.insert("XDG_RUNTIME_DIR", runtimeDir);
  env.insert("DISPLAY", x.Display());
  // Forces the X11 platform so the window lands on the Xvfb display where xwininfo can find it.
  env.insert("QT_QPA_PLATFORM", "xcb");
  // The browser engine's sandbox needs kernel features a test machine may not offer.
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");

  QProcess run;
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(home.path());
  if (root)
    run.setChildProcessModifier([] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    });
  run.start(program, {});
  ASSERT_TRUE(run.waitForStarted(10000));
  // The wait ends early when the program exits, for instance after handing over to a copy of
  // itself.
  const bool shown =
      x.WindowShows(QLatin1String(p.title), [&] { return run.state() == QProcess::Running; });
  // Sampled before kill, which ends the program in any case.
  const bool stillRunning = run.state() == QProcess::Running;
  run.kill();
  run.waitForFinished();
  EXPECT_TRUE(shown) << p.name << ": " << run.readAllStandardError().toStdString();
  EXPECT_TRUE(stillRunning) << p.name << " ended after " << (shown ? "" : "not ")
                            << "showing its window";
  // A program that relaunches from a copy would leave it at ~/.local/share/<name>/<name> under the
  // temporary home.
  EXPECT_FALSE(QFileInfo::exists(
      QStringLiteral("%1/.local/share/%2/%2").arg(home.path(), QLatin1String(p.name))))
      << p.name << " copied itself into the user's data folder";
  // The program's folder must still hold only the program, so it wrote nothing beside itself.
  EXPECT_EQ(QDir(QFileInfo(program).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QLatin1String(p.name)});
}

// Each instance is named after its program, for example
// Entries/StartedFromItsEntry.ShowsItsWindowAsAUserWhoCannotWriteItsFolder/pagehue.
INSTANTIATE_TEST_SUITE_P(Entries, StartedFromItsEntry, ::testing::ValuesIn(kWindowed),
                         [](const auto& info) { return std::string(info.param.name); });

class LauncherOfTheTree : public InstalledTree {
 protected:
  // The parent of the programs' folders, which the launcher is given to scan.
  QString Folder() const { return Installed(kInstallDir); }
};

TEST_F(LauncherOfTheTree, ListsEveryProgramInItsOrderWithItsIcon) {
  // The launcher fills its list while constructed, without being shown.
  LauncherWindow launcher(Folder());
  auto* list = launcher.findChild<QListWidget*>("ProgramList");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), int(std::size(kLauncherPrograms)));
  for (int row = 0; row < list->count(); ++row) {
    const QString name = QLatin1String(kLauncherPrograms[row].name);
    // Only the start of the item text is checked: the program's name followed by a space.
    EXPECT_TRUE(list->item(row)->text().startsWith(name + " ")) << list->item(row)->text().toStdString();
    EXPECT_FALSE(list->item(row)->icon().isNull()) << name.toStdString();
    // The item keeps the full path it starts in Qt::UserRole, e.g. <folder>/pagehue/pagehue.
    EXPECT_EQ(list->item(row)->data(Qt::UserRole).toString(),
              QStringLiteral("%1/%2/%2").arg(Folder(), name));
  }
  EXPECT_FALSE(launcher.windowIcon().isNull());
}

TEST_F(LauncherOfTheTree, ListsOnlyTheProgramsItFinds) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Only two programs are copied, each into a folder of its own as in the installed tree.
  for (const char* name : {"pagehue", "serpmeta"}) {
    QDir(folder.path()).mkdir(name);
    ASSERT_TRUE(QFile::copy(Installed(kInstallDir + "/" + name + "/" + name),
                            folder.filePath(QStringLiteral("%1/%1").arg(QLatin1String(name)))));
  }
  LauncherWindow launcher(folder.path());
  auto* list = launcher.findChild<QListWidget*>("ProgramList");
  ASSERT_EQ(list->count(), 2);
  // serpmeta comes first although pagehue was copied first, so the order does not follow the
  // copying order.
  EXPECT_TRUE(list->item(0)->text().startsWith("serpmeta "));
  EXPECT_TRUE(list->item(1)->text().startsWith("pagehue "));

  // A folder that does not exist gives an empty list and a disabled Start button.
  LauncherWindow empty(folder.filePath("nothing"));
  EXPECT_EQ(empty.findChild<QListWidget*>("ProgramList")->count(), 0);
  EXPECT_FALSE(empty.findChild<QWidget*>("StartButton")->isEnabled());
}

TEST_F(LauncherOfTheTree, EveryProgramItListsStartsAndShowsItsWindow) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The programs the launcher starts take its environment; this process keeps its own screen.
  const QStringList keys = {"DISPLAY", "QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX", "HOME"};
  // Holds each key's earlier value, or nullopt when it was unset, so the end of the test can
  // restore or unset it exactly.
  std::vector<std::optional<QByteArray>> saved;
  for (const QString& key : keys)
    saved.push_back(qEnvironmentVariableIsSet(key.toLatin1()) ? std::optional(qgetenv(key.toLatin1()))
                                                               : std::nullopt);
  // Changed after this process connected to its own display, so only the programs the launcher
  // starts use the Xvfb display and the temporary home.
  qputenv("DISPLAY", x.Display().toLatin1());
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("HOME", home.path().toLocal8Bit());

  LauncherWindow launcher(Folder());
  auto* list = launcher.findChild<QListWidget*>("ProgramList");
  ASSERT_EQ(list->count(), int(std::size(kLauncherPrograms)));
  for (int row = 0; row < list->count(); ++row) {
    const Program& p = kWindowed[row];
    const QString exe = QStringLiteral("%1/%2/%2").arg(Folder(), QLatin1String(p.name));
    // StartSelected starts whichever row is current, so the row is selected first.
    list->setCurrentRow(row);
    EXPECT_TRUE(launcher.StartSelected()) << p.name;
    // The wait ends early when nothing runs from that path any more.
    EXPECT_TRUE(x.WindowShows(QLatin1String(p.title), [&] { return !RunningFrom(exe).empty(); }))
        << p.name;
    // Every process started from the path is killed, so the next row begins with none of them
    // running.
    for (pid_t pid : RunningFrom(exe)) kill(pid, SIGKILL);
  }

  for (int i = 0; i < keys.size(); ++i) {
    if (saved[i])
      qputenv(keys[i].toLatin1(), *saved[i]);
    else
      qunsetenv(keys[i].toLatin1());
  }
}

// A program that was listed but can no longer be started is named with the system's reason.
TEST(Launcher, AProgramThatCannotStartIsNamedWithTheReason) {
  // Each case spoils the listed program in its own way and names the reason the system should
  // give.
  struct Case {
    const char* name;
    std::function<void(const QString& program)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"removed since it was listed", [](const QString& p) { QFile::remove(p); },
       "No such file or directory"},
      {"no longer executable",
       [](const QString& p) { QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner); },
       "Permission denied"},
      {"not a program",
       [](const QString& p) {
         QFile file(p);
         if (file.open(QIODevice::WriteOnly)) file.write("junk");
       },
       "Exec format error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A folder holding just textmeter/textmeter, a shell script, so the launcher lists exactly one
    // program.
    QDir(folder.path()).mkdir("textmeter");
    const QString program = folder.filePath("textmeter/textmeter");
    {
      QFile file(program);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("#!/bin/sh\nexit 0\n");
    }
    // Readable, writable and executable by the owner only, so the script starts before it is
    // spoiled.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LauncherWindow launcher(folder.path());
    ASSERT_EQ(launcher.findChild<QListWidget*>("ProgramList")->count(), 1);
    // Spoiled only after the launcher listed it, so the error appears when starting, not while
    // scanning.
    c.spoil(program);

    QString title, text;
    // click() blocks while the message box runs modally, so the box is answered from a timer that
    // retries every 10 ms until a QMessageBox is the active modal widget, then records its title
    // and text and accepts it. answer captures itself by reference, which holds because it lives
    // until the end of this loop pass.
    std::function<void()> answer = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        QTimer::singleShot(10, answer);
        return;
      }
      title = box->windowTitle();
      text = box->text();
      box->accept();
    };
    QTimer::singleShot(10, answer);
    launcher.findChild<QPushButton*>("StartButton")->click();
    EXPECT_EQ(title, "Webmaster tools");
    // For the removed program this reads "Cannot start <folder>/textmeter/textmeter: No such file
    // or directory."
    EXPECT_EQ(text, QStringLiteral("Cannot start %1: %2.").arg(program, QLatin1String(c.reason)));
  }
}

TEST(Launcher, AltCClosesTheWindow) {
  QTemporaryDir folder;
  LauncherWindow launcher(folder.path());
  // The ampersand marks C as the button's access key.
  EXPECT_EQ(launcher.findChild<QPushButton*>("CloseButton")->text(), "&Close");
  launcher.show();
  // Key events go to the active window, so the test waits until the launcher is active before
  // pressing the key.
  QApplication::setActiveWindow(&launcher);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher));
  QTest::keyClick(launcher.windowHandle(), Qt::Key_C, Qt::AltModifier);
  // An access key presses the button as a click would be seen, released a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher.isVisible(); }, 5000));
}

}  // namespace
