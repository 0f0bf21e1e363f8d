// The windows driven through their controls: the panels as the catalogue describes them,
// switching panels, Generate Code and Preview, the whole-number fields, the font lists, the
// refresh/redirect pair, and the source window's buttons.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "WholeNumberEdit.h"
#include "WindowFixture.h"

namespace {

// The catalogue's texts are string_views, which need not end in a null character, so the length is
// passed explicitly and the bytes are decoded as UTF-8.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A synthetic focus-out event makes the field apply its on-leaving rules without moving real focus
// to another widget.
void LeaveField(QWidget* field) {
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(field, &focusOut);
}

// What webmaster snippet prints for the entry with every value given by --set.
std::string CommandOutput(int entry, const snippets::Values& values) {
  // The arguments come out as "snippet <entry>" followed by one "--set name=value" pair per value,
  // so the command sees exactly the values the window read from its panel.
  QStringList args{QStringLiteral("snippet"), QString::number(entry)};
  for (const auto& [name, value] : values)
    args << QStringLiteral("--set") << QString::fromStdString(name + "=" + value);
  QProcess process;
  // WEBMASTER_BIN is a macro naming the command's path. A run that takes more than 30 seconds
  // fails the expectation, and a nonzero exit prints the command's error output.
  process.start(QStringLiteral(WEBMASTER_BIN), args);
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput().toStdString();
}

}  // namespace

TEST_F(SnippetforgeWindow, StartsOnTheFirstPanelWithNoEntrySelected) {
  EXPECT_EQ(form->windowTitle(), "Snippetforge");
  EXPECT_EQ(form->size(), QSize(554, 380));
  // The main window has no maximise button.
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(Find<QLabel>("Label81")->text(), "Snippetforge");
  EXPECT_GE(Find<QLabel>("Label81")->font().weight(), QFont::Bold);
  EXPECT_EQ(Find<QLabel>("lblTextLink")->text(), "Visit my website");

  // The catalogue numbers entries from 1, so entry n is list row n-1, and all 15 rows must be
  // there before rows are indexed.
  ASSERT_EQ(List()->count(), 15);
  for (const snippets::Entry& entry : snippets::Catalogue())
    EXPECT_EQ(List()->item(entry.number - 1)->text(), FromView(entry.listName));
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  // Panel 1 is the one shown even though no list item is selected.
  EXPECT_EQ(VisiblePanels(), std::vector<int>{1});

  EXPECT_FALSE(form4->isVisible());
  EXPECT_EQ(form4->windowTitle(), "Source Code");
  EXPECT_EQ(form4->size(), QSize(497, 406));
  // The source window is a tool window, created hidden with the main window.
  EXPECT_TRUE(form4->windowFlags() & Qt::Tool);
  EXPECT_EQ(Source()->lineWrapMode(), QPlainTextEdit::NoWrap);
  const QStringList captions = {"Select All", "Copy", "Save to File", "Close"};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(SourceButton(n)->text(), captions[n - 1]);
}

