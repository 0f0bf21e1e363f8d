// The window's matching options, the preview and its Replace, and the undo journal every writing
// run keeps, driven through the controls on real temporary trees. The journal goes to the
// fixture's own data folder.
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>

#include "Journal.h"
#include "WindowFixture.h"

namespace {

// The defaults equal the boxes' state in a fresh window, as the first test checks, so a case names
// only the options it changes.
struct Checks {
  bool regex = false, matchCase = true, wholeWords = false, legacy = false, skipBinary = false;
};

}  // namespace

class BatchswapOptions : public BatchswapWindow {
 protected:
  // CheckBox2 to CheckBox6 take regex, match case, whole words, Windows-1252 and skip binary, in
  // that order. Every box is set each time, so one case's options never carry into the next.
  void SetChecks(const Checks& c) {
    Find<QCheckBox>("CheckBox2")->setChecked(c.regex);
    Find<QCheckBox>("CheckBox3")->setChecked(c.matchCase);
    Find<QCheckBox>("CheckBox4")->setChecked(c.wholeWords);
    Find<QCheckBox>("CheckBox5")->setChecked(c.legacy);
    Find<QCheckBox>("CheckBox6")->setChecked(c.skipBinary);
  }
  // Runs the preview over the test folder and waits until the window is no longer busy.
  void Preview() {
    Edit(2)->setText(dir.path());
    Button("Button6")->click();
    WaitForRun();
  }
  QListWidget* PreviewList() const { return Find<QListWidget>("ListBox3"); }
  QPlainTextEdit* DiffView() const { return Find<QPlainTextEdit>("Memo3"); }
  QStringList PreviewNames() const {
    QStringList names;
    for (int i = 0; i < PreviewList()->count(); ++i) names << PreviewList()->item(i)->text();
    return names;
  }
  // The runs recorded in the journal folder, which the fixture places under its own data folder;
  // empty means no writing run was journaled.
  std::vector<swapcore::JournalRun> Runs() const { return swapcore::ListRuns(swapcore::DefaultJournalFolder()); }
  // The colour the diff view gives the line that starts with prefix.
  QColor LineColour(const QString& prefix) const {
    // Only the first block starting with the prefix is looked at, and only its first format range.
    // An invalid colour means no such line or no formatting.
    for (QTextBlock b = DiffView()->document()->begin(); b.isValid(); b = b.next()) {
      if (!b.text().startsWith(prefix)) continue;
      const QList<QTextLayout::FormatRange> formats = b.layout()->formats();
      return formats.isEmpty() ? QColor() : formats.front().format.foreground().color();
    }
    return QColor();
  }
};

TEST_F(BatchswapOptions, TheChecksStartAsTodaysLiteralCaseSensitiveRun) {
  EXPECT_FALSE(Find<QCheckBox>("CheckBox2")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox3")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("CheckBox4")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("CheckBox5")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("CheckBox6")->isChecked());
}

TEST_F(BatchswapOptions, TheChecksReachTheRun) {
  struct Case {
    const char* name;
    Checks checks;
    QString find, replace;
    QByteArray before, after;
  };
  // "id=42 id=7" becomes "n42# n7#" through group 1, while without regex the pattern is literal
  // and absent. With whole words, "bold" and "old_" keep their old, because b and _ join it into a
  // longer word. With Windows-1252, the lone byte 0xE9 reads as the é of the find text; without
  // it, the file stays as it was.
  const Case cases[] = {
      {"a capture", {.regex = true}, "id=(\\d+)", "n${1}#", "id=42 id=7\r\n", "n42# n7#\r\n"},
      {"a regex left alone", {}, "id=(\\d+)", "x", "id=42", "id=42"},
      {"case", {.matchCase = false}, "Old", "new", "old OLD Old", "new new new"},
      {"case kept", {}, "Old", "new", "old OLD Old", "old OLD new"},
      {"whole words", {.wholeWords = true}, "old", "new", "old bold old_ old.", "new bold old_ new."},
      {"Windows-1252", {.legacy = true}, QString::fromUtf8("caf\u00e9"), "tea", "caf\xe9!", "tea!"},
      {"Windows-1252 off", {}, QString::fromUtf8("caf\u00e9"), "tea", "caf\xe9!", "caf\xe9!"},
  };
  // Each case rewrites a.txt and sets every check, so the cases do not depend on one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("a.txt", c.before);
    SetChecks(c.checks);
    SetTexts(c.find, c.replace);
    Replace(dir.path());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Read("a.txt"), c.after);
  }
}

