/*
 * Builds the launcher window. For each entry of kLauncherPrograms it looks for an executable
 * <folder>/<name>/<name> and lists only the ones present, each with an icon rendered from the
 * bundled SVG and its full path stored in the item's user data. The Start button (the box's accept
 * role) and activating an item both lead to StartSelected, which starts the program detached in
 * its own folder. Close rejects and closes the window.
 */
#include "Launcher.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QVBoxLayout>

// Eight entries, matching the extern declaration. Each name serves as folder name, executable name
// and icon suffix.
const LauncherProgram kLauncherPrograms[8] = {
    {"serpmeta", "Lists the search-result addresses for a phrase and shows a page's meta tags"},
    {"pagedensity", "Counts the words of a web page by frequency and saves an HTML report"},
    {"sitecheck", "Audits a whole site: broken links, page problems, words and phrases"},
    {"batchswap", "Replaces a block of text in every matching file under a folder"},
    {"snippetforge", "Fills ready-made JavaScript snippets with your values"},
    {"mailgate", "Writes a PHP form that sends a download link by e-mail"},
    {"pagehue", "Composes an HTML body tag and writes it into HTML files"},
    {"textmeter", "Counts the characters, blanks and words of a text as you type"},
};

// Returns a null icon when the SVG is missing or invalid. Otherwise it holds one pixmap per size
// from 16 to 64 pixels, each drawn over a transparent fill, so QIcon can pick the nearest size.
QIcon SuiteIcon(const QString& name) {
  // The icons live in a static library, whose resources are not registered by themselves.
  [[maybe_unused]] static const bool registered = [] {
    Q_INIT_RESOURCE(launcher);
    return true;
  }();
  // Drawn here rather than through Qt's SVG icon plugin, which a system may lack.
  QSvgRenderer svg(QStringLiteral(":/icons/webmaster-%1.svg").arg(name));
  QIcon icon;
  if (!svg.isValid()) return icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    svg.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

LauncherWindow::LauncherWindow(const QString& programsFolder, QWidget* parent)
    : QWidget(parent), list_(new QListWidget), start_(nullptr) {
  QDir folder(programsFolder);
  if (programsFolder.isEmpty()) {
    // The programs sit in sibling folders: <folder>/<name>/<name>, in the build as installed.
    folder.setPath(QCoreApplication::applicationDirPath());
    folder.cdUp();
  }
  setWindowTitle(QStringLiteral("Webmaster tools"));
  setWindowIcon(SuiteIcon(QStringLiteral("launcher")));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Choose a program to start:")));
  list_->setObjectName(QStringLiteral("ProgramList"));
  list_->setIconSize(QSize(32, 32));
  layout->addWidget(list_);
  for (const LauncherProgram& p : kLauncherPrograms) {
    const QString name = QLatin1String(p.name);
    const QString path = folder.absoluteFilePath(QStringLiteral("%1/%1").arg(name));
    // Programs that are missing or not executable are skipped without a word, so the list may be
    // empty.
    if (!QFileInfo(path).isExecutable()) continue;
    auto* item = new QListWidgetItem(SuiteIcon(name), QStringLiteral("%1 \u2014 %2").arg(
                                                         name, QLatin1String(p.description)));
    item->setData(Qt::UserRole, path);
    list_->addItem(item);
  }
  auto* buttons = new QDialogButtonBox;
  start_ = buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::AcceptRole);
  start_->setObjectName(QStringLiteral("StartButton"));
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  close->setText(QStringLiteral("&Close"));
  close->setObjectName(QStringLiteral("CloseButton"));
  layout->addWidget(buttons);
  // With no programs, Start is disabled and nothing is selected; otherwise the first row is
  // current, so Start works at once.
  start_->setEnabled(list_->count() > 0);
  if (list_->count() > 0) list_->setCurrentRow(0);

  connect(buttons, &QDialogButtonBox::accepted, this, &LauncherWindow::StartSelected);
  connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
  connect(list_, &QListWidget::itemActivated, this, &LauncherWindow::StartSelected);
  resize(660, 376);
}

// Returns false without any message when no item is current. The detached process keeps running
// after the launcher exits, with the program's own folder as its working directory.
bool LauncherWindow::StartSelected() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return false;
  const QString path = item->data(Qt::UserRole).toString();
  QProcess process;
  process.setProgram(path);
  process.setWorkingDirectory(QFileInfo(path).absolutePath());
  if (process.startDetached()) return true;
  // Qt names the system call that failed before its reason ("execv: Permission denied",
  // "chdir: No such file or directory"); the reason alone ends the sentence.
  static const QRegularExpression systemCall(QStringLiteral("^\\w+: "));
  QString reason = process.errorString();
  // For example, "execv: Permission denied" becomes "Permission denied", giving "Cannot start
  // /x/y: Permission denied."
  reason.remove(systemCall);
  QMessageBox::critical(this, windowTitle(),
                        reason.isEmpty() ? QStringLiteral("Cannot start %1.").arg(path)
                                         : QStringLiteral("Cannot start %1: %2.").arg(path, reason));
  return false;
}
