// The window that lists the suite's programs present beside the launcher and starts the one
// chosen.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;

struct LauncherProgram {
  const char* name;
  const char* description;
};

// The suite's programs in the order the launcher lists them.
extern const LauncherProgram kLauncherPrograms[8];

// The suite's icon of a program (or of the launcher), drawn from the launcher's resources.
QIcon SuiteIcon(const QString& name);

class LauncherWindow : public QWidget {
  Q_OBJECT

 public:
  // programsFolder holds one folder per program, <folder>/<name>/<name>; empty means the
  // folder above the launcher's own.
  explicit LauncherWindow(const QString& programsFolder = QString(), QWidget* parent = nullptr);

  // Starts the selected program in its own folder; false (and a message) when it cannot.
  bool StartSelected();

 private:
  QListWidget* list_;
  QPushButton* start_;
};
