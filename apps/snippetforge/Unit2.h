// The snippet generator's main window: the catalogue list, one input panel per snippet, and
// the Preview and Generate Code buttons that fill the snippet from the panel's inputs.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "LivePreview.h"
#include "Snippets.h"
#include "Unit4.h"

namespace Ui {
class TForm2;
}

class QTimer;

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // The browser the preview opens in; tests record what it was asked to open instead. Gives
  // the text to report when no browser could be started, empty when one was.
  struct Dialogs {
    std::function<QString(const QUrl& page)> openPreview;
  };

  // The preview page goes to programFolder; empty means the program's own folder.
  explicit TForm2(QWidget* parent = nullptr, const QString& programFolder = QString());
  ~TForm2() override;

  Dialogs dialogs;
  QString LinkAddress;
  // The source window, created by the main routine after this window.
  QPointer<TForm4> Form4;

  QString PreviewPath() const;
  // The live preview window while it exists (made the first time it is asked for).
  TLivePreview* LivePreview() const { return livePreview_; }
  // The catalogue number of the panel shown.
  int ShownEntry() const;
  // The inputs of entry k's panel as its controls hold them.
  snippets::Values PanelValues(int entry) const;

 public slots:
  void FormCreate();
  void FormActivate();
  void ListBox1Click();
  void RadioButton3Click();
  void RadioButton4Click();
  // Generate Code of entry k: the snippet into the source window, which comes to the front.
  void GenerateCode(int entry);
  void PreviewSnippet(int entry);
  void lblTextLinkClick();
  void cbLivePreviewClick(bool shown);
  // The shown panel's snippet into the live preview, when it is shown.
  void UpdateLivePreview();

 protected:
  bool event(QEvent* event) override;

 private:
  void FillFromCatalogue();
  // The snippet into the source window; nothing, after reporting it, when an input holds a
  // value the snippet refuses.
  std::optional<snippets::Lines> FillSourceWindow(int entry);

  // A change to a panel's inputs redraws the preview once typing pauses.
  void WatchInputs();
  void ScheduleLivePreview();

  std::unique_ptr<Ui::TForm2> ui;
  QString programFolder_;
  QPointer<TLivePreview> livePreview_;
  QTimer* tmLivePreview = nullptr;
};
