// The window driven through its controls: the pages as designed, colours and margins into the
// tag, copying, the preview page and its removal, and the insertion page on real files.
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFrame>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <sys/stat.h>

#include "BodyTag.h"
#include "WindowFixture.h"

namespace {

// The tag Create Tag gives when no colour has been picked: five empty colour attributes and the
// default margins, left and right 10, top and bottom 15, width and height 0, ending in one line
// break.
const QString kNoColours = QStringLiteral(
    "<body bgcolor=\"\" text=\"\" link=\"\" vlink=\"\" alink=\"\" leftmargin=\"10\" "
    "rightmargin=\"10\" topmargin=\"15\" bottommargin=\"15\" marginwidth=\"0\" "
    "marginheight=\"0\">\n");

// Colours come in row order (bgcolor, text, link, vlink, alink); margins come in tag order (left,
// right, top, bottom, width, height). The last two margins go through a second arg call, numbered
// from %1 again. With the default margins, Tag({"", "", "", "", ""}) equals kNoColours.
QString Tag(const QStringList& colours, const QStringList& margins = {"10", "10", "15", "15", "0", "0"}) {
  return QStringLiteral(
             "<body bgcolor=\"%1\" text=\"%2\" link=\"%3\" vlink=\"%4\" alink=\"%5\" "
             "leftmargin=\"%6\" rightmargin=\"%7\" topmargin=\"%8\" bottommargin=\"%9\" ")
             .arg(colours[0], colours[1], colours[2], colours[3], colours[4], margins[0],
                  margins[1], margins[2], margins[3]) +
         QStringLiteral("marginwidth=\"%1\" marginheight=\"%2\">\n").arg(margins[4], margins[5]);
}

// Answers the next modal box with the given handler, waiting for it to open.
void AnswerModal(std::function<void(QWidget*)> handler) {
  // Kept behind a shared pointer so the lambda can name itself and post itself again.
  auto answer = std::make_shared<std::function<void()>>();
  *answer = [answer, handler] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      handler(box);
      return;
    }
    // No modal box open yet, so it looks again 10 ms later until the box appears.
    QTimer::singleShot(10, *answer);
  };
  // Posted before the click that opens the box; the box's own event loop then runs the timer while
  // the click is still blocked in it.
  QTimer::singleShot(10, *answer);
}

}  // namespace

TEST_F(PagehueWindow, TheWindowStartsOnTheFirstPageWithWhiteSwatchesAndEmptyBoxes) {
  EXPECT_EQ(form->windowTitle(), "Pagehue");
  EXPECT_EQ(CurrentPage(), "TabSheet1");
  auto* pages = Find<QTabWidget>("PageControl1");
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "Color Settings");
  EXPECT_EQ(pages->tabText(1), "Preview Body Tag");
  EXPECT_EQ(pages->tabText(2), "Insert into HTML Files");
  // Rows 1 to 5 each have a swatch, a "..." button and a colour box with the same number.
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Find<QFrame>(QStringLiteral("Shape%1").arg(row))->palette().color(QPalette::Window),
              QColor(Qt::white));
    EXPECT_EQ(SpeedButton(row)->text(), "...");
    EXPECT_FALSE(SpeedButton(row)->autoRaise()) << "drawn with a button frame";
    EXPECT_EQ(Edit(row)->text(), "");
  }
  EXPECT_EQ(Memo()->toPlainText(), "");
  EXPECT_TRUE(Find<QRadioButton>("RadioButton1")->isChecked());
  EXPECT_EQ(LabelText("Label10"), "No");
  EXPECT_EQ(LabelText("Label1"), "0");
  EXPECT_EQ(LabelText("Label2"), "0");
  EXPECT_EQ(LabelText("lblTextLink"), "Visit my website");
  EXPECT_FALSE(Find<QListWidget>("ListBox1")->isVisible());

  // form2 is the margin dialog.
  EXPECT_EQ(form2->windowTitle(), "Margin Sizes");
  EXPECT_EQ(form2->size(), QSize(315, 132));
  // MarginEdit1 to 3 are left, top and width; 4 to 6 are right, bottom and height. So the values
  // read 10, 15, 0, 10, 15, 0.
  const QStringList margins = {"10", "15", "0", "10", "15", "0"};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(MarginEdit(n)->text(), margins[n - 1]) << n;
}

