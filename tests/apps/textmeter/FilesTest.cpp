// Import and export through real files: what arrives in Memo1, what is written, and what a
// bad file or place does (a message naming the file and the reason, nothing lost).
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "DialogAnswer.h"
#include "FileIo.h"
#include "WindowFixture.h"

namespace {

// Gives each test its own temporary folder; Write and Read report a failed open as a nonfatal
// failure, so the test goes on.
class TextmeterFiles : public TextmeterWindow {
 protected:
  // QTemporaryDir deletes the folder with its contents when the fixture ends.
  QTemporaryDir dir;

  // Returns the full path; the QFile closes at the end of the scope, so the bytes are on disk
  // before the path is used.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  // Runs an import or export expected to fail and returns its message.
  template <typename F>
  static std::string FailureOf(F&& action) {
    // Gives the FileError text; a normal return records a failure and an empty string, on which
    // the callers' find checks fail too.
    try {
      action();
    } catch (const fileio::FileError& e) {
      return e.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
  }
};

struct ImportCase {
  const char* name;
  QByteArray file;          // the file's bytes
  std::u16string text;      // the text Memo1 then holds, line breaks as CR LF
  QByteArray exported;      // what export writes back
};

TEST_F(TextmeterFiles, ImportDecodesAndExportWritesUtf8WithCrLf) {
  const ImportCase cases[] = {
      {"UTF-8 with CR LF round-trips byte for byte", "caf\xC3\xA9 \xF0\x9F\x98\x80\r\nline two",
       u"caf\u00E9 \U0001F600\r\nline two", "caf\xC3\xA9 \xF0\x9F\x98\x80\r\nline two"},
      {"a final line break is kept, none is added", "end\r\n", u"end\r\n", "end\r\n"},
      {"lone LF and lone CR become CR LF", "a\nb\rc\r\r\n", u"a\r\nb\r\nc\r\n\r\n",
       "a\r\nb\r\nc\r\n\r\n"},
      {"not UTF-8 is read as Windows-1252", "caf\xE9 \x80 \x96", u"caf\u00E9 \u20AC \u2013",
       "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93"},
      {"tabs and no-break spaces stay", "a\tb\xC2\xA0" "c", u"a\tb\u00A0c", "a\tb\xC2\xA0" "c"},
      {"an empty file empties the text", "", u"", ""},
  };
  // Each case imports over other text, so the empty file is seen to clear it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memo->setPlainText("old text");
    form.ImportFile(Write("in.txt", c.file));
    EXPECT_EQ(CrLfText(), c.text);
    EXPECT_EQ(LabelTexts(), Shown(textstats::CountText(c.text)));
    const QString out = dir.filePath("out.txt");
    form.ExportFile(out);
    EXPECT_EQ(Read(out), c.exported);
  }
}

// Worked: "one\r\ntwo three" has 11 letters, 2 line-break characters and 1 space: 13 chars, 1
// space, 14 in all, 3 words.
TEST_F(TextmeterFiles, ImportReplacesTheTextAsOneChangeAndNotAtAllWhenItIsTheSame) {
  memo->setPlainText("before");
  const QString path = Write("in.txt", "one\r\ntwo three");
  QSignalSpy changes(memo, &QPlainTextEdit::textChanged);
  form.ImportFile(path);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(LabelTexts(), Shown(13, 1, 14, 3));
  // LF here against CR LF in the text: after conversion the two are equal, so no textChanged may
  // follow.
  form.ImportFile(Write("same.txt", "one\ntwo three"));
  EXPECT_EQ(changes.count(), 1);
}

// Export must truncate the longer content to exactly "new" and keep the name without .txt.
TEST_F(TextmeterFiles, ExportWritesTheFileNameAsTypedAndReplacesAnExistingFile) {
  memo->setPlainText("new");
  const QString path = Write("notes", "an older and longer content");
  form.ExportFile(path);
  EXPECT_EQ(Read(path), "new");
  EXPECT_FALSE(QFile::exists(path + ".txt"));
}

TEST_F(TextmeterFiles, ImportRefusesBadFilesAndKeepsTheText) {
  memo->setPlainText("keep me");
  // Limit 16: the 17-byte file is too large, the 16-byte one at the end is taken.
  form.SetImportLimit(16);
  struct Case {
    const char* name;
    QString path;
    std::string reason;
  };
  // Named .txt so that only its kind can make the import refuse it.
  const QString folder = dir.filePath("folder.txt");
  QDir().mkdir(folder);
  // In "text\0more" the NUL follows four letters, hence offset 4.
  const Case cases[] = {
      {"missing file", dir.filePath("missing.txt"), "No such file or directory"},
      {"folder", folder, "it is a folder"},
      {"too large", Write("big.txt", QByteArray(17, 'x')), "larger than the 16 bytes"},
      {"NUL byte", Write("nul.txt", QByteArray("text\0more", 9)), "NUL byte at offset 4"},
      {"not a regular file", "/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh spy per case: a refused import may not emit textChanged.
    QSignalSpy changes(memo, &QPlainTextEdit::textChanged);
    const std::string message = FailureOf([&] { form.ImportFile(c.path); });
    EXPECT_NE(message.find(c.path.toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(CrLfText(), u"keep me");
    EXPECT_EQ(changes.count(), 0);
  }
  // Exactly at the limit is still taken.
  form.ImportFile(Write("limit.txt", QByteArray(16, 'y')));
  // Sixteen y's hold no space or line break, so the total is 16.
  EXPECT_EQ(form.Counts().total, 16);
}

TEST_F(TextmeterFiles, ImportOfAnUnreadableFileNamesTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  const QString path = Write("locked.txt", "secret");
  // Only the owner's write bit is left, so opening for reading fails.
  QFile::setPermissions(path, QFileDevice::WriteOwner);
  memo->setPlainText("keep me");
  const std::string message = FailureOf([&] { form.ImportFile(path); });
  EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
  EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  EXPECT_EQ(CrLfText(), u"keep me");
}

TEST_F(TextmeterFiles, ExportToAPlaceThatCannotBeWrittenLeavesNoFileBehind) {
  memo->setPlainText("the text\nstays");
  const QString folder = dir.filePath("target-is-a-folder");
  QDir().mkdir(folder);
  // A path under a folder that does not exist, and a path that is itself a folder.
  const QString paths[] = {dir.filePath("no-such-folder/out.txt"), folder};
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    const std::string message = FailureOf([&] { form.ExportFile(path); });
    EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
    // Thirty characters beyond the path show that some reason text follows the name.
    EXPECT_GT(message.size(), path.size() + 30) << "a reason follows the name: " << message;
    EXPECT_EQ(CrLfText(), u"the text\r\nstays");
  }
  // Neither failure may leave a partial or temporary file behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"target-is-a-folder"});
  EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(TextmeterFiles, ExportIntoAReadOnlyFolderKeepsTheExistingFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  const QString path = Write("existing.txt", "old content");
  // Only the folder loses its write bit and existing.txt stays writable, so the failure rests on
  // export needing a new entry in the folder.
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  memo->setPlainText("new content");
  const std::string message = FailureOf([&] { form.ExportFile(path); });
  // Restored before any check so QTemporaryDir can still delete the contents at teardown.
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
  EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
  EXPECT_EQ(Read(path), "old content");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"existing.txt"});
}

// A megabyte-sized text of mixed lines: the import's counts match the reference, and export
// gives back its bytes with every line break as CR LF.
TEST_F(TextmeterFiles, LargeMixedTextRoundTrips) {
  const QByteArray lines[] = {"plain words here\r\n", "caf\xC3\xA9\tna\xC3\xAFve\n",
                              "  two  blanks \xF0\x9F\x98\x80\r", "\r\n", "nbsp\xC2\xA0word"};
  QByteArray bytes;
  // (i * 7) % 5 runs 0, 2, 4, 1, 3 and repeats, so the lone-CR line is always followed by "nbsp"
  // and stays a lone CR.
  for (int i = 0; bytes.size() < 1024 * 1024; ++i) bytes += lines[(i * 7) % 5];
  const QString path = Write("large.txt", bytes);
  form.ImportFile(path);
  // The expectation comes from the reference decoder, not from a hand-written string.
  const std::u16string expected =
      textstats::DecodeForImport(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  EXPECT_EQ(form.Counts(), textstats::CountText(expected));
  const QString out = dir.filePath("large-out.txt");
  form.ExportFile(out);
  EXPECT_EQ(QString::fromUtf8(Read(out)).toStdU16String(), expected);
}

// What the window opens while open() runs: the folder its file dialog started in (answered
// with file, or cancelled when file is empty), and the caption and text of any message box.
struct Opened {
  QString startFolder;
  QString boxTitle, boxText;
};

// A 10 ms timer answers whichever modal widget is up while open() runs; it keeps firing, so a file
// dialog and then an error box from one action are both handled.
Opened Answer(const std::function<void()>& open, const QString& file) {
  Opened seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      seen.startFolder = dialogtest::Answer(dialog, file);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.boxTitle = box->windowTitle();
      seen.boxText = box->text();
      // Accepting closes the box, so open() can return.
      box->accept();
    }
  });
  poll.start(10);
  open();
  return seen;
}

