// The live preview: the snippet of the shown panel in a page of its own, redrawn shortly after
// the last change to its inputs. The page may load nothing from elsewhere: every request to
// another address, every navigation away and every new window is refused and listed under the
// page, with the page's script errors and the alerts it would have shown.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace Ui {
class TLivePreview;
}

class TLivePreview : public QWidget {
  Q_OBJECT

 public:
  // The address the page is shown under; relative links resolve against it.
  static const QUrl& PageAddress();
  // The page around a snippet: the snippet itself when it is a whole document.
  static QString PageText(const QString& snippet);

  explicit TLivePreview(QWidget* parent = nullptr);
  ~TLivePreview() override;

  void ShowSnippet(const QString& snippet);
  // A snippet that cannot be made: the last page stays, the reason is listed.
  void ShowRefusal(const QString& reason);

  QStringList Problems() const;
  QWebEnginePage* Page() const;
  int PagesShown() const { return pagesShown_; }

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddProblem(const QString& text);

  std::unique_ptr<Ui::TLivePreview> ui;
  QWebEngineProfile* profile_ = nullptr;
  int pagesShown_ = 0;
};
