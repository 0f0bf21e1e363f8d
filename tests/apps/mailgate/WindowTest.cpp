// The wizard driven through its controls: the pages as designed, the page states and checks,
// the save dialog and the files the core writes, failures on the way, and the banner timer.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "FileIo.h"

#include "WindowFixture.h"

namespace {

// Reads the colour the palette gives for the widget's background role, which is the fill the style
// is asked to use, not a sampled pixel; Drawn below checks what is actually painted.
QColor Background(QWidget* widget) { return widget->palette().color(widget->backgroundRole()); }
}  // namespace

// Lets Google Test print a failing QColor comparison as its #rrggbb name instead of raw bytes; it
// is found through argument lookup because QColor lives in the global namespace.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace {

// The colour a box is drawn with where it holds no text (its bottom right corner).
QColor Drawn(QWidget* widget) {
  // A scroll area paints its text and fill inside its viewport, so grabbing the outer widget would
  // sample the frame instead of the box's fill.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
  const QImage image = widget->grab().toImage();
  // Sampling 4 pixels in from the right and bottom edges stays clear of the frame line, and that
  // corner holds no text in a box whose text starts at the top left.
  return image.pixelColor(image.width() - 4, image.height() - 4);
}

// The values expected after FillAndGoToPage2 has typed page one and left both subjects alone; the
// message can be swapped for tests that type their own into the editor.
mailform::Values Typed(const std::string& message = mailform::DefaultMessage()) {
  mailform::Values v;
  v.item = "Quillstack";
  v.fileUrl = "http://example.com/q.zip";
  v.ownerName = "Ann Owner";
  v.ownerEmail = "ann@example.com";
  v.ownerSubject = mailform::kDefaultOwnerSubject;
  v.visitorSubject = mailform::kDefaultVisitorSubject;
  v.message = message;
  return v;
}

}  // namespace

TEST_F(MailgateWindow, TheWindowsStartAsDesigned) {
  EXPECT_EQ(form->windowTitle(), "Mailgate");
  // The window keeps its designed size of 393 by 448 rather than a size worked out from the
  // layout.
  EXPECT_EQ(form->size(), QSize(393, 448));
  EXPECT_EQ(Background(form.get()), QColor(228, 227, 220));
  EXPECT_EQ(Find<QLabel>("Label15")->text(), "Mailgate");
  EXPECT_EQ(Find<QLabel>("Label15")->font().pixelSize(), 24);
  EXPECT_TRUE(Find<QLabel>("Label15")->font().bold());
  EXPECT_EQ(Find<QLabel>("Image1")->pixmap().size(), QSize(49, 49));
  EXPECT_EQ(Find<QLabel>("lblTextLink")->text(), "Vist my website");

  // The tab bar is hidden, so the pages change only through the Previous, Next and Finish buttons.
  auto* pages = Find<QTabWidget>("PageControl1");
  EXPECT_EQ(pages->count(), 4);
  EXPECT_FALSE(pages->tabBar()->isVisible());
  EXPECT_EQ(CurrentPage(), "TabSheet1");
  EXPECT_EQ(Edit(5)->text(), "[download] A file has been downloaded");
  EXPECT_EQ(Edit(6)->text(), "Download link inclosed");
  // Edits 1 to 4 (page one) start empty while 5 and 6 hold the two default subjects; each of the
  // six paints the same cream fill in its empty corner.
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(Edit(n)->text().isEmpty(), n <= 4) << n;
    EXPECT_EQ(Drawn(Edit(n)), QColor(255, 255, 202)) << n;
  }
  EXPECT_EQ(Find<QLabel>("Label14")->text(),
            "Copy and paste the html code below into the page that you want to have the "
            "download/email form. Then also make sure that the php file and 2 html files "
            "created are put in the same folder as that page.");
  EXPECT_TRUE(CodeBox()->isReadOnly());
  EXPECT_EQ(CodeBox()->toPlainText(), "");
  EXPECT_EQ(Drawn(CodeBox()), QColor(255, 255, 202));

  const char* captions[] = {"Setup message", "Previous", "Next", "Finish"};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(SpeedButton(n)->text(), captions[n - 1]);
    EXPECT_EQ(SpeedButton(n)->focusPolicy(), Qt::NoFocus) << n;
    // Only Previous, Next and Finish carry icons; the first button, "Setup message", is not
    // checked for one.
    if (n > 1) EXPECT_FALSE(SpeedButton(n)->icon().isNull()) << n;
  }

  // form2 is the message editor; it exists from the start but stays hidden until it is opened.
  EXPECT_FALSE(form2->isVisible());
  EXPECT_EQ(form2->windowTitle(), "Mailgate - Setup email");
  EXPECT_EQ(form2->size(), QSize(600, 282));
  EXPECT_EQ(Drawn(MessageBox()), QColor(255, 255, 202));
  EXPECT_EQ(MessageBox()->toPlainText(),
            "Hello *name*,\n\nThank you for your interest in *product*, download it from here\n"
            "*url*. If you have any problems just reply to this email.\n\nHave a great day,\n"
            "*yourname*\n*youremail*");
  const char* legend[] = {"*name* - There name", "*url* - The url to your file",
                          "*yourname* - Your name", "*youremail* - Your email",
                          "*product* - Name of the file"};
  // The editor's legend labels are named Label1 to Label5 inside form2, so they are looked up
  // there and not through Find on the main window.
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(form2->findChild<QLabel*>(QStringLiteral("Label%1").arg(n))->text(), legend[n - 1]);
  const char* editorCaptions[] = {"Load email", "Save email", "Done"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(EditorButton(n)->text(), editorCaptions[n - 1]);
    EXPECT_EQ(EditorButton(n)->focusPolicy(), Qt::NoFocus) << n;
  }
  // Building both windows raises no report.
  EXPECT_TRUE(reports.empty());
}