TEST_F(PagehueWindow, CreateTagTakesTheStoredColoursNotTheBoxes) {
  struct Step {
    int row;
    // An empty pick cancels the colour dialog.
    std::optional<QColor> pick;  // nothing: cancelled
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList typed;  // typed into Edit1..Edit5 afterwards; ignored by the tag
    QStringList colours;
    QStringList boxes;
  };
  // Cancelling still stores the swatch's colour, so a never-picked row becomes #FFFFFF. A later
  // cancel keeps an earlier pick, because the swatch already shows it.
  const Case cases[] = {
      {"nothing picked", {}, {}, {"", "", "", "", ""}, {"", "", "", "", ""}},
      {"cancel stores the white swatch", {{4, std::nullopt}}, {}, {"", "", "", "#FFFFFF", ""},
       {"", "", "", "#FFFFFF", ""}},
      {"each row its attribute",
       {{1, QColor(0x33, 0x66, 0x99)}, {2, QColor(0xFF, 0xCC, 0x00)}, {3, QColor(1, 2, 3)},
        {4, QColor(0xAB, 0xCD, 0xEF)}, {5, QColor(Qt::red)}},
       {},
       {"#336699", "#FFCC00", "#010203", "#ABCDEF", "#FF0000"},
       {"#336699", "#FFCC00", "#010203", "#ABCDEF", "#FF0000"}},
      {"cancel after a pick stores the picked swatch",
       {{2, QColor(0x12, 0x34, 0x56)}, {2, std::nullopt}}, {}, {"", "#123456", "", "", ""},
       {"", "#123456", "", "", ""}},
      {"typed text has no effect",
       {{1, QColor(Qt::black)}},
       {"#00FF00", "red", "", "x", "\"><script>"},
       {"#000000", "", "", "", ""},
       {"#00FF00", "red", "", "x", "\"><script>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each case, since stored colours would otherwise carry over from the case
    // before.
    TearDown();
    SetUp();
    for (const Step& step : c.steps) Pick(step.row, step.pick);
    // Typed after the picks, so it overwrites what the picks wrote into the boxes.
    for (int i = 0; i < c.typed.size(); ++i) Edit(i + 1)->setText(c.typed[i]);
    EXPECT_EQ(CreateTag(), Tag(c.colours));
    // The boxes keep whatever was typed, yet the tag above held only the stored colours.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Edit(i + 1)->text(), c.boxes[i]) << i + 1;
    EXPECT_EQ(CurrentPage(), "TabSheet2");
  }
}

// colourAsked records the colour each dialog was opened with. Trace: the first opens at white. The
// pick stores #204060, so the second opens there. That one is cancelled, so the third opens at
// #204060 again.
TEST_F(PagehueWindow, TheColourDialogStartsAtTheSwatchAndOnlyAConfirmedPickChangesIt) {
  Pick(3, QColor(0x20, 0x40, 0x60));
  Pick(3, std::nullopt);
  Pick(3, QColor(0x70, 0x80, 0x90));
  EXPECT_EQ(colourAsked, (std::vector<QColor>{Qt::white, QColor(0x20, 0x40, 0x60),
                                              QColor(0x20, 0x40, 0x60)}));
  EXPECT_EQ(Find<QFrame>("Shape3")->palette().color(QPalette::Window), QColor(0x70, 0x80, 0x90));
  // Row 3 is index 2, written as upper-case hex.
  EXPECT_EQ(form->StoredColours()[2], "#708090");
}

TEST_F(PagehueWindow, TheRealColourDialogCancelledStoresTheSwatchColour) {
  form->dialogs.colour = realDialogs.colour;
  QColor shown;
  AnswerModal([&](QWidget* box) {
    auto* dialog = qobject_cast<QColorDialog*>(box);
    ASSERT_NE(dialog, nullptr);
    shown = dialog->currentColor();
    dialog->setCurrentColor(Qt::green);  // changed, then cancelled
    dialog->reject();
  });
  // The click blocks in the modal dialog until the handler rejects it.
  SpeedButton(1)->click();
  EXPECT_EQ(shown, QColor(Qt::white));
  EXPECT_EQ(Edit(1)->text(), "#FFFFFF");
  EXPECT_EQ(Find<QFrame>("Shape1")->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(PagehueWindow, MarginsAreReadWhenTheTagIsCreated) {
  // Button8 shows the margin dialog without blocking the window.
  Button(8)->click();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_FALSE(form2->isModal());
  ASSERT_EQ(CreateTag(), kNoColours);

  // Left, top, width in the left column; right, bottom, height in the right one.
  const QStringList typed = {"1", "2", "3", "4", "5", ""};
  for (int n = 1; n <= 6; ++n) MarginEdit(n)->setText(typed[n - 1]);
  // Typing into the margin boxes does not touch the tag box; only Create Tag reads them.
  EXPECT_EQ(Memo()->toPlainText(), kNoColours);
  Button(8)->click();  // already shown: stays shown
  EXPECT_TRUE(form2->isVisible());
  // Typed 1 to 5 land as left 1, top 2, width 3, right 4, bottom 5, and height stays empty. In tag
  // order that is 1, 4, 2, 5, 3, "".
  EXPECT_EQ(CreateTag(), Tag({"", "", "", "", ""}, {"1", "4", "2", "5", "3", ""}));
}

TEST_F(PagehueWindow, CopyTakesOnlyTheSelection) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");
  CreateTag();
  // With nothing selected, Copy leaves the clipboard as it was.
  Button(3)->click();
  EXPECT_EQ(clipboard->text(), "before");

  // Button2 focuses the tag box and selects all of it.
  Button(2)->click();
  EXPECT_EQ(form->focusWidget(), Memo());
  EXPECT_EQ(Memo()->textCursor().selectedText().size(), kNoColours.size());
  Button(3)->click();
  EXPECT_EQ(clipboard->text(), kNoColours);

  // Characters 1 to 5 of the tag, after the "<", are "body".
  QTextCursor part = Memo()->textCursor();
  part.setPosition(1);
  part.setPosition(5, QTextCursor::KeepAnchor);
  Memo()->setTextCursor(part);
  Button(3)->click();
  EXPECT_EQ(clipboard->text(), "body");
}

TEST_F(PagehueWindow, PreviewWritesThePageBesideTheProgramAndOpensIt) {
  const QString path = QDir(programFolder.path()).filePath("preview.html");
  struct Case {
    const char* name;
    QString box;  // the tag box as the user left it
  };
  const Case cases[] = {
      {"after Create Tag", QString()},
      {"hand-edited over two lines", "<body bgcolor=\"red\">\n<!-- edited -->"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    // A null QString means "use Create Tag"; "" is a real, empty tag box.
    if (c.box.isNull())
      CreateTag();
    else
      Memo()->setPlainText(c.box);
    Button(4)->click();
    // toPlainText gives LF line breaks. PreviewPage is expected to turn them into the CR LF the
    // file holds.
    const std::string lf = Memo()->toPlainText().toStdString();
    EXPECT_EQ(Read(path).toStdString(), bodytag::PreviewPage(lf));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(path)});
  }
  // The page's lines all end in CR LF, the tag box's own ones too.
  Memo()->setPlainText("a\nb");
  Button(4)->click();
  // The two box lines "a" and "b" sit between </head> and <center>, each ending in CR LF.
  EXPECT_TRUE(Read(path).contains("</head>\r\na\r\nb\r\n<center>"));
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagehueWindow, APreviewThatCannotBeWrittenIsReportedAndNothingOpens) {
  // A second window whose program folder does not exist, so preview.html cannot be created there.
  TForm1 elsewhere(nullptr, programFolder.filePath("missing"));
  // Records any attempt to open the page, so the test can show none was made.
  elsewhere.dialogs.openPreview = [this](const QUrl& page) {
    opened.push_back(page);
    return QString();
  };
  elsewhere.findChild<QPushButton*>("Button4")->click();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(programFolder.filePath("missing/preview.html"))) << reports[0].toStdString();
  EXPECT_TRUE(opened.empty());
}

TEST_F(PagehueWindow, APreviewNoBrowserCouldShowIsReportedNamingThePage) {
  // The fixture's opener answers with this text; the window reports it unchanged.
  noBrowser = QStringLiteral("No browser could be started: open %1").arg(form->PreviewPath());
  CreateTag();
  Button(4)->click();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(reports, std::vector<QString>{noBrowser});
  // The page stays for the user to open by hand.
  EXPECT_TRUE(QFileInfo::exists(form->PreviewPath()));
}

TEST_F(PagehueWindow, TheMarginDialogOpensBesideTheWindowOnTheScreen) {
  const QRect screen = form->screen()->availableGeometry();
  // Centred, then at the screen's left and right edges: below, right of and left of it.
  const QPoint corners[] = {form->pos(), screen.topLeft(),
                            QPoint(screen.right() + 1 - form->frameGeometry().width(), screen.top())};
  for (const QPoint where : corners) {
    SCOPED_TRACE(where.x());
    form->move(where);
    Button(8)->click();
    ASSERT_TRUE(form2->isVisible());
    const QRect dialog = form2->frameGeometry();
    // The dialog must cover neither the window nor Button1, and it must stay wholly on the
    // available screen.
    EXPECT_FALSE(dialog.intersects(form->frameGeometry()));
    EXPECT_FALSE(dialog.intersects(QRect(Button(1)->mapToGlobal(QPoint(0, 0)), Button(1)->size())));
    EXPECT_TRUE(screen.contains(dialog)) << dialog.x() << "," << dialog.y();
    // Moved by the user while open, it stays where it was put.
    form2->move(dialog.topLeft() + QPoint(5, 5));
    Button(8)->click();
    EXPECT_EQ(form2->pos(), dialog.topLeft() + QPoint(5, 5));
    // Closed, so the next corner shows it afresh.
    form2->close();
  }
}

TEST_F(PagehueWindow, ClosingTheWindowDeletesThePreviewOnly) {
  const QDir folder(programFolder.path());
  // A similarly named file, which closing must leave alone.
  QFile other(folder.filePath("preview.htm"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  CreateTag();
  Button(4)->click();
  // Writing the preview twice still leaves a single preview.html.
  Button(4)->click();
  ASSERT_TRUE(folder.exists("preview.html"));
  EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList({"preview.htm", "preview.html"}));
  form->close();
  EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList({"preview.htm"}));
  // A second close with the page already gone reports nothing.
  form->close();  // nothing left to delete
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagehueWindow, BrowseShowsTheAnswerAndTheFolderCounts) {
  // Listed are names ending .htm, .html or .shtml in any case; hidden files, other endings and
  // folders are left out. The placeholder match is exact-case: a.html's %BODYTAG% does not count.
  // So Label1 shows 3 and Label2 shows 2 (b.htm and c.SHTML).
  Write("b.htm", "%bodytag%");
  Write("a.html", "<html>%BODYTAG%</html>");
  Write("c.SHTML", "x%bodytag%");
  Write("d.html.bak", "%bodytag%");
  Write(".hidden.html", "%bodytag%");
  Write("notes.txt", "%bodytag%");
  QDir(site.path()).mkdir("sub.html");
  Browse("notes.txt");
  EXPECT_EQ(Edit(6)->text(), SitePath("notes.txt"));
  // Label10 answers for the chosen file itself, even one not listed, such as notes.txt.
  EXPECT_EQ(LabelText("Label10"), "Yes");
  EXPECT_EQ(Listed(), QStringList({"a.html", "b.htm", "c.SHTML"}));
  EXPECT_EQ(LabelText("Label1"), "3");
  EXPECT_EQ(LabelText("Label2"), "2");

  Browse("a.html");
  EXPECT_EQ(LabelText("Label10"), "No");
  EXPECT_EQ(Listed(), QStringList({"a.html", "b.htm", "c.SHTML"}));  // emptied, not doubled

  // A cancelled dialog leaves the list empty and the answers as they were.
  Browse(QString());
  EXPECT_EQ(Listed(), QStringList());
  EXPECT_EQ(Edit(6)->text(), SitePath("a.html"));
  EXPECT_EQ(LabelText("Label1"), "3");
  EXPECT_EQ(LabelText("Label2"), "2");
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagehueWindow, RefreshReadsTheAnswerAndTheCountsAgainAndNeedsAFile) {
  // Button6 is Refresh; with no file chosen it only shows the information message.
  Button(6)->click();
  EXPECT_EQ(informations, std::vector<QString>{"Must select a file first"});
  EXPECT_EQ(LabelText("Label1"), "0");

  Write("a.html", "none");
  Browse("a.html");
  // Changed after Browse, so only a re-read can show the placeholder and new.htm.
  Write("a.html", "now %bodytag%");
  Write("new.htm", "%bodytag%");
  Button(6)->click();
  EXPECT_EQ(Listed(), QStringList({"a.html", "new.htm"}));
  EXPECT_EQ(LabelText("Label1"), "2");
  EXPECT_EQ(LabelText("Label2"), "2");
  EXPECT_EQ(LabelText("Label10"), "Yes");
  EXPECT_EQ(informations.size(), 1u);

  // The chosen file gone: the answer is no longer "Yes", and the reason is given.
  QFile::remove(SitePath("a.html"));
  Button(6)->click();
  EXPECT_EQ(LabelText("Label10"), "No");
  EXPECT_EQ(LabelText("Label1"), "1");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(SitePath("a.html"))) << reports[0].toStdString();
}

