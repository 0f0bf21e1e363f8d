#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <string_view>

#include "AppRuntime.h"
#include "Density.h"
#include "FileIo.h"
#include "Readability.h"
#include "TextImport.h"
#include "ui_Unit1.h"

namespace {

const QString kFileFilter = QStringLiteral("Text Files (*.txt)");
// Above this size an import shows the wait cursor.
constexpr qint64 kLargeFile = 1024 * 1024;

std::u16string_view View(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())};
}

// The document's characters, a line break being one U+2029; toPlainText() would also turn
// a no-break space into a blank.
QString RawText(const QTextDocument* doc) { return doc->toRawText(); }

QString SizeText(qint64 bytes) {
  const qint64 mib = 1024 * 1024;
  return bytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bytes / mib)
                          : QStringLiteral("%1 bytes").arg(bytes);
}

[[noreturn]] void Fail(const QString& text) { throw fileio::FileError(text.toStdString()); }

// Shift+Enter would insert a line separator that files and counts do not know as a line
// break; it makes an ordinary one instead.
class PlainLineBreaks : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        !(key->modifiers() & Qt::ShiftModifier))
      return false;
    QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier,
                    key->text());
    QCoreApplication::sendEvent(watched, &plain);
    return true;
  }
};

class WaitCursor {
 public:
  explicit WaitCursor(bool on) : on_(on) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::TForm1),
      // The frequent words leave out the same common words as the keyword-density tool.
      counter_(textstats::CommonWords(density::DesignCommonWords())) {
  Q_INIT_RESOURCE(textmeter);
  ui->setupUi(this);

  // The design font is rarely installed outside Windows, and the usual stand-in for it is a
  // calligraphic face that is hard to read at this size; a narrow face keeps large numbers
  // inside the picture.
  for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->lblSentences,
                        ui->lblParagraphs, ui->lblReadingTime, ui->lblSpeakingTime,
                        ui->lblReadingEase, ui->lblGrade}) {
    QFont font = label->font();
    font.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"),
                      QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    label->setFont(font);
  }
  ui->Memo1->raise();
  ui->Memo1->installEventFilter(new PlainLineBreaks(ui->Memo1));

  adjustSize();
  setFixedSize(sizeHint());
  common::CentreOnScreen(this);

  common::ApplyBranding({this, nullptr, ui->lblTextLink, &LinkAddress});
  // Message boxes carry the caption the window shows, branded or not.
  common::SetApplicationTitle(windowTitle());
  common::LoadBanner(ui->imgSBIMG);

  connect(ui->Memo1->document(), &QTextDocument::contentsChange, this,
          &TForm1::Memo1ContentsChange);
  connect(ui->Memo1, &QPlainTextEdit::textChanged, this, &TForm1::Memo1Change);
  connect(ui->Importtxtfile1, &QAction::triggered, this, &TForm1::Importtxtfile1Click);
  connect(ui->ExportTxtFile1, &QAction::triggered, this, &TForm1::ExportTxtFile1Click);
  connect(ui->CopytoClipboard1, &QAction::triggered, this, &TForm1::CopytoClipboard1Click);
  connect(ui->Clear1, &QAction::triggered, this, &TForm1::Clear1Click);
  connect(ui->Quit1, &QAction::triggered, this, &TForm1::Quit1Click);
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });
}

TForm1::~TForm1() = default;

void TForm1::Recount() { counter_.Reset(View(RawText(ui->Memo1->document()))); }

// Keeps the counts current from the changed range alone, so that a keystroke costs the same
// in a large text as in a small one.
void TForm1::Memo1ContentsChange(int position, int removed, int added) {
  QElapsedTimer clock;
  clock.start();
  QTextDocument* doc = ui->Memo1->document();
  // Neither size includes the document's final paragraph separator, which some changes
  // (setting or clearing the whole text) include in their counts.
  const qint64 newSize = doc->characterCount() - 1;
  const qint64 oldSize = qint64(counter_.Size());
  if (position < 0 || position > std::min(oldSize, newSize)) {
    Recount();
  } else {
    const qint64 cut = std::clamp<qint64>(removed, 0, oldSize - position);
    const qint64 put = std::clamp<qint64>(added, 0, newSize - position);
    if (oldSize - cut + put != newSize) {
      Recount();
    } else {
      QString inserted;
      if (put > 0) {
        QTextCursor range(doc);
        range.setPosition(position);
        range.setPosition(int(position + put), QTextCursor::KeepAnchor);
        inserted = range.selectedText();
      }
      counter_.Replace(std::size_t(position), std::size_t(cut), View(inserted));
    }
  }
  countingNanos_ += clock.nsecsElapsed();
}