// Where the design face is missing, the face drawn is one the window names, never the
// system's stand-in for the design face (a thin calligraphic italic on many systems).
TEST_F(MailgateWindow, TheHeadingIsDrawnInAFaceTheWindowNames) {
  // QFontInfo resolves the face really used; requiring it to be one of the font's own listed
  // families proves any fallback comes from that list and not from the system.
  const QFont heading = Find<QLabel>("Label15")->font();
  const QFontInfo drawn(heading);
  EXPECT_EQ(heading.families().value(0), "Comic Sans MS");
  EXPECT_TRUE(heading.families().contains(drawn.family())) << drawn.family().toStdString();
  EXPECT_TRUE(drawn.bold());
  EXPECT_FALSE(drawn.italic());
}

TEST_F(MailgateWindow, EachPageSetsTheButtonsAndTheFocus) {
  struct Case {
    const char* page;
    bool previous, next, finish;
    const char* focus;
  };
  // Rows follow the clicks below: Next from TabSheet2 reaches the options page TabSheet4, Finish
  // moves on to the code page TabSheet3, and Previous walks back 3, 4, 2, 1.
  const Case cases[] = {
      {"TabSheet1", false, true, false, "Edit1"},
      {"TabSheet2", true, true, true, "Edit5"},
      {"TabSheet4", true, false, true, "cbRobots"},
      {"TabSheet3", true, false, false, "RichEdit1"},
      {"TabSheet4", true, false, true, "cbRobots"},  // back with Previous
      {"TabSheet2", true, true, true, "Edit5"},
      {"TabSheet1", false, true, false, "Edit1"},
  };
  // Each page both sets which buttons are enabled and moves focus to its first control; a null
  // focus widget would make the name check meaningless, hence the assert.
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(CurrentPage(), c.page);
    EXPECT_EQ(SpeedButton(2)->isEnabled(), c.previous);
    EXPECT_EQ(SpeedButton(3)->isEnabled(), c.next);
    EXPECT_EQ(SpeedButton(4)->isEnabled(), c.finish);
    ASSERT_NE(form->focusWidget(), nullptr);
    EXPECT_EQ(form->focusWidget()->objectName(), c.focus);
  };
  check(cases[0]);
  FillAndGoToPage2();
  check(cases[1]);
  SpeedButton(3)->click();
  check(cases[2]);
  // An empty path answers the save dialog as cancelled; the wizard still moves to the code page.
  Finish({});
  check(cases[3]);
  // The loop variable doubles as the index into cases, so the three Previous clicks check the last
  // three rows in order.
  for (int back = 4; back <= 6; ++back) {
    SpeedButton(2)->click();
    check(cases[back]);
  }
}

TEST_F(MailgateWindow, NextNeedsAllFourFieldsButTakesBlanks) {
  const QStringList full = {"Quillstack", "http://example.com/q.zip", "Ann", "ann@example.com"};
  // Each round clears exactly one of the four page-one fields; any single empty field is enough to
  // keep the wizard on TabSheet1 with focus back on Edit1.
  for (int empty = 1; empty <= 4; ++empty) {
    SCOPED_TRACE(empty);
    // A fresh window each round keeps typed text and messages from the previous round out of the
    // check.
    Create({});
    QStringList values = full;
    values[empty - 1].clear();
    Fill(values);
    SpeedButton(3)->click();
    EXPECT_EQ(missed, std::vector<QString>{"You have missed some settings, fill out everything "
                                           "then click next"});
    EXPECT_EQ(CurrentPage(), "TabSheet1");
    EXPECT_EQ(form->focusWidget()->objectName(), "Edit1");
    missed.clear();
  }
  Create({});
  // A single space counts as filled, so the check tests for empty text without trimming.
  Fill({" ", " ", " ", " "});
  SpeedButton(3)->click();
  EXPECT_TRUE(missed.empty());
  EXPECT_EQ(CurrentPage(), "TabSheet2");
}

TEST_F(MailgateWindow, NextAndFinishNeedBothSubjectsBeforeGoingOn) {
  // Buttons 3 and 4 are Next and Finish; both are enabled on TabSheet2 and both must refuse to go
  // on while a subject is empty.
  for (int button : {3, 4}) {
    for (int cleared : {5, 6}) {
      SCOPED_TRACE(QStringLiteral("%1 with Edit%2 empty").arg(SpeedButton(button)->text()).arg(cleared).toStdString());
      Create({});
      FillAndGoToPage2();
      Edit(cleared)->clear();
      // A real path is ready for the save dialog, so if the check let Finish through, files would
      // appear; the zero ask count and the empty folder at the end prove the dialog was never
      // opened.
      scriptToSave = site.filePath("dl2eml.php");
      SpeedButton(button)->click();
      // Both buttons give the same single message, taken from the core's constant rather than a
      // copy of its text.
      EXPECT_EQ(missed, std::vector<QString>{QString::fromLatin1(mailform::kMissedSettings)});
      EXPECT_EQ(CurrentPage(), "TabSheet2");
      EXPECT_EQ(scriptAsked, 0);
      EXPECT_TRUE(SpeedButton(3)->isEnabled());
      EXPECT_TRUE(SpeedButton(4)->isEnabled());
      missed.clear();
    }
  }
  EXPECT_TRUE(QDir(site.path()).isEmpty());
}

TEST_F(MailgateWindow, CancellingTheSaveWritesNothingAndPreviousLeadsBack) {
  FillAndGoToPage2();
  Finish({});
  // Finish asks for the script path once even when the answer is a cancel.
  EXPECT_EQ(scriptAsked, 1);
  EXPECT_EQ(CurrentPage(), "TabSheet3");
  // A cancelled save writes no files and leaves the code box empty.
  EXPECT_EQ(CodeBox()->toPlainText(), "");
  // Previous from the code page returns to the options page, not to TabSheet2.
  SpeedButton(2)->click();
  EXPECT_EQ(CurrentPage(), "TabSheet4");
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(missed.empty());
}

