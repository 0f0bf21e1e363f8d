// The window driven through its controls: loading a file, Begin, the options panel, the
// common words, the colours, the report, and the settings kept from one window to the next.
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include "Density.h"
#include "Report.h"
#include "Settings.h"
#include "WindowFixture.h"

namespace {

// The exact text the window's error hook receives when Begin finds no page. The fixture records it
// in errors, so tests compare it whole.
const QString kNoPage = QStringLiteral("Error, no page loaded - browse or grab a html page");
// With the default common words, the three forms of "the" are dropped and "cat" and "CAT" merge,
// which gives the rows "cat=2 dog=1" that several tests expect.
const QByteArray kCatPage = "<body>The cat, the CAT; the dog.</body>";
// Eight words, each with a count of its own: "h" once up to "a" eight times.
const QByteArray kEightWordsPage =
    "<body>a a a a a a a a b b b b b b b c c c c c c d d d d d e e e e f f f g g h</body>";

// One file's raw bytes, with what the window should show and hold once it has loaded them.
struct LoadCase {
  const char* name;
  QByteArray file;
  QString title;       // Label4
  // Bytes that are not valid UTF-8 are expected re-encoded as Windows-1252, so the single byte E9
  // becomes the two bytes C3 A9.
  std::string source;  // the page as the scan takes it, UTF-8
};

TEST_F(PagedensityWindow, LoadingAFileShowsItsTitleAndName) {
  const LoadCase cases[] = {
      {"UTF-8", "<title>Caf\xC3\xA9 &amp; bar</title><p>x</p>", u"Caf\u00E9 &amp; bar"_qs,
       "<title>Caf\xC3\xA9 &amp; bar</title><p>x</p>"},
      {"Windows-1252", "<title>Caf\xE9 \x80</title><p>na\xEFve</p>", u"Caf\u00E9 \u20AC"_qs,
       "<title>Caf\xC3\xA9 \xE2\x82\xAC</title><p>na\xC3\xAFve</p>"},
      {"no title", "<body>x</body>", QString(), "<body>x</body>"},
      // Text, never markup: entities in a title show as written.
      {"title with entities", "<title>x &lt;b&gt;y</title>", "x &lt;b&gt;y",
       "<title>x &lt;b&gt;y</title>"},
  };
  // Every case writes over the same page.html, so each load reads fresh bytes from one path.
  // SCOPED_TRACE names the case that fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write("page.html", c.file);
    Browse(path);
    EXPECT_EQ(Title(), c.title);
    // Edit2 holds the full path the dialog returned, not just the file name.
    EXPECT_EQ(Address(), path);
    EXPECT_EQ(form->LoadedPage().source, c.source);
  }
  // The label is plain text, which is why the entity case shows "&lt;" as written instead of
  // rendering it.
  EXPECT_EQ(Find<QLabel>("Label4")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagedensityWindow, LoadingEmptiesTheListAndACancelledDialogLeavesItEmpty) {
  BrowsePage("<title>Pets</title>" + kCatPage);
  Button(5)->click();
  ASSERT_FALSE(Shown().isEmpty());
  // An empty answer from the open-page hook stands for a cancelled dialog. The list and the loaded
  // page are still cleared, and the next Begin proves it with the no-page error.
  Browse(QString());  // the dialog cancelled
  EXPECT_EQ(Shown(), QString());
  // The placeholder title, leading blank included.
  EXPECT_EQ(Title(), "( no html loaded)");
  EXPECT_TRUE(form->LoadedPage().source.empty());
  Button(5)->click();
  EXPECT_EQ(errors, std::vector<QString>{kNoPage});
}

TEST_F(PagedensityWindow, AFileThatCannotBeReadIsReportedByNameAndTheWindowStaysUsable) {
  const QString missing = dir.filePath("missing.html");
  Browse(missing);
  // A read failure goes to the report sink, not to the error dialog, and names the path and the
  // system's reason.
  EXPECT_EQ(reports, std::vector<QString>{"Cannot open the page " + missing +
                                          ": No such file or directory"});
  EXPECT_EQ(Title(), "( no html loaded)");

  // A folder also fails to open. Only the prefix is checked; the reason after the colon is not
  // pinned.
  Browse(dir.path());  // a folder
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[1].startsWith("Cannot open the page " + dir.path() + ": "))
      << reports[1].toStdString();

  // After two failed loads a good page still loads and scans.
  BrowsePage(kCatPage);
  Button(5)->click();
  EXPECT_EQ(Shown(), "cat=2 dog=1");
}