TEST_F(BatchswapOptions, SkipBinaryLeavesAFileWithANulByteAloneAndSaysWhy) {
  Write("bin.txt", QByteArray("old\0old", 7));
  Write("text.txt", "old");
  SetChecks({.skipBinary = true});
  SetTexts("old", "new");
  Replace(dir.path());
  EXPECT_EQ(Read("bin.txt"), QByteArray("old\0old", 7));
  EXPECT_EQ(Read("text.txt"), "new");
  // There is one row for the rewritten text.txt and one for the skipped bin.txt. Only the skipped
  // row carries a path, and its text must give the NUL byte as the reason.
  ASSERT_EQ(Results()->topLevelItemCount(), 2);
  bool skippedShown = false;
  for (int r = 0; r < 2; ++r) {
    const QTreeWidgetItem* row = Results()->topLevelItem(r);
    if (SkippedPath(row) == Path("bin.txt")) skippedShown = row->text(0).contains("NUL byte");
  }
  EXPECT_TRUE(skippedShown);
}

TEST_F(BatchswapOptions, APatternThatDoesNotCompileIsRefusedBeforeAnyFileIsRead) {
  struct Case {
    QString find, replace, says;
  };
  const Case cases[] = {
      {"a(b", "x", "The text to find is not a valid regular expression: missing closing "
                   "parenthesis at offset 3."},
      {"(a)", "$2", "The text to replace cannot be used with this regular expression: no group 2 "
                    "in the pattern at offset 0."},
  };
  Write("a.txt", "a(b (a)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find.toStdString());
    messages.clear();
    SetChecks({.regex = true});
    SetTexts(c.find, c.replace);
    // Both Replace and the preview button are refused at once, so the window is not busy after
    // either click. Each case therefore yields exactly two boxes, and the first one is checked.
    for (const char* button : {"BitBtn1", "Button6"}) {
      Edit(2)->setText(dir.path());
      Button(button)->click();
      EXPECT_FALSE(form->Busy());
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, QMessageBox::Critical);
    EXPECT_TRUE(messages[0].second.startsWith(c.says)) << messages[0].second.toStdString();
    EXPECT_EQ(PreviewList()->count(), 0);
  }
  // Neither pattern reached the file, and no run was journaled.
  EXPECT_EQ(Read("a.txt"), "a(b (a)");
  EXPECT_TRUE(Runs().empty());
}

