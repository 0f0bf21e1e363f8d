// The live preview in the browser engine: it follows the shown panel once typing pauses, a
// value full of quotes makes no script error, and the page loads nothing from elsewhere.
#include "BrowserTestSetup.h"
#include "Wait.h"
#include "WholeNumberEdit.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEnginePage>

namespace {

constexpr int kWaitMs = 15000;

class LivePreview : public SnippetforgeWindow {
 protected:
  QCheckBox* Box() const { return Find<QCheckBox>("cbLivePreview"); }
  TLivePreview* Preview() const { return form->LivePreview(); }
  void ShowPanel(int entry) {
    List()->setCurrentRow(entry - 1);
    ASSERT_EQ(form->ShownEntry(), entry);
  }
  // Waits for the page after the one shown now.
  bool NextPage() {
    const int before = Preview()->PagesShown();
    return browser::ServeUntil([&] { return Preview()->PagesShown() > before; }, kWaitMs);
  }
  void Pause(int ms) {
    QElapsedTimer t;
    t.start();
    browser::ServeUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
  }
  QString Eval(const QString& script) {
    QVariant result;
    bool done = false;
    Preview()->Page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    browser::ServeUntil([&] { return done; }, kWaitMs);
    return result.toString();
  }
  QString BodyText() { return Eval("document.body ? document.body.innerText : ''"); }
};

TEST_F(LivePreview, StartsOnlyWhenAskedForAndFollowsTheCheckBox) {
  EXPECT_FALSE(Box()->isChecked());
  EXPECT_EQ(Preview(), nullptr);  // no browser engine for those who never ask
  EXPECT_EQ(Find<QTimer>("tmLivePreview")->interval(), 300);
  Box()->setChecked(true);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_TRUE(Preview()->isVisible());
  EXPECT_EQ(Preview()->windowTitle(), "Live Preview");
  Box()->setChecked(false);
  EXPECT_FALSE(Preview()->isVisible());
  Box()->setChecked(true);
  Preview()->close();  // closing the window clears the box
  EXPECT_FALSE(Box()->isChecked());
  EXPECT_FALSE(Preview()->isVisible());
}

TEST_F(LivePreview, AChangeInAPanelReachesThePageOnceTypingPauses) {
  ShowPanel(13);  // Link Message
  Box()->setChecked(true);
  ASSERT_TRUE(NextPage());
  EXPECT_TRUE(BodyText().contains("Click here to view my photos")) << BodyText().toStdString();

  // Five keystrokes in quick succession: one new page, 300 ms after the last.
  auto* linkText = Find<QLineEdit>("Edit27");
  const int before = Preview()->PagesShown();
  for (const char* text : {"S", "Se", "See", "See m", "See me"}) linkText->setText(text);
  EXPECT_EQ(Preview()->PagesShown(), before);
  ASSERT_TRUE(NextPage());
  Pause(600);
  EXPECT_EQ(Preview()->PagesShown(), before + 1);
  EXPECT_TRUE(BodyText().contains("See me")) << BodyText().toStdString();

  // Another panel is another page.
  ShowPanel(15);
  ASSERT_TRUE(NextPage());
  EXPECT_FALSE(BodyText().contains("See me"));
}

// Every text input of every snippet holding quotes, a backslash and a script end tag: each
// page runs without a script error.
TEST_F(LivePreview, ValuesFullOfQuotesMakeNoScriptError) {
  Box()->setChecked(true);
  const QString hostile = QStringLiteral("It's \"Bob's\" \\ </script> & <b>");
  for (const snippets::Entry& entry : snippets::Catalogue()) {
    SCOPED_TRACE(entry.number);
    ShowPanel(entry.number);
    auto* panel = Find<QWidget>(QStringLiteral("Panel%1").arg(entry.number));
    for (const snippets::PanelInput& input : entry.inputs) {
      QWidget* control = panel->findChild<QWidget*>(QString::fromUtf8(input.name.data(), qsizetype(input.name.size())));
      if (input.kind == snippets::InputKind::Text) static_cast<QLineEdit*>(control)->setText(hostile);
      if (input.kind == snippets::InputKind::MultiLineText)
        static_cast<QPlainTextEdit*>(control)->setPlainText(hostile);
    }
    ASSERT_TRUE(NextPage());
    Pause(300);  // scripts started by the page's load
    QStringList errors;
    for (const QString& problem : Preview()->Problems())
      if (problem.startsWith("Line ")) errors << problem;
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  }
}

TEST_F(LivePreview, NothingIsLoadedFromElsewhereAndScriptErrorsAreListed) {
  ShowPanel(1);  // Blur Text: its text is HTML
  Box()->setChecked(true);
  ASSERT_TRUE(NextPage());
  Find<QPlainTextEdit>("Memo1")->setPlainText(
      "<img id=\"far\" src=\"http://example.com/picture.png\">"
      "<script src=\"https://example.org/tracker.js\"></script>"
      "<script>window.open('http://example.net/'); alert('hello');</script>\n"
      "<script>missingFunction();</script>");
  ASSERT_TRUE(NextPage());
  Pause(500);
  const QStringList problems = Preview()->Problems();
  const QString all = problems.join('\n');
  EXPECT_TRUE(problems.contains("Blocked: http://example.com/picture.png")) << all.toStdString();
  EXPECT_TRUE(problems.contains("Blocked: https://example.org/tracker.js")) << all.toStdString();
  EXPECT_TRUE(problems.contains("Blocked: a new window")) << all.toStdString();
  EXPECT_TRUE(problems.contains("Alert: hello")) << all.toStdString();
  // The script error, with its line in the page; the engine's own icon request is no finding.
  EXPECT_TRUE(all.contains(QRegularExpression("Line \\d+: .*missingFunction"))) << all.toStdString();
  EXPECT_FALSE(all.contains("favicon")) << all.toStdString();
  EXPECT_EQ(Eval("String(document.getElementById('far').naturalWidth)"), "0");

  // A snippet that sends the visitor elsewhere stays on the page.
  ShowPanel(8);  // Refresh / Redirect
  Find<QRadioButton>("RadioButton4")->setChecked(true);
  Find<WholeNumberEdit>("SpinEdit3")->setValue(1);
  ASSERT_TRUE(NextPage());
  Pause(2000);
  EXPECT_EQ(Preview()->Page()->url(), TLivePreview::PageAddress());
  bool blocked = false;
  for (const QString& problem : Preview()->Problems())
    blocked = blocked || problem.startsWith("Blocked: going to ");
  EXPECT_TRUE(blocked) << Preview()->Problems().join('\n').toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareBrowserTests();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