TEST_F(PagedensityWindow, BeginListsTheWordsMostFrequentFirst) {
  BrowsePage(kCatPage);
  // Seen from inside the scan, at its first turn of the event queue.
  bool barShown = false, loadEnabled = true, beginEnabled = true, saveEnabled = true;
  // A zero-delay timer queued before the click fires only when the scan turns the event queue, so
  // the lambda samples the window mid-scan. The flags start at the opposite of what is expected,
  // so the checks cannot pass if it never runs.
  QTimer::singleShot(0, form.get(), [&] {
    barShown = Find<QProgressBar>("ProgressBar1")->isVisible();
    loadEnabled = Button(3)->isEnabled();
    beginEnabled = Button(5)->isEnabled();
    saveEnabled = Button(6)->isEnabled();
  });
  // The click returns only after the scan ends, which the checks below rely on.
  Button(5)->click();
  EXPECT_EQ(Shown(), "cat=2 dog=1");
  EXPECT_TRUE(errors.empty());

  EXPECT_TRUE(barShown);
  EXPECT_FALSE(loadEnabled);
  EXPECT_FALSE(beginEnabled);
  EXPECT_FALSE(saveEnabled);
  // After the scan: the buttons back, the bar, banner and link gone, the window shorter.
  EXPECT_TRUE(Button(3)->isEnabled());
  EXPECT_TRUE(Button(5)->isEnabled());
  EXPECT_TRUE(Button(6)->isEnabled());
  EXPECT_FALSE(Find<QProgressBar>("ProgressBar1")->isVisible());
  EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 0);
  EXPECT_FALSE(Find<QLabel>("imgSBIMG")->isVisible());
  EXPECT_FALSE(Find<QLabel>("lblTextLink")->isVisible());
  // After a scan the window shrinks to kScannedHeight. Compare kFullHeight when nothing was
  // scanned.
  EXPECT_EQ(form->height(), TForm1::kScannedHeight);

  // A second Begin counts the changed source again into the same rows.
  Button(5)->click();
  // The rows are not reset between scans: cat 2+2=4 and dog 1+1=2.
  EXPECT_EQ(Shown(), "cat=4 dog=2");
}

TEST_F(PagedensityWindow, BeginWithNothingLoadedSaysSoAndChangesNothing) {
  Button(5)->click();
  EXPECT_EQ(errors, std::vector<QString>{kNoPage});
  EXPECT_EQ(Shown(), QString());
  // None of the post-scan layout applies: full height, banner shown, Begin still enabled.
  EXPECT_EQ(form->height(), TForm1::kFullHeight);
  EXPECT_TRUE(Find<QLabel>("imgSBIMG")->isVisible());
  EXPECT_TRUE(Button(5)->isEnabled());
}

TEST_F(PagedensityWindow, ClosingDuringAScanWaitsForItsEnd) {
  BrowsePage(kCatPage);
  bool closedAtOnce = true;
  // A close requested from inside the scan is refused at once.
  QTimer::singleShot(0, form.get(), [&] { closedAtOnce = form->close(); });
  Button(5)->click();
  EXPECT_FALSE(closedAtOnce);
  EXPECT_EQ(Shown(), "cat=2 dog=1");
  // Letting queued events run performs the deferred close, which hides the window and writes
  // common.dat as a normal close does.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(QFile::exists(QDir(settingsFolder.path()).filePath("common.dat")));
}

TEST_F(PagedensityWindow, ShowOptionsTogglesThePanelAndBeginClosesIt) {
  QFrame* panel = Find<QFrame>("Panel3");
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(Button(4)->text(), "Show Options");
  Button(4)->click();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(Button(4)->text(), "Hide Options");
  Button(4)->click();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(Button(4)->text(), "Show Options");

  BrowsePage(kCatPage);
  Button(4)->click();
  // Begin with the panel open hides it and puts the button text back.
  Button(5)->click();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(Button(4)->text(), "Show Options");
  EXPECT_EQ(Shown(), "cat=2 dog=1");
}

TEST_F(PagedensityWindow, RadioButtonsNameTheLoadButton) {
  EXPECT_EQ(Button(3)->text(), "Browse");
  Find<QRadioButton>("RadioButton2")->click();
  EXPECT_EQ(Button(3)->text(), "Grab");
  Find<QRadioButton>("RadioButton1")->click();
  EXPECT_EQ(Button(3)->text(), "Browse");
}

