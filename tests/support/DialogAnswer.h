#pragma once
// Answers a window's real file or folder dialog as a user would, for the tests of where dialogs
// start.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace dialogtest {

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
    folder = dialog->directory().absolutePath();
    if (answer.isEmpty()) {
      dialog->reject();
    } else {
      // Typed as a user would: the dialog keeps loading its folder while it is open, and a
      // selection made through selectFile() can be undone by that.
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer);
      static_cast<QDialog*>(dialog)->accept();
    }
  };
  QTimer::singleShot(10, respond);
  open();
  return folder;
}

inline QString StartFolderOf(QAbstractButton* button, const QString& answer) {
  return StartFolderOf([button] { button->click(); }, answer);
}

}  // namespace dialogtest
