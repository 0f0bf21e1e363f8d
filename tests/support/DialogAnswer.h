#pragma once
// Answers a window's real file or folder dialog as a user would, for the tests of where dialogs
// start.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace dialogtest {

// A home folder of the test's own while it lives; the user's comes back after, also when the
// test ends early.
class TemporaryHome {
 public:
  TemporaryHome() : saved_(qgetenv("HOME")) { qputenv("HOME", dir_.path().toLocal8Bit()); }
  ~TemporaryHome() { qputenv("HOME", saved_); }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
};

// Answers an open file or folder dialog with answer (cancels when empty); returns the folder
// the dialog started in.
inline QString Answer(QFileDialog* dialog, const QString& answer) {
  const QString folder = dialog->directory().absolutePath();
  if (answer.isEmpty()) {
    dialog->reject();
  } else {
    // Typed as a user would: the dialog keeps loading its folder while it is open, and a
    // selection made through selectFile() can be undone by that.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer);
    static_cast<QDialog*>(dialog)->accept();
  }
  return folder;
}

// Runs open(), answers the file or folder dialog it brings up with answer (cancels when empty),
// and returns the folder the dialog started in.
inline QString StartFolderOf(const std::function<void()>& open, const QString& answer) {
  QString folder = QStringLiteral("<no dialog>");
  std::function<void()> respond = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, respond);
      return;
    }
    folder = Answer(dialog, answer);
  };
  QTimer::singleShot(10, respond);
  open();
  return folder;
}

inline QString StartFolderOf(QAbstractButton* button, const QString& answer) {
  return StartFolderOf([button] { button->click(); }, answer);
}

}  // namespace dialogtest