TEST_F(BatchswapOptions, APreviewListsTheFilesShowsTheirDiffsAndWritesNothing) {
  Write("a.txt", "keep\none old\nkeep\n");
  Write("sub/b.htm", "old old");
  Write("c.txt", "nothing");
  // The snapshot includes dot-files, so a temporary left behind by the preview would also fail the
  // comparison.
  const std::map<QString, QByteArray> before = Tree();
  SetTexts("old", "new");
  Preview();

  EXPECT_EQ(Tree(), before);
  EXPECT_TRUE(Runs().empty());
  EXPECT_TRUE(messages.empty());
  QStringList names = PreviewNames();
  names.sort();
  // Each entry is the relative name, two spaces and the replacement count in brackets. c.txt holds
  // no match and is left out, and 1 plus 2 gives the label's 3 replacements.
  EXPECT_EQ(names, QStringList({"a.txt  (1)", "sub/b.htm  (2)"}));
  EXPECT_EQ(Find<QLabel>("Label8")->text(), "2 files, 3 replacements in the preview");

  // The first file's diff is shown at once; the arrow keys move to the next one.
  EXPECT_FALSE(DiffView()->toPlainText().isEmpty());
  // The row order is not assumed; a.txt's row is found by its text.
  const int a = int(PreviewNames().indexOf("a.txt  (1)"));
  PreviewList()->setFocus();
  PreviewList()->setCurrentRow(a);
  EXPECT_TRUE(DiffView()->isReadOnly());
  EXPECT_TRUE(DiffView()->toPlainText().contains("--- a/a.txt\n+++ b/a.txt\n"));
  EXPECT_TRUE(DiffView()->toPlainText().contains("\n-one old\n+one new\n"));
  // Colours are compared loosely: added lines lean green, removed lines lean red, and hunk headers
  // have a colour of their own.
  const QColor added = LineColour("+one"), removed = LineColour("-one"), hunk = LineColour("@@");
  EXPECT_GT(added.green(), added.red());
  EXPECT_GT(removed.red(), removed.green());
  EXPECT_TRUE(hunk.isValid());
  EXPECT_NE(hunk, added);
  EXPECT_NE(hunk, removed);
  // With two rows, the key that leaves a.txt's row depends on where that row sits. The other row
  // is sub/b.htm, whose diff shows the removed line "old old".
  QTest::keyClick(PreviewList(), a == 0 ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_TRUE(DiffView()->toPlainText().contains("-old old")) << DiffView()->toPlainText().toStdString();
}

TEST_F(BatchswapOptions, ReplaceAfterAPreviewWritesWhatWasShownAndRefusesAFileChangedSince) {
  Write("a.txt", "one old\n");
  Write("b.txt", "two old\n");
  SetTexts("old", "new");
  Preview();
  ASSERT_EQ(PreviewList()->count(), 2);

  Write("b.txt", "two old, edited\n");  // changed since the preview
  Write("c.txt", "three old\n");        // not in the preview
  // Replace after a preview writes only the previewed files whose bytes are unchanged, and the
  // click returns with the run already over. a.txt is written, b.txt is refused with a warning,
  // and c.txt is untouched.
  Button("BitBtn1")->click();
  EXPECT_FALSE(form->Busy());

  EXPECT_EQ(Read("a.txt"), "one new\n");
  EXPECT_EQ(Read("b.txt"), "two old, edited\n");
  EXPECT_EQ(Read("c.txt"), "three old\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, QMessageBox::Warning);
  EXPECT_EQ(messages[0].second, "1 of the previewed files was left as it is:\n  " +
                                    Path("b.txt") + ": it changed since the preview");
  EXPECT_EQ(Listed(), QStringList({"a.txt"}));
  EXPECT_EQ(PreviewList()->count(), 0);  // written: the preview is gone
  // The journal holds one run, recording a.txt alone.
  const std::vector<swapcore::JournalRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].files.size(), 1u);
  EXPECT_EQ(runs[0].files[0].path, Path("a.txt").toStdString());

  // The next Replace is a normal run again.
  Button("BitBtn1")->click();
  WaitForRun();
  EXPECT_EQ(Read("c.txt"), "three new\n");
}