TEST_F(SnippetforgeWindow, EveryPanelHoldsItsCatalogueEntry) {
  for (const snippets::Entry& entry : snippets::Catalogue()) {
    const int k = entry.number;
    SCOPED_TRACE(k);
    auto* panel = Find<QWidget>(QStringLiteral("Panel%1").arg(k));
    EXPECT_EQ(Find<QLabel>(QStringLiteral("Title%1").arg(k))->text(), FromView(entry.panelTitle));
    EXPECT_TRUE(Find<QLabel>(QStringLiteral("Title%1").arg(k))->font().bold());
    EXPECT_EQ(Find<QLabel>(QStringLiteral("Note%1").arg(k))->text(), FromView(entry.browserNote));
    EXPECT_TRUE(Find<QLabel>(QStringLiteral("Note%1").arg(k))->font().underline());
    EXPECT_EQ(Find<QLabel>(QStringLiteral("Description%1").arg(k))->text(),
              FromView(entry.description));
    // Entry k owns two buttons: Button(2k-1) is Preview and Button(2k) is Generate Code. For entry
    // 3 that is Button5 and Button6, the same numbering the fixture's Preview and GenerateCode
    // helpers use.
    EXPECT_EQ(Button(2 * k - 1)->text(), "Preview");
    EXPECT_EQ(Button(2 * k)->text(), "Generate Code");
    EXPECT_EQ(Button(2 * k)->parentWidget(), panel);

    // The controls start with the catalogue's defaults, read as the command reads them.
    EXPECT_EQ(form->PanelValues(k), snippets::Defaults(k));

    // The texts of all labels on the panel are collected once, because the hint and the captions
    // of fields, lists and combos are separate labels rather than part of the control.
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>()) texts << label->text();
    if (!entry.hint.empty()) EXPECT_TRUE(texts.contains(FromView(entry.hint)));
    for (const snippets::PanelInput& input : entry.inputs) {
      SCOPED_TRACE(std::string(input.name));
      QWidget* control = panel->findChild<QWidget*>(FromView(input.name));
      ASSERT_NE(control, nullptr);
      const QString caption = FromView(input.caption);
      // Check and radio inputs carry their caption as the button's own text. Only those two kinds
      // are cast to a button here.
      if (input.kind == snippets::InputKind::Check || input.kind == snippets::InputKind::Radio)
        EXPECT_EQ(static_cast<QAbstractButton*>(control)->text(), caption);
      else if (!caption.isEmpty())
        EXPECT_TRUE(texts.contains(caption));
      // qobject_cast yields null for any other control type, so the bound checks apply only to
      // whole-number fields and the item checks only to combos.
      if (auto* field = qobject_cast<WholeNumberEdit*>(control)) {
        EXPECT_EQ(field->Minimum(), input.minimum);
        EXPECT_EQ(field->Maximum(), input.maximum);
      }
      if (auto* combo = qobject_cast<QComboBox*>(control)) {
        EXPECT_TRUE(combo->isEditable());
        QStringList items;
        for (std::string_view item : input.items) items << FromView(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        EXPECT_EQ(shown, items);
      }
    }
  }
}

// The click goes to the list's viewport at the centre of the item's visual rectangle, since that
// rectangle is in viewport coordinates.
TEST_F(SnippetforgeWindow, ClicksAndArrowKeysInTheListSwitchPanels) {
  auto click = [&](int entry) {
    QListWidgetItem* item = List()->item(entry - 1);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualItemRect(item).center());
  };
  click(8);
  EXPECT_EQ(VisiblePanels(), std::vector<int>{8});
  // Clicking the entry that is already selected leaves its panel shown.
  click(8);
  EXPECT_EQ(VisiblePanels(), std::vector<int>{8});
  click(15);
  EXPECT_EQ(VisiblePanels(), std::vector<int>{15});

  // Keys move on from the clicked row: from 4, Down gives 5, Up twice gives 3, and End jumps to
  // the last entry, 15.
  click(4);
  QTest::keyClick(List(), Qt::Key_Down);
  EXPECT_EQ(VisiblePanels(), std::vector<int>{5});
  QTest::keyClick(List(), Qt::Key_Up);
  QTest::keyClick(List(), Qt::Key_Up);
  EXPECT_EQ(VisiblePanels(), std::vector<int>{3});
  QTest::keyClick(List(), Qt::Key_End);
  EXPECT_EQ(VisiblePanels(), std::vector<int>{15});
}

TEST_F(SnippetforgeWindow, GenerateCodeShowsTheSnippetAndASecondOneReplacesIt) {
  GenerateCode(1);
  EXPECT_TRUE(form4->isVisible());
  const QString first = Source()->toPlainText();
  EXPECT_EQ(first, Shown(Expected(1)));
  EXPECT_TRUE(
      first.contains("<b><a href=\"http://www.google.com/\">Google Search Engine</a>\n"
                     "- One of the biggest and best out there</b>\n"));

  // Edit4 is an input of entry 3's panel, as the later check that the new address appears in the
  // snippet shows.
  Find<QLineEdit>("Edit4")->setText(QStringLiteral("http://site.example/next.html"));
  GenerateCode(3);
  EXPECT_TRUE(form4->isVisible());
  EXPECT_EQ(Source()->toPlainText(), Shown(Expected(3)));
  EXPECT_TRUE(Source()->toPlainText().contains("http://site.example/next.html"));
  EXPECT_FALSE(Source()->toPlainText().contains("Google Search Engine"));
  // FileText holds the CRLF form given by Expected, while the editor shows plain line breaks,
  // which is why the editor is compared through Shown.
  EXPECT_EQ(form4->FileText(), Expected(3));
}

