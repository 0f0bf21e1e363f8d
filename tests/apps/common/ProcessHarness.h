// Copies of the probe program in a temporary folder, started as real processes, and the
// report lines they leave behind. The folder, any file flag and any mount made inside it are
// undone on every path out of a test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace harness {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const fs::path& path, const std::string& data, fs::perms perms) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
  }
  fs::permissions(path, perms);
}

inline std::string ProbeBytes() { return ReadAll(PROBE_PATH); }

// Marks a file immutable (even root cannot delete it); false when this machine does not let us.
inline bool SetImmutable(const fs::path& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

using Line = QMap<QString, QString>;

class ProbeFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "probe-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    report = dir / "report.txt";
  }

  void TearDown() override {
    // Any process of a protocol still running from this folder is one of ours.
    for (const Line& l : Lines()) {
      pid_t pid = l.value("pid").toInt();
      std::error_code ec;
      fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
      if (pid > 0 && !ec && exe.string().rfind(dir.string(), 0) == 0) kill(pid, SIGKILL);
    }
    for (const fs::path& m : mounts) umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) SetImmutable(it->path(), false);
    fs::remove_all(dir, ec);
  }

  // A copy of the probe with extra bytes appended (sections, a trailer).
  fs::path CopyProbe(const std::string& name, const std::string& appended = {},
                     const fs::path& folder = {}) {
    fs::path path = (folder.empty() ? dir : folder) / name;
    WriteAll(path, ProbeBytes() + appended, fs::perms(0755));
    return path;
  }

  // Starts a program and waits for that first process (not for the ones it hands over to).
  int Run(const fs::path& program, const QStringList& args,
          const QMap<QString, QString>& env = {}) {
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("PROBE_REPORT", QString::fromStdString(report.string()));
    e.insert("XDG_DATA_HOME", QString::fromStdString((dir / "xdg").string()));
    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    e.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "run").string()));
    for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
    process.setProcessEnvironment(e);
    process.setWorkingDirectory("/");
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromStdString(program.string()), args);
    if (!process.waitForStarted(5000)) return -1;
    if (!process.waitForFinished(20000)) {
      process.kill();
      process.waitForFinished(2000);
      return -2;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
  }

  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    QByteArray text = QByteArray::fromStdString(ReadAll(report));
    for (const QByteArray& raw : text.split('\n')) {
      if (raw.isEmpty()) continue;
      Line line;
      for (const QByteArray& field : raw.split('\t')) {
        int eq = field.indexOf('=');
        line.insert(QString::fromUtf8(field.left(eq)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(eq + 1))));
      }
      lines.push_back(line);
    }
    return lines;
  }

  std::vector<Line> Events(const QString& event) const {
    std::vector<Line> out;
    for (const Line& l : Lines())
      if (l.value("event") == event) out.push_back(l);
    return out;
  }

  // Polls the report until the condition holds or the time is up (then fails the test with the
  // report in the message).
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeoutMs) {
        ADD_FAILURE() << "timed out; report so far:\n" << ReadAll(report);
        return false;
      }
      QThread::msleep(20);
    }
    return true;
  }

  // Waits until a process started as `exe` with `args` has run its loop and exited.
  bool WaitForRun(const fs::path& exe, const QString& args, int timeoutMs = 15000) {
    return WaitUntil(
        [&] {
          QString pid;
          for (const Line& l : Lines()) {
            if (l.value("event") == "created" && l.value("exe") == exe.c_str() &&
                l.value("args") == args && l.value("ended") == "0")
              pid = l.value("pid");
            if (!pid.isEmpty() && l.value("event") == "exit" && l.value("pid") == pid) return true;
          }
          return false;
        },
        timeoutMs);
  }

  // The created line of the last process that ran its loop from `exe`.
  Line LastRunOf(const fs::path& exe) const {
    Line last;
    for (const Line& l : Events("created"))
      if (l.value("exe") == exe.c_str() && l.value("ended") == "0") last = l;
    return last;
  }

  // The line a program wrote when it started. A program that hands over may write it after the
  // process it started has already run, so this waits for it.
  Line CreatedBy(const fs::path& exe) {
    Line found;
    WaitUntil([&] {
      for (const Line& l : Events("created"))
        if (l.value("exe") == exe.c_str()) {
          found = l;
          return true;
        }
      return false;
    });
    return found;
  }

  fs::path dir;
  fs::path report;
  std::vector<fs::path> mounts;
};

}  // namespace harness