TEST_F(BatchswapOptions, ChangingAnInputDropsThePreviewAndReplaceRunsAnew) {
  // Each change touches one input the preview depends on; even a trailing slash on the folder
  // counts.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"replace text", [this] { SetTexts("old", "NEW"); }},
      {"a check", [this] { Find<QCheckBox>("CheckBox4")->setChecked(true); }},
      {"the folder", [this] { Edit(2)->setText(dir.path() + "/"); }},
      {"a mask", [this] { Masks()->addItem("*.css"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Write("a.txt", "old");
    Write("b.css", "old");
    // The masks, the whole-words box and the texts are reset each round, so the preview covers
    // only a.txt and *.txt leaves b.css out.
    Masks()->clear();
    Masks()->addItem("*.txt");
    Find<QCheckBox>("CheckBox4")->setChecked(false);
    SetTexts("old", "new");
    Preview();
    ASSERT_EQ(PreviewList()->count(), 1);
    change();
    EXPECT_EQ(PreviewList()->count(), 0);
    EXPECT_TRUE(DiffView()->toPlainText().isEmpty());
    Button("BitBtn1")->click();
    WaitForRun();
    // a.txt must hold whatever the replace box says now ("NEW" after the first change, "new"
    // otherwise), so the new run used the current inputs.
    EXPECT_EQ(Read("a.txt"), QByteArray::fromStdString(form->ReplaceText()));
  }
  // Only the last round's mask list includes *.css, so b.css is rewritten in that round alone.
  EXPECT_EQ(Read("b.css"), "new");  // the mask added last
}

TEST_F(BatchswapOptions, UndoPutsBackTheBytesOfTheLastRunAndSaysWhatItSkipped) {
  // The bytes hold a non-UTF-8 byte, a CR LF and a NUL, so undo must restore raw bytes. The length
  // 19 is passed so that the NUL is kept.
  const QByteArray a("caf\xe9 old\r\nline\0two", 19);
  Write("a.txt", a);
  Write("b.txt", "old\n");
  Write("c.txt", "old\n");
  // c.txt carries the owner-execute bit, which is checked again after the undo.
  QFile::setPermissions(Path("c.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SetTexts("old", "new");
  Replace(dir.path());
  ASSERT_EQ(Read("b.txt"), "new\n");
  // Changing b.txt after the run makes undo leave it alone.
  Write("b.txt", "edited after the run\n");

  Button("Button7")->click();
  EXPECT_EQ(Read("a.txt"), a);
  EXPECT_EQ(Read("c.txt"), "old\n");
  EXPECT_TRUE(QFileInfo(Path("c.txt")).permissions() & QFile::ExeOwner);
  EXPECT_EQ(Read("b.txt"), "edited after the run\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, QMessageBox::Warning);
  const QString& text = messages[0].second;
  // The message lists "Restored: 2" with indented paths, then "Left alone: 1" with each path and
  // its reason.
  EXPECT_TRUE(text.contains("Restored: 2\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n  " + Path("a.txt"))) << text.toStdString();
  EXPECT_TRUE(text.contains("\n  " + Path("c.txt"))) << text.toStdString();
  EXPECT_TRUE(text.contains("Left alone: 1\n  " + Path("b.txt") + ": it changed since the run"))
      << text.toStdString();

  // Undone once: there is nothing left to undo.
  messages.clear();
  // The first undo used up the journal's last run.
  Button("Button7")->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].second, "There is no run to undo.");
  EXPECT_EQ(Read("a.txt"), a);
}

TEST_F(BatchswapOptions, UndoWithNoRunRecordedSaysSo) {
  Button("Button7")->click();
  ASSERT_EQ(messages.size(), 1u);
  // With no run at all the box is informational, while the partial undo above gives a warning.
  EXPECT_EQ(messages[0].first, QMessageBox::Information);
  EXPECT_EQ(messages[0].second, "There is no run to undo.");
}

TEST_F(BatchswapOptions, AJournalThatCannotBeWrittenStopsTheRunBeforeAnyFileIsWritten) {
  // The data folder is a file: the journal's folder cannot be made under it.
  const QString blocked = dataHome.filePath("blocked");
  QFile(blocked).open(QIODevice::WriteOnly);
  qputenv("XDG_DATA_HOME", blocked.toLocal8Bit());
  Write("a.txt", "old");
  SetTexts("old", "new");
  // The second round previews first. The first round wrote nothing, so a.txt still holds old and
  // the preview finds it.
  for (const bool previewFirst : {false, true}) {
    SCOPED_TRACE(previewFirst);
    messages.clear();
    if (previewFirst) {
      Preview();
      ASSERT_EQ(PreviewList()->count(), 1);
    }
    Edit(2)->setText(dir.path());
    Button("BitBtn1")->click();
    WaitForRun();
    EXPECT_EQ(Read("a.txt"), "old");
    // A refused run keeps the preview, so Replace can be tried again.
    EXPECT_EQ(PreviewList()->count(), previewFirst ? 1 : 0);  // kept for another try
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, QMessageBox::Critical);
    EXPECT_TRUE(messages[0].second.startsWith(
        "The undo journal cannot be written, so no file was replaced:\n" + blocked))
        << messages[0].second.toStdString();
  }
}