TEST_F(PagedensityWindow, CommonWordsAreAddedAsTypedAndDeletedBySelection) {
  // The eleven words a fresh settings folder starts with, in this order.
  const QStringList design = {"a", "and", "when", "then", "the", "in", "is", "you", "your", "for", "to"};
  EXPECT_EQ(CommonWords(), design);
  QLineEdit* edit = Find<QLineEdit>("Edit1");
  QListWidget* list = CommonList();
  // The panel must be shown for the viewport-rect checks below to mean anything.
  Button(4)->click();
  // Each added word is in sight at the end of the list, and the box is ready for the next.
  for (const QString& word : {QStringLiteral("Cat"), QStringLiteral("Cat"), QString()}) {
    // Neither the duplicate nor the empty text is refused. All three entries are appended.
    edit->setText(word);  // a duplicate and an empty entry are added too
    SpeedButton(1)->click();
    EXPECT_EQ(edit->text(), "");
    QListWidgetItem* added = list->item(list->count() - 1);
    EXPECT_EQ(added->text(), word);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(added)));
  }
  EXPECT_EQ(CommonWords(), (design + QStringList{"Cat", "Cat", ""}));
  Button(4)->click();

  // Common words compare ignoring case.
  BrowsePage(kCatPage);
  Button(5)->click();
  // "Cat" in the list drops "cat" and "CAT" from the page, and "the" is still dropped.
  EXPECT_EQ(Shown(), "dog=1");

  // Delete is offered once an entry is selected, and goes after one deletion.
  Button(4)->click();
  QToolButton* remove = SpeedButton(2);
  EXPECT_FALSE(remove->isEnabled());
  const int the = design.indexOf("the");
  // Scrolling first makes the click land on the row. Clicking its centre selects it.
  list->scrollToItem(list->item(the));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(the)).center());
  EXPECT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(CommonWords().contains("the"));
  // Eleven design words plus three added, minus "the", makes 13, which is design.size() + 2.
  EXPECT_EQ(CommonWords().size(), design.size() + 2);

  BrowsePage(kCatPage);
  Button(5)->click();
  // With "the" no longer common, its three forms count as one row, placed before dog=1.
  EXPECT_EQ(Shown(), "the=3 dog=1");
}

