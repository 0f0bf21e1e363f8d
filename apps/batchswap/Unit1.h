// The find-and-replace window: masks, a folder and two blocks of text; Replace rewrites every
// matching file that holds the first block and lists it with the number of replacements. The
// run works on a thread of its own so that the window stays usable and can stop it between
// files.
#pragma once

#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Journal.h"
#include "Preview.h"
#include "Swap.h"

namespace Ui {
class TForm1;
}

class QLabel;
class QProgressBar;
class QTimer;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The questions and boxes of the window. They default to the real dialogs; tests answer
  // them without a modal box.
  struct Dialogs {
    std::function<QString()> folder;                 // empty: cancelled
    std::function<void(const QString& text)> error;  // the plain "ERROR" box
    // A box with the application title as its caption: a refused pattern, the files a
    // preview's Replace left alone, what an undo did, a journal that cannot be written.
    std::function<void(QMessageBox::Icon icon, const QString& text)> message;
  };

  // The results list's columns: name, path, time, size, replacements.
  static constexpr int kColumns = 5;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  Dialogs dialogs;
  QString LinkAddress;
  // Row icons: 0 a folder, 1 a document.
  std::vector<QIcon> ImageList1;
  // Called on the run's thread each time the run asks whether to stop; lets a test hold a
  // run between two files.
  std::function<void()> betweenFiles;

  // A run is in progress.
  bool Busy() const { return bool(run_); }
  bool StopRequested() const;

  // The texts as the run takes them: the plain text of the boxes, line breaks as LF.
  std::string FindText() const;
  std::string ReplaceText() const;

 public slots:
  void FormCreate();
  void BitBtn1Click();
  void BitBtn2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void lblTextLinkClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct RunState;

  // The files a preview found, until an input changes or Replace writes them.
  struct ShownPreview {
    std::vector<swapcore::PreviewFile> files;
    std::map<std::string, swapcore::Row> rows;  // by path, for the results list
  };
  enum class RunKind { Write, Preview };

  bool CheckInput();
  swapcore::RunOptions Options() const;
  bool CheckPattern(const swapcore::RunOptions& options);
  std::unique_ptr<swapcore::JournalRecorder> OpenJournal(const swapcore::RunOptions& options);
  void StartRun(swapcore::RunOptions options, RunKind kind,
                std::unique_ptr<swapcore::JournalRecorder> journal = nullptr);
  void ShowPreview(std::vector<swapcore::PreviewFile> files,
                   std::map<std::string, swapcore::Row> rows);
  void ShowPreviewDiff(int row);
  void ApplyShownPreview();
  void InputChanged();
  void ShowProgress();
  void ShowTotals(bool stopped);
  void ShowListingFailure(const std::string& folder, int error);
  void RunFinished(bool report);
  void SetBusy(bool busy);
  void AddRow(const swapcore::Row& row);
  void AddSkippedRow(const std::string& path, const std::string& reason);
  void ResetColumnWidths();
  void FitColumns();
  void ShowError(const QString& text);

  std::unique_ptr<Ui::TForm1> ui;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Label8 = nullptr;
  QTimer* progressTimer_ = nullptr;
  std::shared_ptr<RunState> run_;
  std::optional<ShownPreview> preview_;
  // Counts the changes of the inputs, so that a preview whose inputs changed while it ran is
  // not shown.
  unsigned inputsVersion_ = 0;
  std::thread worker_;
  std::size_t files_ = 0, replacements_ = 0, skipped_ = 0;
  // The widest text of each column in this run's rows, without padding.
  std::array<int, kColumns> contentWidths_{};
};