// The dialogs start in the user's home folder, then in the folder of the last file chosen in
// either of them; the error box that a bad file brings is titled as the window is.
TEST_F(TextmeterFiles, FileDialogsStartAtHomeThenInTheLastFolderUsed) {
  dialogtest::TemporaryHome home;
  QTemporaryDir other;
  ASSERT_TRUE(home.isValid() && other.isValid());
  auto import = [this] { Action("Importtxtfile1")->trigger(); };
  auto exportText = [this] { Action("ExportTxtFile1")->trigger(); };

  // Cancelling keeps home as the start; choosing dir/in.txt then makes dir the last folder.
  EXPECT_EQ(Answer(import, QString()).startFolder, home.path());
  EXPECT_EQ(Answer(import, Write("in.txt", "two words")).startFolder, home.path());
  EXPECT_EQ(CrLfText(), u"two words");
  const QString out = other.filePath("out.txt");
  // The last folder is shared: export starts where the import's file was chosen.
  EXPECT_EQ(Answer(exportText, out).startFolder, dir.path());
  EXPECT_EQ(Read(out), "two words");

  // Written here, not with Write, because it must lie in other.
  const QString nul = other.filePath("nul.txt");
  {
    QFile file(nul);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("a\0b", 3));
  }
  const Opened failed = Answer(import, nul);
  // Import starts in other, where the export's file was chosen.
  EXPECT_EQ(failed.startFolder, other.path());
  EXPECT_EQ(failed.boxTitle, form.windowTitle());
  EXPECT_EQ(failed.boxTitle, "Lettertally");
  EXPECT_TRUE(failed.boxText.contains(nul)) << failed.boxText.toStdString();
  EXPECT_EQ(CrLfText(), u"two words");
}

}  // namespace
