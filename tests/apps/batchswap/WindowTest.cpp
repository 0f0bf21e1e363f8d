// The window driven through its controls: the checks before a run, the mask list, runs on
// real temporary trees, failures, stopping and closing during a run, the keyboard order.
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "WindowFixture.h"

namespace {

const QString kNoFilename = QStringLiteral("You must enter a filename !");
const QString kPathBetter = QStringLiteral("Please specify path better");
const QString kNoPathname = QStringLiteral("You must enter a pathname !");
const QString kSearchError = QStringLiteral("Error during the search operation !");
const QString kNothingToFind =
    QStringLiteral("There is nothing to find: you must enter a text to find !");

QString Today() {
  const QDate d = QDate::currentDate();
  return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

}  // namespace

TEST_F(BatchswapWindow, TheChecksShowTheirBoxesInOrderAndNothingRuns) {
  struct Case {
    const char* name;
    bool clearMasks;
    QString path;               // Edit2 as typed
    std::vector<QString> boxes;
    const char* focus;          // where the focus ends
    QString pathAfter;          // Edit2 after the click
    QString find = QStringLiteral("old");
  };
  const Case cases[] = {
      {"empty mask list", true, "./", {kNoFilename}, "Edit1", "./"},
      {"the root", false, "/", {kPathBetter}, "Edit2", "/"},
      {"the root with blanks", false, " \t/  ", {kPathBetter}, "Edit2", "/"},
      {"empty path", false, "", {kNoPathname}, "Edit2", ""},
      {"blank path", false, " \t ", {kNoPathname}, "Edit2", ""},
      {"no masks and the root", true, "/", {kNoFilename, kPathBetter}, "Edit2", "/"},
      {"no masks and no path", true, "  ", {kNoFilename, kNoPathname}, "Edit2", ""},
      {"nothing to find", false, "./", {kNothingToFind}, "Memo1", "./", ""},
      {"all four", true, "", {kNoFilename, kNoPathname, kNothingToFind}, "Memo1", "", ""},
  };
  Write("a.txt", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    Button("Button4")->click();
    if (!c.clearMasks) {
      Edit(1)->setText("*.txt");
      Button("Button3")->click();
    }
    Edit(1)->setText(" \t*.htm ");
    SetTexts(c.find, "new");
    Edit(2)->setText(c.path);
    Button("BitBtn1")->click();
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(errors, c.boxes);
    EXPECT_EQ(form->focusWidget(), Find<QWidget>(c.focus));
    EXPECT_EQ(Edit(2)->text(), c.pathAfter);
    EXPECT_EQ(Edit(1)->text(), "*.htm");  // trimmed, though the run does not use it
    EXPECT_EQ(Read("a.txt"), "old");
    EXPECT_EQ(Results()->topLevelItemCount(), 0);
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(BatchswapWindow, TheErrorBoxIsAPlainBoxOwnedByTheWindow) {
  form->dialogs.error = realDialogs.error;
  Button("Button4")->click();
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::Critical;
  QWidget* owner = nullptr;
  int boxes = 0;
  // Answers each box as it opens; one click brings two.
  std::function<void()> answer = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(10, answer);
      return;
    }
    ++boxes;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    owner = box->parentWidget();
    box->accept();
    if (boxes < 2) QTimer::singleShot(10, answer);
  };
  QTimer::singleShot(10, answer);
  SetTexts("old", "new");
  Edit(2)->setText("/");
  Button("BitBtn1")->click();
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(title, "ERROR");
  EXPECT_EQ(text, kPathBetter);
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(owner, form.get());
}

TEST_F(BatchswapWindow, AddAppendsEdit1AsTypedAndClearEmptiesTheList) {
  auto masks = [this] {
    QStringList lines;
    for (int i = 0; i < Masks()->count(); ++i) lines << Masks()->item(i)->text();
    return lines;
  };
  EXPECT_EQ(masks(), QStringList({"*.txt", "*.html", "*.htm", "*.shtml"}));
  Button("Button3")->click();  // an empty Edit1
  Edit(1)->setText(" *.css ");
  Button("Button3")->click();
  Button("Button3")->click();  // no check for a duplicate either
  EXPECT_EQ(masks(), QStringList({"*.txt", "*.html", "*.htm", "*.shtml", "", " *.css ", " *.css "}));
  EXPECT_EQ(Edit(1)->text(), " *.css ");
  Button("Button4")->click();
  EXPECT_EQ(masks(), QStringList());

  // The empty line matches no file.
  Write("a.txt", "old");
  Write("noext", "old");
  Edit(1)->clear();
  Button("Button3")->click();
  SetTexts("old", "new");
  Replace(dir.path());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Rows(), QStringList());
  EXPECT_EQ(Read("a.txt"), "old");
  EXPECT_EQ(Read("noext"), "old");
}