TEST_F(PagehueWindow, TheRefreshMessageIsAnInformationBox) {
  // The real message box, so its title, text and icon can be read.
  form->dialogs.information = realDialogs.information;
  common::SetApplicationTitle("Pagehue");
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  AnswerModal([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  Button(6)->click();
  EXPECT_EQ(title, "Pagehue");
  EXPECT_EQ(text, "Must select a file first");
  EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(PagehueWindow, InsertIntoTheSelectedFileWritesOnlyAFileWithThePlaceholder) {
  struct Case {
    const char* name;
    QByteArray before;
    QString box;  // the tag box
    QByteArray after;
  };
  const Case cases[] = {
      {"LF file", "<html>\n%bodytag%\n</html>\n", "<body>\n", "<html>\n<body>\n\n</html>\n"},
      {"CR LF file", "<html>\r\n%bodytag%\r\n", "<body>\n", "<html>\r\n<body>\r\n\r\n"},
      {"two placeholders", "%bodytag%|%bodytag%", "T", "T|%bodytag%"},
      {"empty tag box", "a%bodytag%b\n", "", "ab\n"},
      {"no placeholder, lone line breaks kept", "a\nb\rc %BODYTAG%", "T", "a\nb\rc %BODYTAG%"},
      {"NUL byte before the placeholder", QByteArray("\x89PNG\0\0%bodytag%\xFF", 16), "T",
       QByteArray("\x89PNG\0\0T\xFF", 8)},
  };
  const QString written = "The tag was inserted into " + SitePath("page.html") + ".";
  const QString unchanged = SitePath("page.html") + " holds no %bodytag% and was left unchanged.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("page.html", c.before);
    // An hour back, so a rewrite would show in the modification time.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    {
      QFile file(SitePath("page.html"));
      // Opened for Append so the time can be set without changing the content.
      ASSERT_TRUE(file.open(QIODevice::Append));
      ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    Browse("page.html");
    Memo()->setPlainText(c.box);
    Button(5)->click();
    EXPECT_EQ(ReadSite("page.html"), c.after);
    // A file without a placeholder must not be rewritten, even with the same bytes.
    if (c.before == c.after) {  // not rewritten at all
      EXPECT_EQ(QFileInfo(SitePath("page.html")).lastModified(), stamp);
    }
    ASSERT_FALSE(informations.empty());
    EXPECT_EQ(informations.back(), c.before == c.after ? unchanged : written);
    // Label10 is read afresh after Insert.
    EXPECT_EQ(LabelText("Label10"), c.after.contains("%bodytag%") ? "Yes" : "No");
    // Only page.html is in the folder, so no temporary file was left behind.
    EXPECT_EQ(SiteEntries(), QStringList{"page.html"});  // no temporary left
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagehueWindow, InsertIntoTheFolderWorksOnTheListedNamesInTheBoxFolder) {
  Write("a.html", "<p>%bodytag%</p>\r\n");
  Write("b.htm", "<p>%BODYTAG%</p>\n");
  Write("c.shtml", "no tag");
  Write("d.txt", "%bodytag%");
  CreateTag();
  // The tag without its line break. In the CR LF file that line break becomes \r\n before the
  // file's own "</p>\r\n".
  const QByteArray tag = kNoColours.left(kNoColours.size() - 1).toUtf8();
  Browse("c.shtml");
  // RadioButton2 inserts into every listed file rather than the chosen one.
  Find<QRadioButton>("RadioButton2")->click();
  Button(5)->click();
  EXPECT_EQ(ReadSite("a.html"), "<p>" + tag + "\r\n</p>\r\n");
  EXPECT_EQ(ReadSite("b.htm"), "<p>%BODYTAG%</p>\n");
  EXPECT_EQ(ReadSite("c.shtml"), "no tag");
  EXPECT_EQ(ReadSite("d.txt"), "%bodytag%");
  EXPECT_TRUE(reports.empty());
  // a.html was written. b.htm (upper-case placeholder) and c.shtml count as holding none; d.txt is
  // not listed.
  EXPECT_EQ(informations, std::vector<QString>{"The tag was inserted into 1 file.\n"
                                               "2 files hold no %bodytag%."});
  EXPECT_EQ(LabelText("Label2"), "0");

  // A second Insert finds no placeholder left.
  Button(5)->click();
  EXPECT_EQ(ReadSite("a.html"), "<p>" + tag + "\r\n</p>\r\n");
  EXPECT_EQ(informations.back(), "The tag was inserted into 0 files.\n"
                                 "3 files hold no %bodytag%.");

  // The names are looked for in the folder the file box names at the time of Insert; one
  // missing there ends the run.
  QTemporaryDir other;
  QFile copy(QDir(other.path()).filePath("a.html"));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.write("%bodytag%");
  copy.close();
  // Only the folder part of the box counts; "whatever" need not exist.
  Edit(6)->setText(QDir(other.path()).filePath("whatever"));
  Memo()->setPlainText("X");
  Button(5)->click();
  // a.html is found in the other folder and written. b.htm, the next listed name, is missing
  // there, which stops the run with one report.
  EXPECT_EQ(Read(copy.fileName()), "X");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(QDir(other.path()).filePath("b.htm"))) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].endsWith("\n\nInsert stopped there. The tag was inserted into 1 file."))
      << reports[0].toStdString();
  // The labels now tell of the folder the box names.
  EXPECT_EQ(Listed(), QStringList{"a.html"});
  EXPECT_EQ(LabelText("Label2"), "0");
  reports.clear();

  // After a cancelled Browse the list is empty and nothing is written.
  Write("a.html", "%bodytag%");
  Browse(QString());
  // Still in folder mode from above. The list was emptied by the cancelled Browse, so no file is
  // written, and the message has no second line.
  Edit(6)->setText(SitePath("a.html"));
  Button(5)->click();
  EXPECT_EQ(ReadSite("a.html"), "%bodytag%");
  EXPECT_EQ(informations.back(), "The tag was inserted into 0 files.");
  // Label10 is read from the file the box names.
  EXPECT_EQ(LabelText("Label10"), "Yes");
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagehueWindow, InsertWithAnEmptyFileBoxAsksForAFileInEitherMode) {
  Write("a.html", "%bodytag%");
  for (const char* mode : {"RadioButton1", "RadioButton2"}) {
    SCOPED_TRACE(mode);
    informations.clear();
    Browse("a.html");
    // The box is emptied after Browse, so Insert has no file even though the list is filled.
    Edit(6)->clear();
    Find<QRadioButton>(mode)->click();
    Button(5)->click();
    EXPECT_EQ(informations, std::vector<QString>{"Must select a file first"});
    EXPECT_EQ(ReadSite("a.html"), "%bodytag%");
    EXPECT_EQ(LabelText("Label10"), "Yes");
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(PagehueWindow, InsertIntoTheFolderSaysWhatItDidAndLeavesLinksOutOfIt) {
  QTemporaryDir elsewhere;
  const QString outside = QDir(elsewhere.path()).filePath("outside.html");
  QFile target(outside);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("%bodytag%");
  target.close();
  // out.html in the site folder links to a file outside it.
  ASSERT_TRUE(QFile::link(outside, SitePath("out.html")));
  Write("a.html", "%bodytag%");
  Write("b.html", "%bodytag%");
  Write("c.htm", "none");
  CreateTag();
  Browse("a.html");
  ASSERT_EQ(LabelText("Label10"), "Yes");
  // The link is listed and counted: Label1 is 4 with c.htm, and Label2 is 3 with a.html, b.html
  // and out.html.
  ASSERT_EQ(LabelText("Label1"), "4");
  ASSERT_EQ(LabelText("Label2"), "3");
  Find<QRadioButton>("RadioButton2")->click();
  Button(5)->click();
  // The link's target keeps its placeholder; the final message names out.html and the path it
  // resolves to.
  EXPECT_EQ(Read(outside), "%bodytag%");
  EXPECT_NE(ReadSite("a.html"), "%bodytag%");
  EXPECT_NE(ReadSite("b.html"), "%bodytag%");
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(informations,
            std::vector<QString>{"The tag was inserted into 2 files.\n"
                                 "1 file holds no %bodytag%.\n"
                                 "\nLeft unchanged:\nout.html: the link leads outside the folder, to " +
                                 QFileInfo(outside).canonicalFilePath()});
  // Read afresh: only the link's target still holds the placeholder.
  EXPECT_EQ(LabelText("Label10"), "No");
  // Label2 is 1 because the link's target still holds the placeholder.
  EXPECT_EQ(LabelText("Label1"), "4");
  EXPECT_EQ(LabelText("Label2"), "1");
}

TEST_F(PagehueWindow, AFileThatCannotBeWrittenEndsTheInsertWithAReportNamingIt) {
  Write("a.html", "%bodytag%");
  Write("b.html", "%bodytag%");
  Write("c.html", "%bodytag%");
  Browse("a.html");
  ASSERT_EQ(Listed().size(), 3);
  // The listing order decides which file is the middle one.
  const QStringList order = Listed();
  // The middle one of the listing is read-only.
  const QString locked = SitePath(order[1]);
  // Read-only for everyone, so rewriting it fails.
  ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0444), 0);
  Memo()->setPlainText("T");
  Find<QRadioButton>("RadioButton2")->click();
  Button(5)->click();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(locked)) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].endsWith("Insert stopped there. The tag was inserted into 1 file."))
      << reports[0].toStdString();
  // The first file was written; the locked one and the one after it were not.
  EXPECT_EQ(ReadSite(order[0]), "T");
  EXPECT_EQ(ReadSite(order[1]), "%bodytag%");
  EXPECT_EQ(ReadSite(order[2]), "%bodytag%");
  // The locked and the unreached file still hold the placeholder.
  EXPECT_EQ(LabelText("Label2"), "2");
  EXPECT_TRUE(informations.empty());

  // The same file alone.
  reports.clear();
  Find<QRadioButton>("RadioButton1")->click();
  Edit(6)->setText(locked);
  Button(5)->click();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(locked)) << reports[0].toStdString();
  // In single-file mode the report has no "Insert stopped" ending.
  EXPECT_FALSE(reports[0].contains("stopped")) << reports[0].toStdString();
  // Gives the file back its write permission.
  chmod(QFile::encodeName(locked).constData(), 0644);
}

TEST_F(PagehueWindow, BrowsingAFileThatCannotBeReadIsReported) {
  // A folder with a listed ending, so reading it as a file fails.
  QDir(site.path()).mkdir("folder.html");
  Browse("folder.html");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains(SitePath("folder.html"))) << reports[0].toStdString();
  EXPECT_EQ(LabelText("Label10"), "No");
}
