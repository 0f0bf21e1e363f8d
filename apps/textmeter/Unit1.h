// The character counter's window: a text box whose characters, blanks, total and words, and
// below them its reading figures and most frequent words, are shown after every change, with
// import, export, copy and clear.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "IncrementalFigures.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Files larger than this are refused on import: the text box would hold them in twice
  // their size, and laying them out would stall the window.
  static constexpr qint64 kImportLimit = qint64(64) * 1024 * 1024;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The file halves of the import and export commands. A failure throws fileio::FileError
  // whose text names the file and the reason; the text in the window is then unchanged.
  void ImportFile(const QString& path);
  void ExportFile(const QString& path) const;
  void SetImportLimit(qint64 bytes) { importLimit_ = bytes; }

  const textstats::TextCounts& Counts() const { return counter_.Counts(); }
  textstats::ReadingFigures Figures() const { return counter_.Figures(); }
  // Time spent keeping the counts, figures and labels current since the last reset, for the
  // keystroke benchmark.
  qint64 CountingNanoseconds() const { return countingNanos_; }
  void ResetCountingTime() { countingNanos_ = 0; }

  QString LinkAddress;

 public slots:
  void Memo1Change();
  void Importtxtfile1Click();
  void ExportTxtFile1Click();
  void CopytoClipboard1Click();
  void Clear1Click();
  void Quit1Click();
  void lblTextLinkClick();

 private:
  void Memo1ContentsChange(int position, int removed, int added);
  void Recount();

  std::unique_ptr<Ui::TForm1> ui;
  textstats::IncrementalFigures counter_;
  qint64 importLimit_ = kImportLimit;
  qint64 countingNanos_ = 0;
};