TEST_F(PagedensityWindow, TheFirstSixRowsTakeTheItemColourWhenTicked) {
  BrowsePage(kEightWordsPage);
  Button(5)->click();
  // "a" occurs eight times but is a common word, leaving seven rows.
  ASSERT_EQ(Shown(), "b=7 c=6 d=5 e=4 f=3 g=2 h=1");  // "a" is a common word
  const QAbstractItemModel* model = List()->model();
  auto foreground = [&](int row) { return model->index(row, 0).data(Qt::ForegroundRole); };
  auto base = [&] { return List()->palette().color(QPalette::Base); };
  // Rows 0 to 5 carry the item colour. Row 6 has no foreground data at all, so the limit is six
  // rows.
  for (int row = 0; row < 6; ++row) EXPECT_EQ(foreground(row).value<QColor>(), QColor(Qt::red)) << row;
  EXPECT_FALSE(foreground(6).isValid());
  EXPECT_EQ(base(), QColor(0xC0, 0xDC, 0xC0));

  // The dialog starts at the colour it changes; a cancelled dialog changes nothing.
  colourToPick = QColor(0, 0, 255);
  // SpeedButton3 picks the item colour, SpeedButton4 the background.
  SpeedButton(3)->click();
  colourToPick = QColor(255, 255, 0);
  SpeedButton(4)->click();
  colourToPick.reset();
  SpeedButton(3)->click();
  SpeedButton(4)->click();
  // The first two dialogs start at the defaults. The two cancelled ones start at the blue and
  // yellow just picked and leave them in place.
  EXPECT_EQ(colourAsked, (std::vector<QColor>{QColor(Qt::red), QColor(0xC0, 0xDC, 0xC0),
                                              QColor(0, 0, 255), QColor(255, 255, 0)}));
  for (int row = 0; row < 6; ++row) EXPECT_EQ(foreground(row).value<QColor>(), QColor(0, 0, 255)) << row;
  EXPECT_FALSE(foreground(6).isValid());
  EXPECT_EQ(base(), QColor(255, 255, 0));
  // The swatches follow the picks.
  EXPECT_EQ(Find<QFrame>("Shape1")->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(Find<QFrame>("Shape2")->palette().color(QPalette::Window), QColor(255, 255, 0));

  Find<QCheckBox>("CheckBox2")->click();
  // Unticking removes the row colour and shows a white background.
  EXPECT_FALSE(foreground(0).isValid());
  EXPECT_EQ(base(), QColor(Qt::white));
  // Unticked, a new background is kept but not shown.
  colourToPick = QColor(0, 128, 0);
  SpeedButton(4)->click();
  EXPECT_EQ(base(), QColor(Qt::white));
  Find<QCheckBox>("CheckBox2")->click();
  EXPECT_EQ(base(), QColor(0, 128, 0));
  // Ticking again brings back both kept colours.
  EXPECT_EQ(foreground(5).value<QColor>(), QColor(0, 0, 255));
}

TEST_F(PagedensityWindow, SaveResultsWritesTheReportOfTheList) {
  const QString page = Write("pets.html", "<title>Pets &amp; more</title>" + kCatPage);
  Browse(page);
  Button(5)->click();
  // The expected file is built by density::BuildReport from the same title, path and rows the
  // window holds, so the saved report must match that function's output byte for byte.
  const std::string expected = density::BuildReport(
      form->LoadedPage().title, page.toStdString(), form->LoadedPage().rows);
  // Guards against an empty row list making the comparison trivial.
  ASSERT_NE(expected.find("cat"), std::string::npos);

  reportTo = dir.filePath("report.html");
  Button(6)->click();
  EXPECT_EQ(Read(reportTo).toStdString(), expected);

  // A cancelled dialog writes nothing.
  reportTo.clear();
  // Removing the earlier report lets the existence check show that the cancelled save wrote
  // nothing.
  QFile::remove(dir.filePath("report.html"));
  Button(6)->click();
  EXPECT_FALSE(QFile::exists(dir.filePath("report.html")));
  EXPECT_TRUE(reports.empty());

  // A place that cannot be written is reported by name; nothing is left behind.
  reportTo = dir.filePath("no-such-folder/report.html");
  // A missing folder is reported through the sink with the system's reason, the path quoted as
  // given.
  Button(6)->click();
  EXPECT_EQ(reports, std::vector<QString>{"Cannot save the report to " + reportTo +
                                          ": No such file or directory"});
}

TEST_F(PagedensityWindow, SaveResultsBeforeAnyPageWritesTheHeadAndTheAddress) {
  // The typed text goes into the report unchanged. BuildReport gets the same raw string, with an
  // empty title and no rows.
  Find<QLineEdit>("Edit2")->setText("typed <address>");
  reportTo = dir.filePath("empty.html");
  Button(6)->click();
  EXPECT_EQ(Read(reportTo).toStdString(), density::BuildReport("", "typed <address>", {}));
}

TEST_F(PagedensityWindow, FirstStartHasTheDefaultsAndClosingCreatesBothFiles) {
  EXPECT_EQ(form->ItemColour(), QColor(Qt::red));
  EXPECT_EQ(form->BackgroundColour(), QColor(0xC0, 0xDC, 0xC0));
  EXPECT_TRUE(Find<QCheckBox>("CheckBox2")->isChecked());
  EXPECT_TRUE(form->close());
  const QDir folder(settingsFolder.path());
  // One word per line, each ending in CR LF, including the last.
  EXPECT_EQ(Read(folder.filePath("common.dat")),
            "a\r\nand\r\nwhen\r\nthen\r\nthe\r\nin\r\nis\r\nyou\r\nyour\r\nfor\r\nto\r\n");
  // A first close writes settings that read back as the default Options.
  EXPECT_EQ(density::LoadOptions(folder.filePath("Settings.ini").toStdString()), density::Options{});
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagedensityWindow, ANewWindowOnTheSameFolderKeepsTheSettingsAndWords) {
  colourToPick = QColor(0x12, 0x34, 0x56);
  SpeedButton(3)->click();
  colourToPick = QColor(0xAB, 0xCD, 0xEF);
  SpeedButton(4)->click();
  Find<QCheckBox>("CheckBox2")->click();
  // A non-ASCII word and then an empty one are added, so both must survive the round trip.
  Find<QLineEdit>("Edit1")->setText(u"na\u00EFve"_qs);
  SpeedButton(1)->click();
  Find<QLineEdit>("Edit1")->clear();
  SpeedButton(1)->click();
  const QStringList words = CommonWords();
  EXPECT_TRUE(form->close());

  // The new window opens on the same settings folder. Assigning to form destroys the old window.
  form = Open();
  EXPECT_EQ(form->ItemColour(), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(form->BackgroundColour(), QColor(0xAB, 0xCD, 0xEF));
  EXPECT_FALSE(Find<QCheckBox>("CheckBox2")->isChecked());
  // The kept background is not shown because the box was left unticked.
  EXPECT_EQ(List()->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(CommonWords(), words);
  // Colours are kept with red in the low byte.
  const density::Options saved =
      density::LoadOptions(QDir(settingsFolder.path()).filePath("Settings.ini").toStdString());
  // 0x12 0x34 0x56 (red, green, blue) is stored as 0x563412: blue in the high byte, red in the low
  // byte.
  EXPECT_EQ(saved.color6, 0x563412);
  EXPECT_EQ(saved.colorbg, 0xEFCDAB);
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagedensityWindow, DamagedSettingsReadAsDefaultsAndAnEmptyListStaysEmpty) {
  // The first window is destroyed before the files are written, so the next Open reads them as
  // given.
  form.reset();
  const QDir folder(settingsFolder.path());
  {
    QFile ini(folder.filePath("Settings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // None of the values parses: a word for a colour, a number beyond 32 bits, a non-boolean tick,
    // then bytes that are not text. Each falls back to its default with no report.
    ini.write("[Options]\r\ncolor6=red\r\ncolorbg=99999999999\r\nticked=maybe\r\n\xFF\xFE\x00junk");
  }
  {
    // An empty common.dat gives an empty list, not the eleven starting words.
    QFile common(folder.filePath("common.dat"));
    ASSERT_TRUE(common.open(QIODevice::WriteOnly));
  }
  form = Open();
  EXPECT_EQ(form->ItemColour(), QColor(Qt::red));
  EXPECT_EQ(form->BackgroundColour(), QColor(0xC0, 0xDC, 0xC0));
  EXPECT_TRUE(Find<QCheckBox>("CheckBox2")->isChecked());
  EXPECT_EQ(CommonWords(), QStringList());
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagedensityWindow, AFolderThatCannotBeWrittenGivesOneMessageAndTheWindowCloses) {
  const QString folder = settingsFolder.path();
  // Removing the settings folder makes the writes on close fail.
  ASSERT_TRUE(settingsFolder.remove());
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  // The close still succeeds. Exactly one report is made, and it names common.dat.
  EXPECT_EQ(reports, std::vector<QString>{"Cannot save the common words to " +
                                          QDir(folder).filePath("common.dat") +
                                          ": No such file or directory"});
}

}  // namespace

TEST_F(PagedensityWindow, PhrasesAndTheirDensityAndTheChoiceKept) {
  auto* phrase = Find<QComboBox>("PhraseWords");
  // Phrases start at one word.
  EXPECT_EQ(phrase->currentText(), "1");
  EXPECT_EQ(List()->model()->headerData(2, Qt::Horizontal).toString(), "Density");
  BrowsePage("<body>big cat big cat the dog</body>");
  auto densities = [&] {
    QStringList shown;
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      shown << List()->model()->index(r, 2).data().toString();
    return shown.join(' ');
  };
  Button(5)->click();
  EXPECT_EQ(Shown(), "big=2 cat=2 dog=1");
  // The base is all six words, "the" included: big 2/6 = 33.33 %, dog 1/6 = 16.67 %.
  EXPECT_EQ(densities(), "33.33 % 33.33 % 16.67 %");

  // Another length starts the list again rather than mixing phrases of two lengths; the
  // common word still counts in the base.
  phrase->setCurrentIndex(1);
  Button(5)->click();
  // Of the two-word phrases, those containing "the" are dropped. The densities are still 2 of 6
  // and 1 of 6.
  EXPECT_EQ(Shown(), "big cat=2 cat big=1");
  EXPECT_EQ(densities(), "33.33 % 16.67 %");
  // The same length again adds to the counts and to the base.
  Button(5)->click();
  // A repeat doubles both the counts and the base, so the percentages stay the same.
  EXPECT_EQ(Shown(), "big cat=4 cat big=2");
  EXPECT_EQ(densities(), "33.33 % 16.67 %");

  reportTo = dir.filePath("report.html");
  Button(6)->click();
  EXPECT_NE(Read(reportTo).indexOf("33.33 %"), -1);

  EXPECT_TRUE(form->close());
  form = Open();
  // The phrase length chosen survives into a new window.
  EXPECT_EQ(Find<QComboBox>("PhraseWords")->currentText(), "2");
}