TEST_F(BatchswapWindow, ReplaceRewritesTheFilesThatHoldTheTextAndListsThem) {
  Write("a.txt", "one old\n");
  Write("b.htm", "old and old\r\n");
  Write("c.html", "nothing here\n");
  Write("e.css", "old");
  Write("sub/d.shtml", "x old");
  Write("sub/deeper/F.TXT", "oldold");
  const QDateTime untouched = QFileInfo(Path("c.html")).lastModified();
  SetTexts("old", "new");
  Replace(dir.path());

  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
  QStringList rows = Rows();
  rows.sort();
  const QString d = Today();
  EXPECT_EQ(rows, QStringList({
                      "F.TXT|" + FolderOf("sub/deeper/F.TXT") + "|" + d + "|6|2",
                      "a.txt|" + FolderOf("a.txt") + "|" + d + "|8|1",
                      "b.htm|" + FolderOf("b.htm") + "|" + d + "|13|2",
                      "d.shtml|" + FolderOf("sub/d.shtml") + "|" + d + "|5|1",
                  }));
  const std::map<QString, QByteArray> expected = {
      {"a.txt", "one new\n"},          {"b.htm", "new and new\r\n"},
      {"c.html", "nothing here\n"},    {"e.css", "old"},
      {"sub/d.shtml", "x new"},        {"sub/deeper/F.TXT", "newnew"},
  };
  EXPECT_EQ(Tree(), expected);
  EXPECT_EQ(QFileInfo(Path("c.html")).lastModified(), untouched);
  EXPECT_TRUE(Status().startsWith(Path("sub/deeper"))) << Status().toStdString();
  EXPECT_FALSE(Find<QProgressBar>("ProgressBar1")->isVisible());
  EXPECT_EQ(Find<QLabel>("Label8")->text(), "4 files, 6 replacements");

  const QTreeWidgetItem* row = Results()->topLevelItem(0);
  EXPECT_EQ(row->icon(0).cacheKey(), form->ImageList1.at(1).cacheKey());
  QStringList headings;
  for (int c = 0; c < Results()->columnCount(); ++c) headings << Results()->headerItem()->text(c);
  EXPECT_EQ(headings, QStringList({"FileName", "Path", "Time", "Size", "Replaced"}));

  // A second run clears the list and fills it anew: nothing is left to replace.
  Replace(dir.path());
  EXPECT_EQ(Rows(), QStringList());
  EXPECT_EQ(Find<QLabel>("Label8")->text(), "0 files, 0 replacements");
}