void TForm1::Memo1Change() {
  QElapsedTimer clock;
  clock.start();
  const textstats::TextCounts& c = counter_.Counts();
  ui->Label2->setText(QStringLiteral("Number of space: ") + QString::number(c.spaces));
  ui->Label3->setText(QStringLiteral("Total Textmeter: ") + QString::number(c.total));
  ui->Label1->setText(QStringLiteral("Number of chars  ") + QString::number(c.chars));
  ui->Label4->setText(QStringLiteral("Number of words: ") + QString::number(c.words));

  QLabel* const figures[] = {ui->lblSentences,    ui->lblParagraphs,  ui->lblReadingTime,
                             ui->lblSpeakingTime, ui->lblReadingEase, ui->lblGrade,
                             ui->lblTopWords};
  const auto lines = textstats::FigureLines(counter_.Figures(), c.words);
  for (std::size_t i = 0; i < lines.size(); ++i)
    figures[i]->setText(QString::fromStdString(lines[i].first + ": " + lines[i].second));
  countingNanos_ += clock.nsecsElapsed();
}

void TForm1::ImportFile(const QString& path) {
  const QString prefix = QStringLiteral("Cannot import \"%1\": ").arg(path);
  const QString tooLarge = prefix + QStringLiteral("the file is larger than the %1 the text box takes.")
                                        .arg(SizeText(importLimit_));
  QFileInfo info(path);
  if (info.isDir()) Fail(prefix + QStringLiteral("it is a folder."));
  if (info.exists() && !info.isFile()) Fail(prefix + QStringLiteral("it is not a regular file."));
  if (info.size() > importLimit_) Fail(tooLarge);

  WaitCursor wait(info.size() > kLargeFile);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(prefix + file.errorString() + QLatin1Char('.'));
  // One byte past the limit tells a file that grew since it was looked at.
  QByteArray bytes = file.read(importLimit_ + 1);
  if (file.error() != QFileDevice::NoError) Fail(prefix + file.errorString() + QLatin1Char('.'));
  if (bytes.size() > importLimit_) Fail(tooLarge);
  const std::string_view data(bytes.constData(), std::size_t(bytes.size()));
  if (auto nul = textstats::FirstNul(data))
    Fail(prefix + QStringLiteral("it holds a NUL byte at offset %1, so it is not a text file.")
                      .arg(qulonglong(*nul)));

  const std::u16string text = textstats::CrLfToLineBreaks(textstats::DecodeForImport(data));
  QTextDocument* doc = ui->Memo1->document();
  if (View(RawText(doc)) == text) return;
  // One edit block: one change, one recount, and the import can be undone.
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(QString::fromStdU16String(text));
  cursor.endEditBlock();
  ui->Memo1->moveCursor(QTextCursor::Start);
}

void TForm1::ExportFile(const QString& path) const {
  const QString prefix = QStringLiteral("Cannot export the text to \"%1\": ").arg(path);
  const QByteArray bytes =
      QString::fromStdU16String(textstats::LineBreaksToCrLf(View(RawText(ui->Memo1->document()))))
          .toUtf8();
  // Written beside the target and renamed over it: a failure leaves no partial file, and an
  // existing file stays as it was.
  try {
    fileio::WriteAtomically(common::FileName(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
  } catch (const fileio::FileError& e) {
    Fail(prefix + QString::fromStdString(e.Reason()) + QLatin1Char('.'));
  }
}

void TForm1::Importtxtfile1Click() {
  const QString path =
      common::RememberDialogChoice(QFileDialog::getOpenFileName(
          this, QStringLiteral("Import Txt File"), common::DialogFolder(), kFileFilter));
  if (path.isEmpty()) return;
  common::Guarded(this, [&] { ImportFile(path); });
}

void TForm1::ExportTxtFile1Click() {
  const QString path =
      common::RememberDialogChoice(QFileDialog::getSaveFileName(
          this, QStringLiteral("Export Txt File"), common::DialogFolder(), kFileFilter));
  if (path.isEmpty()) return;
  common::Guarded(this, [&] { ExportFile(path); });
}

void TForm1::CopytoClipboard1Click() {
  ui->Memo1->selectAll();
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(
      textstats::LineBreaksToCrLf(View(RawText(ui->Memo1->document())))));
  ui->Memo1->moveCursor(QTextCursor::Start);
}

void TForm1::Clear1Click() {
  QTextDocument* doc = ui->Memo1->document();
  if (doc->isEmpty()) {
    // Nothing to remove, so no change fires; the labels still show the counts.
    Memo1Change();
    return;
  }
  // Through a cursor rather than clear(), so that Undo brings the text back.
  QTextCursor cursor(doc);
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
}

void TForm1::Quit1Click() { close(); }

void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }
