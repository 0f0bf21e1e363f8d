#pragma once
// A program folder as a system-wide installation leaves it for an ordinary user: it exists, can
// be read and entered, and cannot be written. While an Unprivileged guard lives, a test run as
// root acts as the user "nobody" (only its effective user changes, so it gets root back).
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace unwritable {

class Folder {
 public:
  Folder() {
    // nobody must be able to reach the folder, as it reaches /usr/lib.
    chmod(QFile::encodeName(top_.path()).constData(), 0755);
    QDir(top_.path()).mkdir(QStringLiteral("program"));
  }
  ~Folder() { chmod(QFile::encodeName(Path()).constData(), 0755); }
  bool IsValid() const { return top_.isValid() && QDir(Path()).exists(); }
  // The program's folder, without a trailing '/'.
  QString Path() const { return top_.filePath(QStringLiteral("program")); }
  QString FilePath(const QString& name) const { return QDir(Path()).filePath(name); }
  // Called once its content is in place.
  void Lock() { chmod(QFile::encodeName(Path()).constData(), 0555); }

 private:
  QTemporaryDir top_;
};

class Unprivileged {
 public:
  Unprivileged() : wasRoot_(geteuid() == 0) {
    if (wasRoot_ && (setegid(65534) != 0 || seteuid(65534) != 0)) failed_ = true;
  }
  ~Unprivileged() {
    if (wasRoot_) {
      [[maybe_unused]] int a = seteuid(0);
      [[maybe_unused]] int b = setegid(0);
    }
  }
  bool Failed() const { return failed_; }

 private:
  bool wasRoot_;
  bool failed_ = false;
};

}  // namespace unwritable
