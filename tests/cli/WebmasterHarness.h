// Runs the built webmaster command as a real process, and reads and writes test files.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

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
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// Runs the command while this thread's event loop keeps serving a test's web server.
inline Outcome WebmasterServed(const QStringList& args, int timeoutMs = 30000) {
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

inline std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll().toStdString();
}

inline void WriteAll(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

}  // namespace
