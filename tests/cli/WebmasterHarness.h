// Runs the built webmaster command as a real process, and reads and writes test files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn so that the child gets the test's environment, including the XDG_DATA_HOME
// that main sets.
extern char** environ;

namespace {

// status stays -1 unless the process exited on its own; out and err hold the whole streams as raw
// bytes.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// The input is written and the write channel closed, so a command reading standard input sees its
// end. A given stdoutFile takes standard output instead, which then leaves out empty. A run still
// going after 30 s fails the test, and the fields are read anyway.
inline Outcome Webmaster(const QStringList& args, const std::string& input = {},
                         const QString& stdoutFile = {}) {
  QProcess p;
  if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
  p.start(QStringLiteral(WEBMASTER_BIN), args);
  EXPECT_TRUE(p.waitForStarted());
  p.write(input.data(), static_cast<qint64>(input.size()));
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(30000));
  Outcome r;
  // A crash gives -1, which no expected exit code equals.
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// Runs the command while this thread's event loop keeps serving a test's web server.
inline Outcome WebmasterServed(const QStringList& args, int timeoutMs = 30000) {
  // Runs the thread's event loop instead of blocking in waitForFinished. The loop ends on the
  // finished signal or on the timer, whichever comes first. The state is checked first, so a
  // process that never started does not wait out the whole timeout. A process still running after
  // the timeout is killed and reaped before its output is read.
  QProcess p;
  QEventLoop wait;
  QObject::connect(&p, &QProcess::finished, &wait, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
  p.start(QStringLiteral(WEBMASTER_BIN), args);
  p.closeWriteChannel();
  if (p.state() != QProcess::NotRunning) wait.exec();
  if (p.state() != QProcess::NotRunning) {
    ADD_FAILURE() << "still running after " << timeoutMs << " ms";
    p.kill();
    p.waitForFinished();
  }
  Outcome r;
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// The command started with its arguments as bytes, which QProcess would pass as text; its
// output goes to files, so that it never waits for the test to read.
class WebmasterProcess {
 public:
  // Both outputs go to anonymous temporary files. argv points into the strings of all, which must
  // outlive the posix_spawn call. Standard input is /dev/null, and WEBMASTER_BIN serves as both
  // the path and argv[0].
  explicit WebmasterProcess(const std::vector<std::string>& args) {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    std::vector<std::string> all{WEBMASTER_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out_), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err_), 2);
    EXPECT_EQ(posix_spawn(&pid_, WEBMASTER_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // If Wait was never called, for example after a failed assertion, the child is killed and reaped
  // here, so no process outlives the test; after Wait, pid_ is -1 and this step is skipped.
  ~WebmasterProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::fclose(out_);
    std::fclose(err_);
  }
  WebmasterProcess(const WebmasterProcess&) = delete;
  WebmasterProcess& operator=(const WebmasterProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Waits for the end; the status is -1 when a signal ended the process.
  Outcome Wait() {
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    Outcome r;
    // Only a normal exit gives a code, so an expected 130 or 143 means the program handled the
    // signal and exited on its own.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Contents(out_);
    r.err = Contents(err_);
    return r;
  }

 private:
  static std::string Contents(std::FILE* f) {
    std::string text;
    // The child's writes moved the file's offset, so it is rewound before the read.
    std::rewind(f);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
  }

  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
};

inline Outcome WebmasterBytes(const std::vector<std::string>& args) {
  // The temporary object is waited on and then destroyed; with pid_ at -1, its destructor only
  // closes the two files.
  return WebmasterProcess(args).Wait();
}

// The lines of an output, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  // getline drops each '\n' but keeps a '\r'; a last line with no line end is still returned, and
  // empty text gives no lines.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string ReadAll(const QString& path) {
  QFile f(path);
  // A marker in place of the content, so that a missing file compares unequal instead of stopping
  // the test.
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll().toStdString();
}

inline void WriteAll(const QString& path, const std::string& bytes) {
  QFile f(path);
  // An ASSERT here returns from this helper only; the calling test goes on, with the failure
  // recorded.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

}  // namespace
