// Lists the suite's programs present in this build and starts the one chosen.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct Program {
  const char* name;
  const char* description;
};

constexpr Program kPrograms[] = {
    {"serpmeta", "Lists the search-result addresses for a phrase and shows a page's meta tags"},
    {"pagedensity", "Counts the words of a web page by frequency and saves an HTML report"},
    {"batchswap", "Replaces a block of text in every matching file under a folder"},
    {"snippetforge", "Fills ready-made JavaScript snippets with your values"},
    {"mailgate", "Writes a PHP form that sends a download link by e-mail"},
    {"pagehue", "Composes an HTML body tag and writes it into HTML files"},
    {"textmeter", "Counts the characters, blanks and words of a text as you type"},
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The programs sit in sibling folders: <build>/apps/<name>/<name>.
  QDir apps(QCoreApplication::applicationDirPath());
  apps.cdUp();

  QWidget window;
  window.setWindowTitle(QStringLiteral("Webmaster tools"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Choose a program to start:")));
  auto* list = new QListWidget;
  layout->addWidget(list);
  for (const Program& p : kPrograms) {
    QString path = apps.filePath(QStringLiteral("%1/%1").arg(QLatin1String(p.name)));
    if (!QFileInfo(path).isExecutable()) continue;
    auto* item = new QListWidgetItem(
        QStringLiteral("%1 \u2014 %2").arg(QLatin1String(p.name), QLatin1String(p.description)));
    item->setData(Qt::UserRole, path);
    list->addItem(item);
  }
  auto* buttons = new QDialogButtonBox;
  QPushButton* start = buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Close);
  layout->addWidget(buttons);
  start->setEnabled(list->count() > 0);
  if (list->count() > 0) list->setCurrentRow(0);

  auto launch = [&] {
    QListWidgetItem* item = list->currentItem();
    if (!item) return;
    QString path = item->data(Qt::UserRole).toString();
    if (!QProcess::startDetached(path, {}, QFileInfo(path).absolutePath()))
      QMessageBox::critical(&window, window.windowTitle(),
                            QStringLiteral("Cannot start %1.").arg(path));
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, launch);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QWidget::close);
  QObject::connect(list, &QListWidget::itemActivated, launch);
  window.resize(560, 300);
  window.show();
  return app.exec();
}