TEST_F(MailgateWindow, FinishWritesTheCoresFilesAndShowsTheFormCode) {
  struct Case {
    const char* script;
    QStringList page1;
    QString message;  // typed into the editor; null keeps the default
  };
  // The second case mixes quotes, ampersands, angle brackets, a space in the address, dollar
  // signs, backslashes, braces and non-Latin text, so the expected output is built by the core's
  // own functions rather than written out.
  const Case cases[] = {
      {"dl2eml.php", {"Quillstack", "http://example.com/q.zip", "Ann Owner", "ann@example.com"},
       QString()},
      {"get.php",
       {"Quill \"pro\" & <co>", "http://example.com/a b.zip", "Zoë Ångström $HOME",
        "zoe@example.com"},
       QStringLiteral("Γειά σου *NAME*,\n\\ \"*Product*\" {$x} 日本\n\n*url*")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Create({});
    Fill(c.page1);
    SpeedButton(3)->click();
    // The message is set straight into the editor box without opening form2; the wizard reads it
    // from there.
    if (!c.message.isNull()) MessageBox()->setPlainText(c.message);
    const QString path = site.filePath(QString::fromLatin1(c.script));
    Finish(path);

    mailform::Values v;
    v.item = c.page1[0].toStdString();
    v.fileUrl = c.page1[1].toStdString();
    v.ownerName = c.page1[2].toStdString();
    v.ownerEmail = c.page1[3].toStdString();
    v.ownerSubject = mailform::kDefaultOwnerSubject;
    v.visitorSubject = mailform::kDefaultVisitorSubject;
    // The editor's line breaks reach the core as CRLF, so a typed "a\nb" is expected as "a\r\nb".
    v.message = c.message.isNull()
                    ? mailform::DefaultMessage()
                    : QString(c.message).replace("\n", "\r\n").toStdString();
    // Google Test streams the message only on failure, so front() is reached only when reports
    // holds something.
    EXPECT_TRUE(reports.empty()) << reports.front().toStdString();
    EXPECT_EQ(CurrentPage(), "TabSheet3");
    // The form code names the script by its file name only, never by the full path chosen in the
    // dialog.
    EXPECT_EQ(CodeText(), mailform::JoinLines(mailform::FormCode(v, c.script)));
    EXPECT_EQ(Read(path).toStdString(), mailform::JoinLines(mailform::Script(v, c.script)));
    // The error and success pages keep their fixed names whatever the script is called, and are
    // written into the script's folder.
    EXPECT_EQ(Read(site.filePath("dl2mlErr.html")).toStdString(),
              mailform::JoinLines(mailform::ErrorPage(v, c.script)));
    EXPECT_EQ(Read(site.filePath("dl2mlSuc.html")).toStdString(),
              mailform::JoinLines(mailform::SuccessPage()));
  }
}

TEST_F(MailgateWindow, FinishAgainAsksAgainAndWritesTheCurrentValues) {
  FillAndGoToPage2();
  const QString path = site.filePath("dl2eml.php");
  Finish(path);
  // Overwriting two of the first run's files shows that the second Finish writes them again.
  Write(path, "stale");
  Write(site.filePath("dl2mlErr.html"), "stale");
  // Three Previous clicks lead from the code page through the options page and TabSheet2 back to
  // page one.
  for (int back = 0; back < 3; ++back) SpeedButton(2)->click();
  ASSERT_EQ(CurrentPage(), "TabSheet1");
  Edit(1)->setText("Second item");
  // Next from page one leads to TabSheet2, where Edit6 holds the visitor subject.
  SpeedButton(3)->click();
  Edit(6)->setText("Here it is");
  Finish(path);
  // The path from the first Finish is not reused; the dialog is asked for again.
  EXPECT_EQ(scriptAsked, 2);
  mailform::Values v = Typed();
  v.item = "Second item";
  v.visitorSubject = "Here it is";
  EXPECT_EQ(Read(path).toStdString(), mailform::JoinLines(mailform::Script(v)));
  EXPECT_EQ(Read(site.filePath("dl2mlErr.html")).toStdString(),
            mailform::JoinLines(mailform::ErrorPage(v, "dl2eml.php")));
  EXPECT_EQ(CodeText(), mailform::JoinLines(mailform::FormCode(v, "dl2eml.php")));
}

TEST_F(MailgateWindow, AFileThatCannotBeWrittenIsReportedAndTheCodeBoxStaysFilled) {
  struct Case {
    const char* name;
    QString script;
    QString failing;        // the file the report names
    QStringList written;    // what is in the site folder afterwards
  };
  // A folder with the script's name makes opening that path as a file fail, and it also appears in
  // the folder listing of both cases.
  ASSERT_TRUE(QDir(site.path()).mkdir("dl2eml.php"));  // a folder where the script should go
  // In the first case the report names the error page, so that page is written before the script
  // and nothing else follows it; in the second both pages are written before the script fails.
  const Case cases[] = {
      {"missing folder", site.filePath("missing/get.php"), site.filePath("missing/dl2mlErr.html"),
       {"dl2eml.php"}},
      {"script name taken by a folder", site.filePath("dl2eml.php"), site.filePath("dl2eml.php"),
       {"dl2eml.php", "dl2mlErr.html", "dl2mlSuc.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create({});
    FillAndGoToPage2();
    // Clears any report left from an earlier round, so exactly one report counts as the one this
    // Finish gave.
    reports.clear();
    Finish(c.script);
    // Writing stops at the first failure, which gives a single report made of the path, a colon
    // and the reason.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].startsWith(c.failing + ": ")) << reports[0].toStdString();
    // Even after a failed write, the code box shows the form code for the chosen file name, and
    // the wizard is still on the code page.
    EXPECT_EQ(CodeText(),
              mailform::JoinLines(mailform::FormCode(Typed(), QFileInfo(c.script).fileName().toStdString())));
    EXPECT_EQ(CurrentPage(), "TabSheet3");
    // The listing is in QDir's default name order, and it takes in folders so that the blocking
    // folder and the missing one are both accounted for.
    EXPECT_EQ(QDir(site.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              c.written);
  }
}

TEST_F(MailgateWindow, AScriptNameThatBreaksTheFormIsRefusedBeforeAnythingIsWritten) {
  FillAndGoToPage2();
  // A name with a space is given to the save dialog.
  Finish(site.filePath("my script.php"));
  ASSERT_EQ(reports.size(), 1u);
  // The core's refusal reason must appear in the report; dereferencing assumes the core does
  // refuse this name.
  const std::string reason = *mailform::RefuseScriptName("my script.php");
  EXPECT_NE(reports[0].toStdString().find(reason), std::string::npos) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].startsWith(site.filePath("my script.php")));
  // The refusal comes before any write, so the folder stays empty and no code is shown.
  EXPECT_TRUE(QDir(site.path()).isEmpty());
  EXPECT_EQ(CodeBox()->toPlainText(), "");
}

// The timer starts only when there is exactly one argument and it is not "deltemp"; the match is
// case-sensitive, since "DELTEMP" starts it.
TEST_F(MailgateWindow, TheBannerTimerRunsOnlyForOneParameterOtherThanDeltemp) {
  struct Case {
    QStringList arguments;
    bool started;
  };
  const Case cases[] = {
      {{}, false},
      {{"deltemp"}, false},
      {{"DELTEMP"}, true},
      {{"pic.jpg"}, true},
      {{"pic.jpg", "other.jpg"}, false},
      {{"deltemp", "pic.jpg"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    // installed collects every file passed to the banner installer; it is cleared because it
    // outlives each Create.
    installed.clear();
    Create(c.arguments);
    auto* timer = form->findChild<QTimer*>("tmSBIMG");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 200);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->isActive(), c.started);
    // Waiting 400 ms, twice the 200 ms interval, lets a started single-shot timer fire and finish.
    QTest::qWait(400);
    EXPECT_FALSE(timer->isActive());
    // When the timer ran, it installed the one argument it was given.
    EXPECT_EQ(installed, c.started ? std::vector<QString>{c.arguments[0]} : std::vector<QString>{});
  }
}

TEST_F(MailgateWindow, AFailedBannerInstallationIsReported) {
  Create({"pic.jpg"});
  // The installer is replaced after Create but before the 200 ms timer fires; the FileError it
  // throws is caught and its message reported word for word.
  form->dialogs.installBanner = [](const QString& file) {
    throw fileio::FileError(file.toStdString() + ": No such file or directory");
  };
  QTest::qWait(400);
  EXPECT_EQ(reports, std::vector<QString>{"pic.jpg: No such file or directory"});
}

// ---- The options page.

TEST_F(MailgateWindow, TheOptionsPageStartsAtTheDefaultOptions) {
  // A default-constructed Options is the reference for every control's starting state.
  const mailform::Options defaults;
  auto* robots = Find<QCheckBox>("cbRobots");
  auto* limit = Find<QSpinBox>("sbLimit");
  auto* expire = Find<QCheckBox>("cbExpire");
  auto* hours = Find<QSpinBox>("sbExpireHours");
  auto* optIn = Find<QCheckBox>("cbDoubleOptIn");
  auto* log = Find<QCheckBox>("cbLog");
  auto* address = Find<QLineEdit>("edScriptUrl");
  // The options page sits at index 2, between TabSheet2 and the code page, which is why Next from
  // TabSheet2 reaches it.
  EXPECT_EQ(Find<QTabWidget>("PageControl1")->indexOf(Find<QWidget>("TabSheet4")), 2);
  EXPECT_EQ(Find<QLabel>("Label16")->text(), "Script options");
  EXPECT_EQ(Background(Find<QWidget>("TabSheet4")), QColor(228, 227, 220));

  EXPECT_EQ(robots->text(), "Keep robots out (hidden field, time stamp, request limit)");
  EXPECT_EQ(robots->isChecked(), defaults.keepRobotsOut);
  EXPECT_EQ(limit->value(), defaults.limitPerHour);
  EXPECT_EQ(limit->minimum(), 1);
  EXPECT_EQ(limit->maximum(), mailform::kMaxLimitPerHour);
  EXPECT_EQ(Find<QLabel>("Label17")->text(), "requests an hour per address and per IP");
  EXPECT_EQ(expire->text(), "Links in the mail expire");
  EXPECT_EQ(expire->isChecked(), defaults.expiringLinks);
  EXPECT_EQ(hours->value(), defaults.expireHours);
  EXPECT_EQ(hours->minimum(), 1);
  EXPECT_EQ(hours->maximum(), mailform::kMaxExpireHours);
  EXPECT_EQ(optIn->text(), "Ask the visitor to confirm first (double opt-in)");
  EXPECT_EQ(optIn->isChecked(), defaults.doubleOptIn);
  EXPECT_EQ(log->text(), "Keep a log of requests (with a consent line in the form)");
  EXPECT_EQ(log->isChecked(), defaults.requestLog);
  EXPECT_EQ(Find<QLabel>("Label19")->text(), "Address of the script");
  EXPECT_EQ(address->text(), "");
  EXPECT_EQ(Drawn(address), QColor(255, 255, 202));

  // The address shown greyed is the one the script gets when none is typed; it follows the
  // file's address.
  mailform::Values values;
  // The placeholder is the core's script address for the current values; with an empty file
  // address it is whatever the core gives for that.
  EXPECT_EQ(address->placeholderText().toStdString(),
            mailform::ScriptAddress(values, mailform::kDefaultScriptName));
  Edit(2)->setText("http://example.com/files/q.zip");
  values.fileUrl = "http://example.com/files/q.zip";
  EXPECT_EQ(address->placeholderText().toStdString(),
            mailform::ScriptAddress(values, mailform::kDefaultScriptName));
  EXPECT_EQ(address->placeholderText(), "http://example.com/files/dl2eml.php");
}

TEST_F(MailgateWindow, EachCountAndTheAddressCanBeChangedOnlyWhileAnOptionUsesThem) {
  struct Case {
    bool robots, expire, optIn;
    bool limit, hours, address;  // enabled
  };
  // The limit is enabled only with robots kept out, the hours only with expiring links, and the
  // address with either expiring links or double opt-in; rows run on one window in sequence, so
  // the last row checks that switching back restores the start.
  const Case cases[] = {
      {true, false, false, true, false, false},  // as the page starts
      {false, false, false, false, false, false},
      {false, true, false, false, true, true},
      {false, false, true, false, false, true},
      {true, true, true, true, true, true},
      {true, false, false, true, false, false},  // every option turned off again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.robots << c.expire << c.optIn);
    Find<QCheckBox>("cbRobots")->setChecked(c.robots);
    Find<QCheckBox>("cbExpire")->setChecked(c.expire);
    Find<QCheckBox>("cbDoubleOptIn")->setChecked(c.optIn);
    EXPECT_EQ(Find<QSpinBox>("sbLimit")->isEnabled(), c.limit);
    EXPECT_EQ(Find<QSpinBox>("sbExpireHours")->isEnabled(), c.hours);
    EXPECT_EQ(Find<QLineEdit>("edScriptUrl")->isEnabled(), c.address);
  }
}

TEST_F(MailgateWindow, TheValuesCarryEachOption) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(mailform::Options&)> expect;  // applied to the default options
  };
  // Each case runs on a fresh window; set changes controls and expect applies the same change to
  // default options, so every case other than the first alters only the fields it names.
  const Case cases[] = {
      {"defaults", [] {}, [](mailform::Options&) {}},
      {"robots let in",
       [this] { Find<QCheckBox>("cbRobots")->setChecked(false); },
       [](mailform::Options& o) { o.keepRobotsOut = false; }},
      {"limit", [this] { Find<QSpinBox>("sbLimit")->setValue(12); },
       [](mailform::Options& o) { o.limitPerHour = 12; }},
      {"expiring links",
       [this] {
         Find<QCheckBox>("cbExpire")->setChecked(true);
         Find<QSpinBox>("sbExpireHours")->setValue(3);
       },
       [](mailform::Options& o) {
         o.expiringLinks = true;
         o.expireHours = 3;
       }},
      {"double opt-in", [this] { Find<QCheckBox>("cbDoubleOptIn")->setChecked(true); },
       [](mailform::Options& o) { o.doubleOptIn = true; }},
      {"request log", [this] { Find<QCheckBox>("cbLog")->setChecked(true); },
       [](mailform::Options& o) { o.requestLog = true; }},
      {"script address",
       [this] {
         Find<QCheckBox>("cbDoubleOptIn")->setChecked(true);
         Find<QLineEdit>("edScriptUrl")->setText("https://example.com/cgi/get-ü.php");
       },
       [](mailform::Options& o) {
         o.doubleOptIn = true;
         // The typed address is carried in the options as the UTF-8 bytes of what was typed.
         o.scriptUrl = "https://example.com/cgi/get-\xC3\xBC.php";
       }},
      {"counts at their ends",
       [this] {
         // The spin boxes clamp values outside their range: 0 becomes the minimum 1, and one past
         // the maximum becomes the maximum.
         Find<QSpinBox>("sbLimit")->setValue(0);
         Find<QSpinBox>("sbExpireHours")->setValue(mailform::kMaxExpireHours + 1);
       },
       [](mailform::Options& o) {
         o.limitPerHour = 1;
         o.expireHours = mailform::kMaxExpireHours;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create({});
    c.set();
    mailform::Options expected;
    c.expect(expected);
    const mailform::Options got = form->CurrentValues().options;
    EXPECT_EQ(got.keepRobotsOut, expected.keepRobotsOut);
    EXPECT_EQ(got.limitPerHour, expected.limitPerHour);
    EXPECT_EQ(got.expiringLinks, expected.expiringLinks);
    EXPECT_EQ(got.expireHours, expected.expireHours);
    EXPECT_EQ(got.doubleOptIn, expected.doubleOptIn);
    EXPECT_EQ(got.requestLog, expected.requestLog);
    EXPECT_EQ(got.scriptUrl, expected.scriptUrl);
  }
}

TEST_F(MailgateWindow, TheOptionsPageIsUsableFromTheKeyboard) {
  FillAndGoToPage2();
  SpeedButton(3)->click();
  ASSERT_EQ(CurrentPage(), "TabSheet4");
  // Each key goes to whichever widget has focus at that moment, so the sequence below also tests
  // the tab order.
  auto press = [&](Qt::Key key) { QTest::keyClick(form->focusWidget(), key); };
  auto focused = [&] { return form->focusWidget() ? form->focusWidget()->objectName() : QString(); };
  EXPECT_EQ(focused(), "cbRobots");
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "sbLimit");
  // Up on the limit box raises the limit by one step, giving the 6 checked below.
  press(Qt::Key_Up);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "cbExpire");
  // Space turns on expiring links, which enables the hours box; Qt's Tab skips disabled widgets,
  // so the hours box is reached only because of this.
  press(Qt::Key_Space);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "sbExpireHours");
  // Down lowers the hours by one step, giving the 47 checked below.
  press(Qt::Key_Down);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "cbDoubleOptIn");
  // Double opt-in is left off; the address box is still reachable because expiring links enable
  // it.
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "cbLog");
  press(Qt::Key_Space);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "edScriptUrl");
  QTest::keyClicks(form->focusWidget(), "https://example.com/get.php");

  const mailform::Options got = form->CurrentValues().options;
  EXPECT_TRUE(got.keepRobotsOut);
  EXPECT_EQ(got.limitPerHour, 6);
  EXPECT_TRUE(got.expiringLinks);
  EXPECT_EQ(got.expireHours, 47);
  EXPECT_FALSE(got.doubleOptIn);
  EXPECT_TRUE(got.requestLog);
  EXPECT_EQ(got.scriptUrl, "https://example.com/get.php");
}