// The command and the window read the same inputs the same way.
TEST_F(SnippetforgeWindow, GenerateCodeShowsWhatTheCommandPrintsForTheSameInputs) {
  // The inputs hold quotes, an ampersand, angle brackets, spaces, an empty field and non-ASCII
  // letters, so the window and the command must escape and encode them alike. Find searches the
  // whole main window, so controls of different panels can be set by name without switching
  // panels.
  Find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("<i>one</i>\ntwo \"2\"\n\nfour"));
  Find<QLineEdit>("Edit1")->setText(QString());
  Find<QRadioButton>("RadioButton2")->click();
  Find<QLineEdit>("Edit16")->setText(QStringLiteral("Don't leave \"now\" & <come back>"));
  Find<QRadioButton>("RadioButton4")->click();
  Find<QLineEdit>("Edit17")->setText(QStringLiteral("http://site.example/a b?x='1'"));
  // Ctrl+A selects the current text, so the typed digits replace the default instead of being
  // appended to it.
  QTest::keyClick(Find<WholeNumberEdit>("SpinEdit3"), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Find<WholeNumberEdit>("SpinEdit3"), QStringLiteral("123456"));
  Find<QComboBox>("ComboBox3")->setEditText(QStringLiteral("Times \"New\" Roman"));
  Find<QCheckBox>("CheckBox2")->click();
  Find<QLineEdit>("Edit30")->setText(QStringLiteral("Grüße ✓"));
  // Each of these entries reads at least one of the inputs set above.
  for (const int entry : {1, 5, 8, 9, 10, 15}) {
    SCOPED_TRACE(entry);
    GenerateCode(entry);
    EXPECT_EQ(form4->FileText(), CommandOutput(entry, form->PanelValues(entry)));
  }
}

TEST_F(SnippetforgeWindow, PreviewWritesThePageBesideTheProgramAndEmptiesTheSourceWindow) {
  GenerateCode(2);
  ASSERT_TRUE(form4->isVisible());
  // Preview writes preview.html into the program folder, asks the fake opener to show it, and
  // empties the source window's text, but it leaves that window shown.
  Preview(3);
  EXPECT_EQ(Read(PreviewFile()).toStdString(), Expected(3));
  EXPECT_EQ(Source()->toPlainText(), "");
  EXPECT_TRUE(form4->isVisible());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(PreviewFile()));

  // A second preview overwrites the page, shorter than the first one.
  Find<QLineEdit>("Edit29")->setText(QStringLiteral("x"));
  Preview(14);
  EXPECT_EQ(Read(PreviewFile()).toStdString(), Expected(14));
  EXPECT_EQ(opened.size(), 2u);
  // Hidden files are listed too, so no temporary or backup file may be left beside the page.
  EXPECT_EQ(QDir(programFolder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"preview.html"});
  EXPECT_TRUE(reports.empty());
}

TEST_F(SnippetforgeWindow, PreviewWithoutABrowserSaysSoNamesThePageAndKeepsTheSnippet) {
  // A nonempty noBrowser makes the fake opener return this message. The window reports it
  // unchanged, so exactly one report equal to it is expected.
  noBrowser = QStringLiteral(
                  "No browser could be started to show the preview. Open this file in "
                  "a browser: %1")
                  .arg(PreviewFile());
  GenerateCode(2);
  Preview(3);
  EXPECT_EQ(reports, std::vector<QString>{noBrowser});
  EXPECT_EQ(Read(PreviewFile()).toStdString(), Expected(3));
  // The source window then holds the snippet that was previewed.
  EXPECT_EQ(Source()->toPlainText(), Shown(Expected(3)));
}

