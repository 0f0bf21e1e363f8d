/*
 * Runs the source window, which holds the generated snippet in a highlighted box and offers
 * buttons to select it all, copy it, save it and hide the window. SetLines fills it with the box's
 * line breaks, and FileText gives the text back with CR LF for the preview file and saved files.
 * It also holds two helpers that the main window uses too: the text of the error box for a file
 * that cannot be written, and where to place a window beside its owner.
 */
#include "Unit4.h"

#include <QFileDialog>
#include <QScreen>
#include <algorithm>

#include "AppRuntime.h"
#include "SourceHighlighter.h"
#include "ui_Unit4.h"

namespace {

// Also compared in the filter handler to choose the default suffix.
const QString kHtmlFilter = QStringLiteral("Html (*.html)");
const QString kTextFilter = QStringLiteral("Text (*.txt)");

}  // namespace

QString CannotCreateFile(const QString& path, const fileio::FileError& error) {
  // The error names the file first; the box names it in its own way.
  QString reason = QString::fromUtf8(error.what());
  const QString prefix = path + QStringLiteral(": ");
  // For path "C:/a.html" and reason "C:/a.html: Access denied", the box reads Cannot create file
  // "C:/a.html". Access denied.
  if (reason.startsWith(prefix)) reason.remove(0, prefix.size());
  return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

TForm4::TForm4(QWidget* parent) : QWidget(parent), ui(new Ui::TForm4) {
  ui->setupUi(this);
  // Built with the document as its parent, so the document owns it and no pointer is kept.
  new SourceHighlighter(ui->Memo1->document());
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Fixed at the size the form was designed with.
  setFixedSize(width(), height());

  dialogs.saveFile = [this] {
    QFileDialog dialog(this, QStringLiteral("Save to File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kHtmlFilter, kTextFilter});
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.setDirectory(common::DialogFolder());
    // Choosing the text filter makes a name typed without an extension end in .txt; any other
    // filter gives .html.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      dialog.setDefaultSuffix(filter == kTextFilter ? QStringLiteral("txt")
                                                    : QStringLiteral("html"));
    });
    // The first chosen file is passed on to common::RememberDialogChoice, and its result is
    // returned. Cancelling gives an empty string.
    return dialog.exec() == QDialog::Accepted
               ? common::RememberDialogChoice(dialog.selectedFiles().value(0))
               : QString();
  };

  connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
}

TForm4::~TForm4() = default;

void TForm4::SetLines(const snippets::Lines& lines) {
  // Shown with the box's own line breaks; FileText puts CR LF back.
  QString text = QString::fromStdString(snippets::JoinLines(lines));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ui->Memo1->setPlainText(text);
}

void TForm4::Clear() { ui->Memo1->clear(); }

std::string TForm4::FileText() const {
  QString text = common::BoxText(ui->Memo1->document());
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text.toStdString();
}

QPoint BesidePosition(const QRect& owner, const QSize& size, const QRect& screen) {
  // QRect::right() is left + width − 1, so the window starts at right() + 1, just clear of the
  // owner. With the screen's right at 1919, the owner spanning 1000 to 1599 and a width of 400:
  // rightRoom is 320 and leftRoom is 1000, so it goes left at x = 600.
  const int rightRoom = screen.right() - owner.right();
  const int leftRoom = owner.left() - screen.left();
  const bool right = rightRoom >= size.width() || (leftRoom < size.width() && rightRoom > leftRoom);
  int x = right ? owner.right() + 1 : owner.left() - size.width();
  // The std::max keeps the upper bound at or above the lower one when the window is wider than the
  // screen; it is then placed at the screen's left edge.
  x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int y = std::clamp(owner.top(), screen.top(),
                           std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return {x, y};
}

void TForm4::ShowInFront() {
  // placed_ is set only when there is an owner, so a window without one is tried again on each
  // call.
  if (!placed_) {
    // Beside the main window, so that neither hides the other.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
      const QRect ownerFrame = owner->frameGeometry();
      // Before it is first shown a window knows no frame of its own; the owner's stands in.
      const QSize frame = size() + ownerFrame.size() - owner->size();
      move(BesidePosition(ownerFrame, frame, owner->screen()->availableGeometry()));
      placed_ = true;
    }
  }
  common::ShowInFront(this, placed_);
}

void TForm4::Button1Click() {
  ui->Memo1->setFocus();
  ui->Memo1->selectAll();
}

void TForm4::Button2Click() {
  common::CopySelection(ui->Memo1->textCursor());
}

void TForm4::Button3Click() {
  // An empty answer means the dialog was cancelled, and nothing is written.
  const QString chosen = dialogs.saveFile();
  if (chosen.isEmpty()) return;
  const std::string path = common::FileName(chosen);
  try {
    fileio::WriteAtomically(path, FileText(), false);
  } catch (const fileio::FileError& e) {
    common::ReportError(CannotCreateFile(chosen, e), this);
  }
}

// Only hides the window; the text stays for the next time it is shown.
void TForm4::Button4Click() { hide(); }