TEST_F(BatchswapWindow, TheColumnsFitTheirTextsWithinTheListFromTheLeft) {
  QTreeWidget* list = Results();
  QHeaderView* header = list->header();
  const QFontMetrics metrics(list->font());
  auto width = [&](int row, int column) {
    return metrics.horizontalAdvance(list->topLevelItem(row)->text(column)) +
           (column == 0 ? list->iconSize().width() : 0);
  };
  // Every heading, name, time, size and count in full, and the last column's edge inside the
  // list, seen from its left end.
  auto expectFitted = [&] {
    int total = 0;
    for (int c = 0; c < list->columnCount(); ++c) {
      SCOPED_TRACE(c);
      total += header->sectionSize(c);
      EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(list->headerItem()->text(c)));
      if (c == 1) continue;
      for (int r = 0; r < list->topLevelItemCount(); ++r)
        EXPECT_GT(header->sectionSize(c), width(r, c)) << list->topLevelItem(r)->text(c).toStdString();
    }
    EXPECT_LE(total, list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
  };
  expectFitted();  // before any run

  // A name wider than the column was at first.
  Write("contact-form-2024.html", "old");
  Write("site/spring.html", "old old");
  SetTexts("old", "new");
  Replace(dir.path());
  ASSERT_EQ(Rows().size(), 2);
  ASSERT_GT(metrics.horizontalAdvance("contact-form-2024.html"), 100);
  expectFitted();

  // A path too long for the list gives way; the rest stays whole. The list was scrolled to the
  // right since the last run.
  const QString deep = QStringLiteral("a-long-folder-name/").repeated(12);
  Write(deep + "page.html", "new");
  header->resizeSection(1, 3000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->horizontalScrollBar()->maximum() > 0; }, 5000));
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  SetTexts("new", "old");
  Replace(dir.path());
  ASSERT_EQ(Rows().size(), 3);
  expectFitted();
  EXPECT_LT(header->sectionSize(1), metrics.horizontalAdvance(FolderOf(deep + "page.html")));
}

TEST_F(BatchswapWindow, WithoutSubfoldersOnlyTheFolderItselfIsRun) {
  Write("a.txt", "old");
  Write("sub/b.txt", "old");
  Find<QCheckBox>("CheckBox1")->setChecked(false);
  SetTexts("old", "new");
  Replace(dir.path() + '/');
  EXPECT_EQ(Listed(), QStringList({"a.txt"}));
  EXPECT_EQ(Read("a.txt"), "new");
  EXPECT_EQ(Read("sub/b.txt"), "old");
}

TEST_F(BatchswapWindow, TheBoxesTextsReachTheFilesAsTyped) {
  struct Case {
    const char* name;
    QString find, replace;
    QByteArray before, after;
    QString count;
  };
  const QString nbsp = QString(QChar(0x00A0));
  const Case cases[] = {
      {"two lines over LF", "alpha\nbeta", "one\ntwo", "x alpha\nbeta y\n", "x one\ntwo y\n", "1"},
      {"two lines over CR LF", "alpha\nbeta", "one\ntwo", "alpha\r\nbeta\r\n", "one\r\ntwo\r\n", "1"},
      {"a final line break", "beta\n", "B", "alpha\nbeta\ngamma", "alpha\nBgamma", "1"},
      {"no-break space kept", "a" + nbsp + "b", "c", "a\xC2\xA0" "b a b", "c a b", "1"},
      {"letter case counts", "Alpha", "x", "alpha", "alpha", QString()},
      {"replacement holding the find text", "ab", "abab", "ab-ab", "abab-abab", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("t.txt", c.before);
    SetTexts(c.find, c.replace);
    Replace(dir.path());
    EXPECT_EQ(Read("t.txt"), c.after);
    EXPECT_EQ(Rows().size(), c.count.isEmpty() ? 0 : 1);
    if (!c.count.isEmpty() && !Rows().isEmpty()) {
      EXPECT_EQ(Rows()[0].section('|', 4), c.count);
    }
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
}

// The box as ever, then the status bar says which folder could not be listed and why.
TEST_F(BatchswapWindow, AWalkThatFailsShowsTheSearchErrorAfterTheRun) {
  Write("a.txt", "old");
  SetTexts("old", "new");
  Replace(Path("missing"));
  EXPECT_EQ(errors, std::vector<QString>{kSearchError});
  EXPECT_EQ(Rows(), QStringList());
  // The folder may give way in its middle to the reason; the tool tip holds the whole line.
  QStatusBar* bar = Find<QStatusBar>("StatusBar1");
  EXPECT_TRUE(Status().startsWith("Cannot list ")) << Status().toStdString();
  EXPECT_TRUE(Status().endsWith(": No such file or directory")) << Status().toStdString();
  EXPECT_EQ(bar->toolTip(), "Cannot list " + Path("missing") + ": No such file or directory");

  errors.clear();
  Replace(Path("a.txt"));  // a file, not a folder
  EXPECT_EQ(errors, std::vector<QString>{kSearchError});
  EXPECT_TRUE(Status().endsWith(": Not a directory")) << Status().toStdString();
  EXPECT_EQ(bar->toolTip(), "Cannot list " + Path("a.txt") + ": Not a directory");
  EXPECT_EQ(Read("a.txt"), "old");
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Button("BitBtn1")->isEnabled());
}

TEST_F(BatchswapWindow, AFileThatCannotBeWrittenEndsTheRunWithTheGeneralReport) {
  for (int i = 0; i < 8; ++i) Write(QStringLiteral("f%1.txt").arg(i), "old");
  QFile::setPermissions(Path("f5.txt"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  SetTexts("old", "new");
  Replace(dir.path());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(Path("f5.txt"))) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("read-only")) << reports[0].toStdString();
  EXPECT_TRUE(errors.empty());
  // The rows of the files before it stay; the file itself and those after it are whole.
  const QStringList listed = Listed();
  EXPECT_FALSE(listed.contains("f5.txt"));
  for (const auto& [name, bytes] : Tree())
    EXPECT_EQ(bytes, listed.contains(name) ? "new" : "old") << name.toStdString();
  EXPECT_TRUE(Button("BitBtn1")->isEnabled());
}

// Every mask is checked before the first file is written: files that match a good mask in
// front of the bad one stay as they were.
TEST_F(BatchswapWindow, AnInvalidMaskIsReportedAndNothingIsWritten) {
  Write("a.txt", "old");
  Write("sub/b.txt", "old");
  Button("Button4")->click();
  for (const char* mask : {"*.txt", "*.[t"}) {
    Edit(1)->setText(mask);
    Button("Button3")->click();
  }
  SetTexts("old", "new");
  Replace(dir.path());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "'*.[t' is an invalid mask at (3)");
  EXPECT_EQ(Read("a.txt"), "old");
  EXPECT_EQ(Read("sub/b.txt"), "old");
  EXPECT_EQ(Rows(), QStringList());
  EXPECT_TRUE(Button("BitBtn1")->isEnabled());
}

// A link out of the folder, or to nothing, is left alone and shows as a line of its own with
// the reason; the files around it are done and counted as before.
TEST_F(BatchswapWindow, FilesLeftAloneShowWithTheReason) {
  QTemporaryDir outside;
  const QString target = outside.filePath("target.txt");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  Write("a.txt", "old");
  ASSERT_TRUE(QFile::link(target, Path("out.txt")));
  ASSERT_TRUE(QFile::link(Path("nothing-here"), Path("gone.txt")));
  SetTexts("old", "new");
  Replace(dir.path());

  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Listed(), QStringList{"a.txt"});
  QStringList skipped;
  for (int r = 0; r < Results()->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* row = Results()->topLevelItem(r);
    const QString path = SkippedPath(row);
    if (path.isEmpty()) continue;
    skipped << path;
    EXPECT_TRUE(row->isFirstColumnSpanned());
    // The name, then the reason.
    EXPECT_TRUE(row->text(0).startsWith(QFileInfo(path).fileName() + ": skipped: "))
        << row->text(0).toStdString();
    EXPECT_GT(row->text(0).size(), QFileInfo(path).fileName().size() + 11);
  }
  skipped.sort();
  EXPECT_EQ(skipped, QStringList({Path("gone.txt"), Path("out.txt")}));
  EXPECT_EQ(Find<QLabel>("Label8")->text(), "1 file, 1 replacement, 2 skipped");
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "old");
}

TEST_F(BatchswapWindow, BrowsePutsThePickedFolderIntoThePath) {
  folderToPick = dir.path();
  Button("BitBtn2")->click();
  EXPECT_EQ(Edit(2)->text(), dir.path());
  folderToPick.clear();  // cancelled
  Button("BitBtn2")->click();
  EXPECT_EQ(Edit(2)->text(), dir.path());

  folderToPick = "/";
  Button("BitBtn2")->click();
  SetTexts("old", "new");
  Button("BitBtn1")->click();
  EXPECT_EQ(errors, std::vector<QString>{kPathBetter});
  EXPECT_FALSE(form->Busy());
}

// A run held between two files until the window asks it to stop.
class HeldRun : public BatchswapWindow {
 protected:
  static constexpr int kFiles = 30;
  std::atomic<int> asked{0};
  std::atomic<bool> holding{false};

  void StartHeldRun() {
    for (int i = 0; i < kFiles; ++i) Write(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar('0')), "old");
    TForm1* window = form.get();
    form->betweenFiles = [this, window] {
      if (++asked != 4) return;
      holding = true;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!window->StopRequested() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    SetTexts("old", "new");
    Edit(2)->setText(dir.path());
    Button("BitBtn1")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return holding.load(); }, 30000));
  }

  // Every file whole: either rewritten and listed or untouched and not, no temporaries left.
  void ExpectListedExactlyTheRewrittenFiles() {
    const QStringList listed = Listed();
    const std::map<QString, QByteArray> tree = Tree();
    EXPECT_EQ(tree.size(), std::size_t(kFiles));
    for (const auto& [name, bytes] : tree) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(bytes, listed.contains(name) ? "new" : "old");
    }
    EXPECT_LT(listed.size(), kFiles);
  }
};

TEST_F(HeldRun, TheWindowStaysUsableAndStopEndsTheRunBetweenFiles) {
  StartHeldRun();
  EXPECT_TRUE(form->Busy());
  EXPECT_FALSE(Button("BitBtn1")->isEnabled());
  EXPECT_FALSE(Button("BitBtn2")->isEnabled());
  EXPECT_FALSE(Button("Button3")->isEnabled());
  EXPECT_FALSE(Button("Button4")->isEnabled());
  EXPECT_TRUE(Button("Button5")->isEnabled());
  EXPECT_TRUE(Find<QProgressBar>("ProgressBar1")->isVisible());
  // The rows of the files done so far show while the run goes on.
  EXPECT_TRUE(QTest::qWaitFor([this] { return Results()->topLevelItemCount() > 0; }, 30000));
  EXPECT_TRUE(Status().startsWith(dir.path())) << Status().toStdString();

  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form.get(), Qt::Key_Escape);
  WaitForRun();
  ExpectListedExactlyTheRewrittenFiles();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Button("BitBtn1")->isEnabled());
  EXPECT_FALSE(Button("Button5")->isEnabled());
  EXPECT_FALSE(Find<QProgressBar>("ProgressBar1")->isVisible());
  EXPECT_TRUE(Find<QLabel>("Label8")->text().endsWith(", stopped"));

  // A run after a stopped one goes to the end.
  form->betweenFiles = nullptr;
  Replace(dir.path());
  for (const auto& [name, bytes] : Tree()) EXPECT_EQ(bytes, "new") << name.toStdString();
}

TEST_F(HeldRun, ClosingTheWindowStopsTheRunAndWaitsForIt) {
  StartHeldRun();
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->Busy());
  ExpectListedExactlyTheRewrittenFiles();
  QTest::qWait(100);  // the run's end, announced to a closed window, shows nothing
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(HeldRun, DestroyingTheWindowDuringARunWaitsForIt) {
  StartHeldRun();
  form.reset();
  const std::map<QString, QByteArray> tree = Tree();
  EXPECT_EQ(tree.size(), std::size_t(kFiles));
  for (const auto& [name, bytes] : tree) EXPECT_TRUE(bytes == "old" || bytes == "new");
}

TEST_F(BatchswapWindow, TheKeyboardOrderFollowsTheFormAndStartsInEdit1) {
  EXPECT_EQ(form->focusWidget(), Edit(1));
  const QStringList order = {"Edit1",   "Edit2",    "BitBtn1", "Button5",   "BitBtn2",
                             "Button3", "ListBox2", "Button4", "CheckBox1", "ListView1",
                             "Memo1",   "Memo2"};
  QStringList chain;
  QWidget* w = Edit(1);
  do {
    if (order.contains(w->objectName()) && !chain.contains(w->objectName()))
      chain << w->objectName();
    w = w->nextInFocusChain();
  } while (w != Edit(1));
  EXPECT_EQ(chain, order);
  // Tab leaves the text boxes instead of typing into them.
  EXPECT_TRUE(Find<QPlainTextEdit>("Memo1")->tabChangesFocus());
}