TEST_F(SnippetforgeWindow, PreviewIntoAFolderThatCannotHoldFilesReportsAndKeepsTheSnippet) {
  // Not a folder at all: even an administrator cannot write there.
  const QString notAFolder = programFolder.filePath(QStringLiteral("plain-file"));
  // A plain file is created and used as the program folder, so creating preview.html under it
  // fails with the system's "Not a directory" text.
  QFile file(notAFolder);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Open replaces both windows and clears the recorded reports before the preview is tried.
  Open(notAFolder);
  Preview(7);
  const QString path = notAFolder + QStringLiteral("/preview.html");
  EXPECT_EQ(reports, std::vector<QString>{
                         QStringLiteral("Cannot create file \"%1\". Not a directory").arg(path)});
  EXPECT_EQ(Source()->toPlainText(), Shown(Expected(7)));
  // Because writing the page failed, the browser is never asked to open it.
  EXPECT_TRUE(opened.empty());
}

TEST_F(SnippetforgeWindow, WholeNumberFieldsReadTheirTextByTheFieldsRules) {
  struct Case {
    const char* field;
    QString typed;  // after selecting the whole text; "\b" deletes it
    QString beforeLeaving;
    QString afterLeaving;
  };
  // The cases bear out these rules: SpinEdit3 is clamped into 1..99999 (0 gives 1, 100000 gives
  // 99999, -5 gives 1) and refuses letters, keeping its default 10. SpinEdit1 has no bounds but is
  // clamped to the largest int, 2147483647. SpinEdit2 stays within -3..7, and SpinEdit6's minimum
  // is 0.
  const Case cases[] = {
      {"SpinEdit3", "\b", "", "1"},
      {"SpinEdit3", "0", "0", "1"},
      {"SpinEdit3", "100000", "100000", "99999"},
      {"SpinEdit3", "abc", "10", "10"},  // letters refused
      {"SpinEdit3", "4x2", "42", "42"},
      {"SpinEdit3", "-5", "-5", "1"},
      {"SpinEdit1", "-12", "-12", "-12"},  // no bounds
      {"SpinEdit1", "99999999999", "99999999999", "2147483647"},
      {"SpinEdit2", "9", "9", "7"},
      {"SpinEdit2", "-9", "-9", "-3"},
      {"SpinEdit6", "1.5", "1.5", "0"},  // not a whole number: the minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " typed " + c.typed.toStdString());
    // Fresh windows for each case keep one case's text from leaking into the next.
    Open(programFolder.path());
    auto* field = Find<WholeNumberEdit>(c.field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (c.typed == "\b")
      QTest::keyClick(field, Qt::Key_Backspace);
    else
      QTest::keyClicks(field, c.typed);
    // While typing, the text is kept as it is; clamping happens only when the focus-out is sent.
    EXPECT_EQ(field->text(), c.beforeLeaving);
    LeaveField(field);
    EXPECT_EQ(field->text(), c.afterLeaving);
  }

  // An emptied field is read as its minimum before it is left, as the command reads it.
  Open(programFolder.path());
  auto* seconds = Find<WholeNumberEdit>("SpinEdit3");
  QTest::keyClick(seconds, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(seconds, Qt::Key_Backspace);
  // Entry 8's refresh reads the emptied seconds field as 1 without the field ever having been
  // left.
  GenerateCode(8);
  EXPECT_TRUE(Source()->toPlainText().contains("CONTENT=\"1\";>"))
      << Source()->toPlainText().toStdString();

  // Pasted letters are refused like typed ones; the arrows step by one.
  QApplication::clipboard()->setText(QStringLiteral("abc"));
  QTest::keyClick(seconds, Qt::Key_A, Qt::ControlModifier);
  // The field is already empty, so a refused paste leaves it empty.
  QTest::keyClick(seconds, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(seconds->text(), "");
  auto* countdown = Find<WholeNumberEdit>("SpinEdit1");
  // SpinEdit1 starts at 10, so one Up arrow gives 11.
  QTest::keyClick(countdown, Qt::Key_Up);
  EXPECT_EQ(countdown->text(), "11");
}

// Width and height land in a style sheet: their fields take a number with an optional CSS unit,
// refusing as they are typed what can no longer become one, as the whole-number fields refuse
// letters.
TEST_F(SnippetforgeWindow, WidthAndHeightFieldsTakeOnlyLengths) {
  struct Case {
    const char* field;
    QString typed;  // after selecting the whole text; "\b" deletes it
    QString beforeLeaving;
    QString afterLeaving;
  };
  // Traced cases: in "4x0" the x begins no unit and is dropped, giving "40". Nothing of
  // "</style><b>" is accepted, so the default 400 stays. The minus in "-5" is refused. "12." is
  // kept while typing but cut to "12" on leaving. In "5vm" the v may begin a unit, so it is kept,
  // but "vm" never becomes one, leaving "5".
  const Case cases[] = {
      {"Edit1", "250", "250", "250"},
      {"Edit1", "12.5em", "12.5em", "12.5em"},
      {"Edit2", "50%", "50%", "50%"},
      {"Edit2", "3VH", "3VH", "3VH"},
      {"Edit1", "\b", "", ""},
      {"Edit1", "4x0", "40", "40"},            // letters that begin no unit refused
      {"Edit1", "</style><b>", "400", "400"},  // nothing of it taken
      {"Edit2", "1;} b", "1", "1"},
      {"Edit2", "-5", "5", "5"},
      {"Edit1", "12.", "12.", "12"},  // not yet a length: cut back on leaving
      {"Edit1", "5vm", "5vm", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " typed " + c.typed.toStdString());
    // Fresh windows for each case restore the defaults, such as Edit1's 400.
    Open(programFolder.path());
    auto* field = Find<QLineEdit>(c.field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (c.typed == "\b")
      QTest::keyClick(field, Qt::Key_Backspace);
    else
      QTest::keyClicks(field, c.typed);
    EXPECT_EQ(field->text(), c.beforeLeaving);
    LeaveField(field);
    EXPECT_EQ(field->text(), c.afterLeaving);
  }

  // A pasted text that is no length is refused whole.
  Open(programFolder.path());
  auto* width = Find<QLineEdit>("Edit1");
  // The pasted text as a whole is no length, so it is dropped entirely and the field keeps 400.
  QApplication::clipboard()->setText(QStringLiteral("</style><img src=x onerror=alert(1)>"));
  QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(width, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(width->text(), "400");

  // A text that got in all the same is named, and neither the code nor a preview is made.
  GenerateCode(3);
  const QString before = Source()->toPlainText();
  // setText bypasses the typing rules, so an invalid height reaches the field. Generate Code and
  // Preview each refuse it with the same message, hence two equal reports, no preview file and no
  // browser call.
  Find<QLineEdit>("Edit2")->setText(QStringLiteral("1;} body {display:none"));
  GenerateCode(1);
  Preview(1);
  const QString refusal = QStringLiteral(
      "Height (Edit2) takes a number with an optional CSS unit, such as 400, 400px, 12.5em or "
      "50%.");
  EXPECT_EQ(reports, (std::vector<QString>{refusal, refusal}));
  EXPECT_EQ(Source()->toPlainText(), before);
  EXPECT_FALSE(QFile::exists(PreviewFile()));
  EXPECT_TRUE(opened.empty());
}

// A copy of a font file that names another maker (the OS/2 table's vendor), so that the same
// family comes from two foundries; empty when the file holds no such table.
QByteArray WithVendor(QByteArray font, const QByteArray& vendor) {
  // Reads a big-endian unsigned number of the given byte count, the byte order in which font files
  // store their numbers.
  const auto word = [&](qsizetype at, int bytes) {
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | quint8(font[at + i]);
    return value;
  };
  // The font header takes 12 bytes, so shorter data holds no table directory at all.
  if (font.size() < 12) return {};
  // The number of tables is the 16-bit value at offset 4 of the header.
  const quint32 tables = word(4, 2);
  // Table records follow the header at 16 bytes each. The loop also stops when the next record
  // would run past the data, so a truncated directory yields an empty result.
  for (quint32 t = 0; t < tables && 12 + 16 * (t + 1) <= quint32(font.size()); ++t) {
    const qsizetype record = 12 + 16 * qsizetype(t);
    if (font.mid(record, 4) != "OS/2") continue;
    // Bytes 8 to 11 of a record hold the table's offset from the start of the file, and the vendor
    // field lies 58 bytes into the OS/2 table.
    const qsizetype vendorAt = qsizetype(word(record + 8, 4)) + 58;
    if (vendorAt + 4 > font.size()) return {};
    // Both vendors passed in are four bytes ("URW " ends in a space), so the replacement keeps the
    // font's size.
    font.replace(vendorAt, 4, vendor);
    return font;
  }
  return {};
}

TEST_F(SnippetforgeWindow, ActivationRefillsTheFontListsWithEachFamilyOnceAndKeepsWhatTheyShow) {
  QFile dejaVu(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  // Without the system's DejaVu Sans file there is nothing to copy, so the test is skipped rather
  // than failed.
  if (!dejaVu.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no DejaVu Sans to copy";
  const QByteArray font = dejaVu.readAll();
  // The same family from two more makers: Qt lists it as "DejaVu Sans [Xmpl]" and so on.
  std::vector<int> added;
  // Two copies differing only in vendor give one family from three foundries, which Qt lists with
  // bracketed foundry names.
  for (const char* vendor : {"Xmpl", "URW "})
    added.push_back(QFontDatabase::addApplicationFontFromData(WithVendor(font, vendor)));
  for (const int id : added) ASSERT_GE(id, 0);
  const QStringList families = QFontDatabase::families();
  ASSERT_TRUE(families.contains(QStringLiteral("DejaVu Sans [Xmpl]")))
      << families.join(", ").toStdString();

  // A face that is not in any list checks that refilling keeps the text a combo shows even when no
  // item matches it.
  Find<QComboBox>("ComboBox5")->setEditText(QStringLiteral("No Such Face"));
  // A second activation must refill the lists without adding any family twice.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    for (const char* name : {"ComboBox1", "ComboBox3", "ComboBox4", "ComboBox5"}) {
      SCOPED_TRACE(name);
      auto* combo = Find<QComboBox>(name);
      ASSERT_GE(combo->count(), 1);
      EXPECT_EQ(combo->itemText(0), "Default");
      QStringList listed;
      // Item 0 is "Default". The families after it must be in case-insensitive order, checked on
      // each neighbouring pair.
      for (int i = 1; i < combo->count(); ++i) {
        listed << combo->itemText(i);
        if (i > 1) {
          EXPECT_LE(combo->itemText(i - 1).compare(combo->itemText(i), Qt::CaseInsensitive), 0);
        }
      }
      EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size())
          << "a family listed twice";
      // Every installed family by the name a page asks for, no maker's name added.
      for (const QString& family : families) {
        // Cutting at " [" drops Qt's foundry suffix, and a name without one is returned whole.
        const QString plain = family.section(QStringLiteral(" ["), 0, 0);
        EXPECT_TRUE(listed.contains(plain)) << plain.toStdString();
      }
      for (const QString& entry : listed)
        EXPECT_FALSE(entry.contains(QLatin1Char('['))) << entry.toStdString();
      // The other font lists still show their default, Arial.
      EXPECT_EQ(combo->currentText(), name == std::string("ComboBox5") ? "No Such Face" : "Arial");
    }
    // The colour list is not refilled: it keeps its 9 items and the shown blue.
    auto* colours = Find<QComboBox>("ComboBox2");
    EXPECT_EQ(colours->count(), 9);
    EXPECT_EQ(colours->currentText(), "blue");
  }

  // The family chosen goes into the page as the plain name.
  auto* font7 = Find<QComboBox>("ComboBox1");
  // findText gives -1 when the plain name is missing, which the following assertion catches.
  font7->setCurrentIndex(font7->findText(QStringLiteral("DejaVu Sans")));
  ASSERT_GE(font7->currentIndex(), 1);
  GenerateCode(7);
  EXPECT_TRUE(Source()->toPlainText().contains(QStringLiteral("face=\"DejaVu Sans\"")))
      << Source()->toPlainText().toStdString();
  // The added fonts are removed so that later tests see the usual family list.
  for (const int id : added) QFontDatabase::removeApplicationFont(id);
}

// In refresh mode the redirect address and its label start disabled.
TEST_F(SnippetforgeWindow, RedirectEnablesItsAddressAndRefreshIgnoresIt) {
  auto* label = Find<QLabel>("Label41");
  auto* address = Find<QLineEdit>("Edit17");
  EXPECT_FALSE(label->isEnabled());
  EXPECT_FALSE(address->isEnabled());
  address->setText(QStringLiteral("http://site.example/marker.html"));

  // RadioButton4 selects redirect and RadioButton3 selects refresh. The address text stays in its
  // field but is left out of refresh code.
  Find<QRadioButton>("RadioButton4")->click();
  EXPECT_TRUE(label->isEnabled());
  EXPECT_TRUE(address->isEnabled());
  GenerateCode(8);
  EXPECT_TRUE(Source()->toPlainText().contains("marker.html"));

  Find<QRadioButton>("RadioButton3")->click();
  EXPECT_FALSE(label->isEnabled());
  EXPECT_FALSE(address->isEnabled());
  GenerateCode(8);
  EXPECT_FALSE(Source()->toPlainText().contains("marker.html"));
}

TEST_F(SnippetforgeWindow, CopyTakesTheSelectionAndNothingWithoutOne) {
  GenerateCode(1);
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  // With no selection, Copy leaves the clipboard as it was.
  SourceButton(2)->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");

  SourceButton(1)->click();
  SourceButton(2)->click();
  // After Select All, Copy takes the editor's text, which has plain line breaks rather than CRLF.
  EXPECT_EQ(QApplication::clipboard()->text(), Shown(Expected(1)));
}

TEST_F(SnippetforgeWindow, SaveToFileWritesCrLfLinesAsUtf8) {
  Find<QLineEdit>("Edit30")->setText(QStringLiteral("Grüße ✓"));
  GenerateCode(15);
  const QString saved = programFolder.filePath(QStringLiteral("saved.html"));
  QFile old(saved);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // The old file is longer than the snippet, so the whole-file comparison proves the file was
  // truncated.
  old.write(QByteArray(20000, 'x'));  // longer than the snippet: replaced, not overwritten in part
  old.close();

  fileToSave = saved;
  SourceButton(3)->click();
  const QByteArray bytes = Read(saved);
  EXPECT_EQ(bytes.toStdString(), Expected(15));
  EXPECT_TRUE(
      bytes.contains("Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x9C\x93"));
  EXPECT_TRUE(bytes.contains("\r\n"));
  // Every line feed in the file is preceded by a carriage return.
  EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));

  // An empty fileToSave makes the fake dialog cancel, and a cancel is not reported.
  fileToSave.clear();  // cancelled
  SourceButton(3)->click();
  EXPECT_TRUE(reports.empty());

  // The folder does not exist, so one report carries the system's "No such file or directory"
  // text, and the editor keeps the snippet.
  fileToSave = programFolder.filePath(QStringLiteral("missing/saved.html"));
  SourceButton(3)->click();
  EXPECT_EQ(
      reports,
      std::vector<QString>{
          QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(fileToSave)});
  EXPECT_EQ(Source()->toPlainText(), Shown(Expected(15)));
}

TEST(SourceWindowPlace, BesideTheMainWindowOnTheSideWithRoom) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize size(500, 400);
  struct Case {
    const char* name;
    QRect owner;
    QPoint expected;
  };
  // Worked numbers with a 500x400 window on 1920x1080: in the first case the owner's right edge is
  // 683+554=1237 with 683 to spare, so x=1237. In the second, only 66 is free on the right but
  // 1300 on the left, so x=1300-500=800. In the third, the right has 320 and the left 100, so the
  // window goes right but is held on the screen at 1920-500=1420. In the fourth, the left's 400
  // beats the right's 20, so x=0. In the fifth, 900+400 exceeds 1080, so y=680.
  const Case cases[] = {
      {"room on the right", QRect(683, 340, 554, 380), QPoint(1237, 340)},
      {"room on the left only", QRect(1300, 100, 554, 380), QPoint(800, 100)},
      {"room on neither side: the roomier one, on the screen", QRect(100, 100, 1500, 380),
       QPoint(1420, 100)},
      {"room on neither side, more on the left", QRect(400, 100, 1500, 380), QPoint(0, 100)},
      {"the top kept on the screen", QRect(0, 900, 554, 380), QPoint(554, 680)},
      {"an owner partly off the screen", QRect(-200, -50, 554, 380), QPoint(354, 0)},
  };
  // In the off-screen case x is -200+554=354 and y -50 is raised to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BesidePosition(c.owner, size, screen), c.expected);
  }
  // A screen that is not at the origin.
  EXPECT_EQ(BesidePosition(QRect(2000, 10, 554, 380), size, QRect(1920, 0, 1280, 1024)),
            QPoint(2554, 10));
}

