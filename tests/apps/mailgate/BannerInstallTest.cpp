// The real program started with a picture's name: it stores the picture as its banner by
// rewriting its executable through the restart protocol, and the copy it restarts as carries
// the new banner section.
#include <gtest/gtest.h>
#include <signal.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <string>

#include "ExeMod.h"
#include "ProcessSupport.h"

namespace {


// Returns an empty string when the file cannot be opened, so a program file that is briefly
// missing or unreadable while being rewritten reads as "no section yet" and the loop below just
// polls again.
std::string ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

using processtest::RunningFrom;

// Each test gets its own temporary folder for the copied program, the picture and the XDG folders.
class BannerInstall : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString program;
  // The restarted instance stays in its event loop, so every process still running from the copied
  // program is killed with SIGKILL before the temporary folder goes away.
  void TearDown() override {
    // Empty when the test stopped before copying the program, and then there is nothing to kill.
    if (!program.isEmpty())
      for (pid_t pid : RunningFrom(program)) kill(pid, SIGKILL);
  }
};

TEST_F(BannerInstall, AProgramStartedWithAPictureRestartsWithItAsItsBanner) {
  ASSERT_TRUE(dir.isValid());
  program = dir.filePath("mailgate");
  ASSERT_TRUE(QFile::copy(QStringLiteral(MAILGATE_PATH), program));
  QImage picture(120, 40, QImage::Format_RGB32);
  picture.fill(QColor(30, 90, 200));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(picture.save(&buffer, "JPG"));
  {
    QFile file(dir.filePath("pic.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
  }

  // The offscreen platform needs no display, and XDG_DATA_HOME and XDG_RUNTIME_DIR point inside
  // the temporary folder.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  QDir(dir.path()).mkdir("run");
  // Qt expects the runtime folder to be readable and writable by its owner only, hence 0700.
  QFile::setPermissions(dir.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
  QProcess first;
  first.setProcessEnvironment(env);
  first.setWorkingDirectory("/");
  // A name relative to the program's folder, which the start-up step makes the current one.
  first.start(program, {"pic.jpg"});
  ASSERT_TRUE(first.waitForStarted(5000));
  // The first instance only hands over to the temporary copy and exits; the rest of the protocol
  // runs in other processes.
  ASSERT_TRUE(first.waitForFinished(20000)) << "the first instance did not hand over";
  EXPECT_EQ(first.exitCode(), 0);

  // The banner section holds the JPEG bytes after ScrambleText, not the raw bytes.
  const std::string expected = runtime::ScrambleText(jpeg.toStdString());
  QElapsedTimer clock;
  clock.start();
  bool done = false;
  // Polls every 50 ms for up to 20 s until three things hold at once: the section is stored, the
  // temporary copy has been deleted, and a process is running from the program again.
  while (!done && clock.elapsed() < 20000) {
    done = runtime::SectionOf(ReadBytes(program), "JPG2") == expected &&
           !QFile::exists(dir.filePath("temp0a0.exe")) && !RunningFrom(program).empty();
    if (!done) QThread::msleep(50);
  }
  EXPECT_TRUE(done) << "section stored: "
                    << !runtime::SectionOf(ReadBytes(program), "JPG2").empty()
                    << ", temporary copy left: " << QFile::exists(dir.filePath("temp0a0.exe"));
  EXPECT_TRUE(QFileInfo(program).isExecutable());
}

}  // namespace
