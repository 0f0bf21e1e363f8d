// mailgate started with a picture while its folder cannot be written: the banner installation
// says the program's folder cannot be written, names it and why, and the program is unchanged.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

#include "AppRuntime.h"
#include "ExeMod.h"
#include "Main.h"
#include "UnwritableFolder.h"

namespace {

// The running program as if it were the installed one.
class InstalledPlatform : public runtime::SystemPlatform {
 public:
  explicit InstalledPlatform(std::string exe) : exe_(std::move(exe)) {}
  std::string ExePath() override { return exe_; }

 private:
  std::string exe_;
};

}  // namespace

TEST(MailgateInAFolderItCannotWrite, TheBannerInstallationNamesTheFolder) {
  unwritable::Folder folder;
  ASSERT_TRUE(folder.IsValid());
  const QByteArray program = "\x7f" "ELF a stand-in for the installed program";
  {
    QFile file(folder.FilePath("mailgate"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeOther);
  }
  folder.Lock();
  // The picture lies where the user keeps it, readable.
  unwritable::Folder pictures;
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  ASSERT_TRUE(picture.save(pictures.FilePath("pic.jpg"), "JPG"));

  InstalledPlatform platform(folder.FilePath("mailgate").toStdString());
  runtime::SetPlatform(&platform);
  QStringList reports;
  common::SetReportSink([&](common::ReportKind, const QString& text) { reports << text; });
  {
    unwritable::Unprivileged user;
    ASSERT_FALSE(user.Failed());
    TForm1 form(nullptr, QStringList{pictures.FilePath("pic.jpg")});
    QTest::qWait(400);
  }
  runtime::SetPlatform(nullptr);
  runtime::ExeImage().clear();
  EXPECT_EQ(reports, QStringList{QStringLiteral("The banner cannot be installed: the program's "
                                                "folder %1/ cannot be written (temp0a0.exe: "
                                                "Permission denied)")
                                     .arg(folder.Path())});
  QFile file(folder.FilePath("mailgate"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), program);
  EXPECT_FALSE(QFile::exists(folder.FilePath("temp0a0.exe")));
}