TEST_F(SnippetforgeWindow, TheSourceWindowOpensBesideTheMainWindowNotOverIt) {
  const QRect screen = form->screen()->availableGeometry();
  // At the screen's top left there is room on the right, so the source window lands to the right
  // of the main window.
  form->move(screen.topLeft());
  GenerateCode(1);
  ASSERT_TRUE(form4->isVisible());
  EXPECT_EQ(form4->frameGeometry().topLeft(),
            BesidePosition(form->frameGeometry(), form4->frameGeometry().size(), screen));
  EXPECT_GT(form4->x(), form->x());

  // Where the user puts it, it stays.
  form4->move(screen.topLeft() + QPoint(7, 9));
  SourceButton(4)->click();
  GenerateCode(2);
  EXPECT_EQ(form4->pos(), screen.topLeft() + QPoint(7, 9));
}

TEST_F(SnippetforgeWindow, SaveToFileStartsWhereTheLastDialogWasAnswered) {
  // The dialog of a source window as the program makes it, answered by hand.
  auto* source = new TForm4(form.get());
  source->SetLines({"<p>saved</p>"});
  QTemporaryDir before, chosen;
  // The remembered folder sets where the dialog starts; the test checks it afterwards through the
  // dialog's directory.
  common::RememberDialogChoice(before.path(), true);
  QString startedIn;
  const QString target = chosen.filePath(QStringLiteral("snippet.html"));
  // A zero-delay timer runs once the dialog's modal loop is running, which is why the dialog is
  // found as the active modal widget. The assertion inside the lambda returns only from the
  // lambda.
  QTimer::singleShot(0, form.get(), [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    startedIn = dialog->directory().absolutePath();
    dialog->selectFile(target);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  source->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
  EXPECT_EQ(startedIn, QDir(before.path()).absolutePath());
  // The single line is saved with a CRLF ending, and accepting the dialog makes the chosen folder
  // the one remembered.
  EXPECT_EQ(Read(target), "<p>saved</p>\r\n");
  EXPECT_EQ(common::DialogFolder(), chosen.path());
  EXPECT_TRUE(reports.empty());
}

TEST_F(SnippetforgeWindow, ClosingTheSourceWindowOnlyHidesIt) {
  GenerateCode(13);
  ASSERT_TRUE(form4->isVisible());
  // Button 4, Close, hides the source window and keeps its text.
  SourceButton(4)->click();
  EXPECT_FALSE(form4->isVisible());
  EXPECT_EQ(Source()->toPlainText(), Shown(Expected(13)));

  GenerateCode(14);
  EXPECT_TRUE(form4->isVisible());
  // A window close likewise only hides it: the main window keeps its Form4 pointer and stays
  // shown.
  form4->close();
  EXPECT_FALSE(form4->isVisible());
  EXPECT_TRUE(form->Form4);
  EXPECT_TRUE(form->isVisible());
}
