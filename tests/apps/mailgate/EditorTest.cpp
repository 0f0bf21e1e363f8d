// The message editor: shown and hidden with its text kept, message files saved as RTF and
// loaded back, plain-text files in either encoding, and file errors that leave the text alone.
#include "WindowFixture.h"

namespace {

// Non-Latin-1 letters, an emoji outside the 16-bit range, a tab, braces, backslashes and quotes,
// which RTF saving and loading must escape and decode without loss.
const QString kText = QStringLiteral(
    "Hello *name*,\n\nGrüße, Γειά σου, 日本語, 🙂 and a tab\there\n{braces} \\back\\slash \"q\" $x\n"
    "\n*yourname*");

}  // namespace

// SpeedButton 1 of the wizard opens the editor, and editor button 3 hides it again.
TEST_F(MailgateWindow, DoneHidesTheEditorAndSetupMessageShowsTheSameText) {
  SpeedButton(1)->click();
  EXPECT_TRUE(form2->isVisible());
  MessageBox()->setPlainText(kText);
  EditorButton(3)->click();
  EXPECT_FALSE(form2->isVisible());
  EXPECT_TRUE(form->isVisible());
  SpeedButton(1)->click();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_EQ(MessageBox()->toPlainText(), kText);
  // The generation takes the editor's text with CR LF line breaks.
  EXPECT_EQ(form->CurrentValues().message, QString(kText).replace("\n", "\r\n").toStdString());
}

// The save dialog answers messageToSave, and the file must match WriteRtf of the text byte for
// byte.
TEST_F(MailgateWindow, SaveEmailThenLoadEmailGivesBackTheSameText) {
  MessageBox()->setPlainText(kText);
  messageToSave = site.filePath("msg.txt");
  EditorButton(2)->click();
  ASSERT_TRUE(reports.empty()) << reports.front().toStdString();
  const QByteArray saved = Read(messageToSave);
  EXPECT_TRUE(saved.startsWith("{\\rtf"));
  EXPECT_EQ(saved.toStdString(), mailform::WriteRtf(QString(kText).toStdString()));

  MessageBox()->setPlainText("something else");
  messageToOpen = messageToSave;
  EditorButton(1)->click();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(MessageBox()->toPlainText(), kText);
}

TEST_F(MailgateWindow, LoadEmailReadsPlainTextFilesAndACancelKeepsTheText) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString shown;
  };
  const Case cases[] = {
      {"Windows-1252", "Gr\xFC\xDF" "e\r\n\x80 5\rend", QStringLiteral("Grüße\n€ 5\nend")},
      {"UTF-8 with LF", "Gr\xC3\xBC\xC3\x9F" "e\n\xE2\x82\xAC 5\n", QStringLiteral("Grüße\n€ 5\n")},
      {"RTF by its content, not its name",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 Hi \\'e9t\\'e9\\par *url*}",
       QStringLiteral("Hi été\n*url*")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messageToOpen = site.filePath("message.txt");
    Write(messageToOpen, c.bytes);
    EditorButton(1)->click();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(MessageBox()->toPlainText(), c.shown);
  }
  // An empty answer stands for a cancelled open dialog, so the last case's text must stay.
  messageToOpen.clear();
  EditorButton(1)->click();
  EXPECT_EQ(MessageBox()->toPlainText(), cases[2].shown);
}

// A missing file to open and a save into a folder that does not exist each give one report that
// starts with the path and ": ".
TEST_F(MailgateWindow, AMessageFileThatFailsIsReportedAndTheTextStays) {
  MessageBox()->setPlainText(kText);
  messageToOpen = site.filePath("absent.txt");
  EditorButton(1)->click();
  messageToSave = site.filePath("missing/msg.txt");
  EditorButton(2)->click();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].startsWith(messageToOpen + ": ")) << reports[0].toStdString();
  EXPECT_TRUE(reports[1].startsWith(messageToSave + ": ")) << reports[1].toStdString();
  EXPECT_EQ(MessageBox()->toPlainText(), kText);
  // Neither the failed save nor the failed open leaves a file or folder behind.
  EXPECT_TRUE(QDir(site.path()).isEmpty());
}