TEST_F(MailgateWindow, FinishOnTheOptionsPageWritesTheOptionsChosen) {
  struct Case {
    const char* name;
    const char* script;
    std::function<void()> set;
    std::vector<std::string> marks;  // in the script; $_GET['d'] answers an expiring link
    QStringList beside;              // files written beside the script and its two pages
  };
  const Case cases[] = {
      {"the defaults", "dl2eml.php", [] {}, {}, {".htaccess", "dl2eml-secret.php"}},
      {"expiring links", "get.php", [this] { Find<QCheckBox>("cbExpire")->setChecked(true); },
       {"$_GET['d']"}, {".htaccess", "get-secret.php"}},
      {"expiring links at a typed address", "dl2eml.php",
       [this] {
         Find<QCheckBox>("cbRobots")->setChecked(false);
         Find<QCheckBox>("cbExpire")->setChecked(true);
         Find<QLineEdit>("edScriptUrl")->setText("https://files.example.org/get/dl2eml.php");
       },
       {"$_GET['d']", "https://files.example.org/get/dl2eml.php"},
       {".htaccess", "dl2eml-secret.php"}},
      {"a request log only", "dl2eml.php",
       [this] {
         Find<QCheckBox>("cbRobots")->setChecked(false);
         Find<QCheckBox>("cbLog")->setChecked(true);
       },
       {}, {".htaccess"}},
      {"nothing but the link", "dl2eml.php",
       [this] { Find<QCheckBox>("cbRobots")->setChecked(false); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder each case keeps one case's files out of the next case's listing.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Create({});
    // The ask counter belongs to the fixture and outlives Create, so it is reset to count only
    // this case's Finish.
    scriptAsked = 0;
    FillAndGoToPage2();
    SpeedButton(3)->click();
    ASSERT_EQ(CurrentPage(), "TabSheet4");
    c.set();
    // The values are read before Finish so that the expected script and form code come from the
    // exact options chosen.
    const mailform::Values values = form->CurrentValues();
    const QString path = folder.filePath(c.script);
    Finish(path);
    EXPECT_TRUE(reports.empty()) << reports.front().toStdString();
    EXPECT_EQ(scriptAsked, 1);
    EXPECT_EQ(CurrentPage(), "TabSheet3");

    const std::string script = Read(path).toStdString();
    EXPECT_EQ(script, mailform::JoinLines(mailform::Script(values, c.script)));
    for (const std::string& mark : c.marks)
      EXPECT_NE(script.find(mark), std::string::npos) << mark;
    EXPECT_EQ(CodeText(), mailform::JoinLines(mailform::FormCode(values, c.script)));
    QStringList expected = QStringList{c.script, "dl2mlErr.html", "dl2mlSuc.html"} + c.beside;
    // Hidden is needed so that .htaccess is listed.
    QStringList written =
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    expected.sort();
    written.sort();
    EXPECT_EQ(written, expected);
    const QString secret = QString::fromStdString(mailform::SecretFileName(c.script));
    if (c.beside.contains(secret)) {
      // The secret file, when written, is readable and writable by its owner only, with no group
      // or other bits.
      EXPECT_EQ(std::filesystem::status(folder.filePath(secret).toStdString()).permissions() &
                    std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // The page names the files the folder needs beyond the script and its pages, below a code
    // box that gives it room.
    auto* note = Find<QLabel>("lblExtraFiles");
    // The note is shown only when files beyond the script and its pages are written, and it names
    // each of them.
    EXPECT_EQ(note->isVisible(), !c.beside.isEmpty());
    for (const QString& file : c.beside) EXPECT_TRUE(note->text().contains(file)) << file.toStdString();
    if (note->isVisible()) {
      // The code box ends above the note, so the note never covers the code.
      EXPECT_LT(CodeBox()->geometry().bottom(), note->y());
    }
  }
}

// With every option off the files are the ones the wizard wrote before it had options.
TEST_F(MailgateWindow, WithEveryOptionOffOnlyTheScriptAndItsPagesAreWritten) {
  FillAndGoToPage2();
  SpeedButton(3)->click();
  Find<QCheckBox>("cbRobots")->setChecked(false);
  Finish(site.filePath("dl2eml.php"));
  mailform::Values v = Typed();
  // Unchecking robots is the only change made, so in the expected values every other option stays
  // at its default.
  v.options.keepRobotsOut = false;
  EXPECT_EQ(QDir(site.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"dl2eml.php", "dl2mlErr.html", "dl2mlSuc.html"}));
  EXPECT_EQ(Read(site.filePath("dl2eml.php")).toStdString(),
            mailform::JoinLines(mailform::Script(v, "dl2eml.php")));
  EXPECT_EQ(CodeText(), mailform::JoinLines(mailform::FormCode(v, "dl2eml.php")));
  // With every option off the form code has 13 line breaks, so 14 lines in the box.
  EXPECT_EQ(CodeBox()->toPlainText().count('\n'), 13);
  EXPECT_FALSE(Find<QLabel>("lblExtraFiles")->isVisible());
  // With the note hidden, the code box keeps a height of 148.
  EXPECT_EQ(CodeBox()->height(), 148);
}
