/*
 * Implements the Qt side of the suite's start-up runtime. RunMain creates the application object,
 * wires the platform's wait and end hooks, runs the start-up step, builds the windows and runs the
 * event loop. Exceptions from handlers reach Report through SuiteApplication::notify or Guarded.
 * Report either forwards to an installed sink or opens a message box captioned with the shared
 * application title. Branding splits the trailer text on '|' and assigns the fields in the order
 * each window chooses. The banner is a scrambled JPEG kept in an executable section: LoadBanner
 * reads it and InstallBanner writes it in front of the branding trailer.
 */
#include "AppRuntime.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <limits>

#include "ExeMod.h"
#include "SplitFields.h"
#include "TextImport.h"

namespace common {

namespace {

// Function-local static, so the title exists whenever it is first asked for; it stays empty until
// SetApplicationTitle runs.
QString& TitleStorage() {
  static QString title;
  return title;
}

// Passing the explicit length keeps any embedded NUL bytes as characters instead of ending the
// string there.
QString FromBytes(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Outside text (the branding fields) is UTF-8 when it is valid UTF-8, else Windows-1252.
QString FromOutsideBytes(const std::string& s) {
  if (textstats::IsValidUtf8(s)) return FromBytes(s);
  QString out;
  out.reserve(qsizetype(s.size()));
  // One character per input byte, so reserving s.size() covers the whole result.
  for (char c : s) out += QChar(textstats::Windows1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

// An empty std::function until SetReportSink installs one; Report tests it for truth before
// calling it.
ReportSink& Sink() {
  static ReportSink sink;
  return sink;
}

// With a sink set, no message box opens and parent is ignored; otherwise a warning or critical box
// is shown, captioned with the current application title.
void Report(ReportKind kind, const QString& text, QWidget* parent) {
  if (Sink()) {
    Sink()(kind, text);
    return;
  }
  if (kind == ReportKind::Warning)
    QMessageBox::warning(parent, ApplicationTitle(), text);
  else
    QMessageBox::critical(parent, ApplicationTitle(), text);
}

// Handlers that throw past Qt's own code still reach the general error report.
class SuiteApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Wrapping the base notify catches any std::exception that a slot or event handler throws during
  // dispatch. The event then counts as unhandled by returning false; throws of other types are not
  // caught here.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ReportError(QString::fromUtf8(e.what()));
    }
    return false;
  }
};

// Owned by the label through its QObject parent, so it is deleted with the label. It turns a
// left-button release, or a Return, Enter or Space key press, into onClick_ and consumes that
// event.
class ClickFilter : public QObject {
 public:
  ClickFilter(QLabel* label, std::function<void()> onClick)
      : QObject(label), onClick_(std::move(onClick)) {}

 protected:
  // A press alone, a right click and every other event fall through to the label by returning
  // false.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      onClick_();
      return true;
    }
    // Key presses arrive only while the label has focus, which MakeClickable allows through Tab
    // focus.
    if (event->type() == QEvent::KeyPress) {
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        onClick_();
        return true;
      }
    }
    return false;
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

// Returns a copy, so a later SetApplicationTitle does not change strings already handed out.
QString ApplicationTitle() { return TitleStorage(); }
void SetApplicationTitle(const QString& title) { TitleStorage() = title; }

void ReportError(const QString& text, QWidget* parent) { Report(ReportKind::Error, text, parent); }

void SetReportSink(ReportSink sink) { Sink() = std::move(sink); }

// Only throws derived from std::exception are caught; their what() text is decoded as UTF-8 and
// reported against parent.
void Guarded(QWidget* parent, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()), parent);
  }
}

// The new flags replace all earlier ones, so no maximise button remains. The fixed size is taken
// from the current size, so the window must already have its designed size.
void FixMainWindow(QWidget* window, bool centred) {
  window->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
  window->setFixedSize(window->width(), window->height());
  if (centred) CentreOnScreen(window);
}

// Does nothing without a primary screen; otherwise centres the window's current size on the
// screen's available area.
void CentreOnScreen(QWidget* window) {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            screen->availableGeometry()));
}

// placed belongs to the caller and stays true after the first call, so a window the user has moved
// is not pulled back to the centre when it is shown again.
void ShowInFront(QWidget* window, bool& placed) {
  if (!placed) {
    CentreOnScreen(window);
    placed = true;
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void CopySelection(const QTextCursor& cursor) {
  if (!cursor.hasSelection()) return;
  QString text = cursor.selectedText();
  // selectedText marks line breaks with the Unicode paragraph and line separators; both become LF
  // so the clipboard holds ordinary plain-text lines.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  QGuiApplication::clipboard()->setText(text);
}

QString BoxText(const QTextDocument* document) {
  // Raw text keeps characters such as the no-break space as they are; only the two separator
  // characters are rewritten below.
  QString text = document->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

namespace {
// The process-wide memory of the last chosen folder; it stays empty until RememberDialogChoice
// sees a non-empty answer.
QString& LastDialogFolder() {
  static QString folder;
  return folder;
}
}  // namespace

QString DialogFolder() {
  const QString& last = LastDialogFolder();
  return last.isEmpty() ? QDir::homePath() : last;
}

QString RememberDialogChoice(const QString& path, bool isFolder) {
  // For a file, only its folder is kept: /home/u/site/form.php stores /home/u/site. A folder
  // answer is kept as given.
  if (!path.isEmpty()) LastDialogFolder() = isFolder ? path : QFileInfo(path).absolutePath();
  return path;
}

// Uses Qt's local file-name encoding, so paths kept as std::string reach the file system in its
// own form; FromFileName reverses it.
std::string FileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromFileName(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// Handles pending events once, then runs nested event loops, each ended by a single-shot timer.
// The while condition re-checks the clock, so a loop that ends before its timer fires is started
// again for the time left.
void WaitProcessing(quint32 ms) {
  QElapsedTimer clock;
  clock.start();
  QCoreApplication::processEvents();
  while (clock.elapsed() < qint64(ms)) {
    QEventLoop loop;
    // The remainder is capped at INT_MAX because singleShot takes an int. For example, ms = 500
    // with 120 already elapsed arms a 380 ms timer.
    qint64 left = qMin<qint64>(qint64(ms) - clock.elapsed(), std::numeric_limits<int>::max());
    QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void Delay(qint32 ms) {
  // Zero or a negative value only flushes pending events once; a positive value waits through
  // WaitProcessing.
  if (ms <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  WaitProcessing(quint32(ms));
}

int RunMain(int& argc, char** argv, const QString& title,
            const std::function<std::vector<QWidget*>()>& createWindows) {
  // The application object must exist before any widget, and the title is set before any report
  // uses it as a caption.
  SuiteApplication app(argc, argv);
  SetApplicationTitle(title);
  // Only a SystemPlatform gets the hooks. With any other platform the cast gives null, and the end
  // check after window creation is skipped.
  auto* system = dynamic_cast<runtime::SystemPlatform*>(&runtime::CurrentPlatform());
  if (system) {
    system->waitHook = [](std::uint32_t ms) { WaitProcessing(ms); };
    // A handler that hands over to another process (the banner installation) ends the running
    // loop as soon as it returns.
    system->endHook = [] { QCoreApplication::exit(0); };
  }
  try {
    // Each problem is reported as a warning and start-up goes on. A thrown exception stops with
    // exit code 1 before any window is created.
    for (const std::string& problem : runtime::StartupStep())
      Report(ReportKind::Warning, FromBytes(problem), nullptr);
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()));
    return 1;
  }
  std::vector<QWidget*> windows = createWindows();
  // An instance that has handed over to another process ends here: none of its timers or
  // handlers may run.
  if (system && system->EndRequested()) {
    // Windows are deleted last-created first, both here and after the event loop.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete *it;
    return 0;
  }
  // Only the first window is shown; any others stay hidden until something shows them.
  if (!windows.empty()) windows.front()->show();
  int rc = app.exec();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete *it;
  return rc;
}

// Field 0 feeds AppTitle, WindowCaption and TitleLabel alike, field 1 the link caption and field 2
// the link address. With text "Tool|Visit" and the default order, title and caption become Tool
// and the link caption Visit. LinkAddress then finds index 2 >= 2 and returns, so it and every
// later target keep their values.
void ApplyBranding(const BrandedWindow& target, const runtime::TrailerResult& trailer) {
  std::vector<std::string> fields;
  fields::SplitFields('|', trailer.text, fields);
  for (BrandTarget t : target.order) {
    std::size_t index = t == BrandTarget::LinkCaption ? 1 : t == BrandTarget::LinkAddress ? 2 : 0;
    if (index >= fields.size()) return;
    // Each field is decoded on its own, as UTF-8 when valid and byte by byte otherwise.
    QString value = FromOutsideBytes(fields[index]);
    switch (t) {
      case BrandTarget::AppTitle:
        SetApplicationTitle(value);
        break;
      case BrandTarget::WindowCaption:
        if (target.window) target.window->setWindowTitle(value);
        break;
      case BrandTarget::TitleLabel:
        if (target.titleLabel) {
          // Plain-text format keeps markup-like characters in the outside text from being rendered
          // as rich text.
          target.titleLabel->setTextFormat(Qt::PlainText);
          target.titleLabel->setText(value);
        }
        break;
      case BrandTarget::LinkCaption:
        if (target.lblTextLink) {
          target.lblTextLink->setTextFormat(Qt::PlainText);
          target.lblTextLink->setText(value);
        }
        break;
      case BrandTarget::LinkAddress:
        if (target.linkAddress) *target.linkAddress = value;
        break;
    }
  }
}

// Every exception type is swallowed here, so a missing or damaged trailer never stops the window's
// construction.
void ApplyBranding(const BrandedWindow& target) {
  try {
    ApplyBranding(target, runtime::ReadBrandingTrailer(runtime::CurrentPlatform().ExePath()));
  } catch (...) {
    // A trailer that cannot be read leaves the design-time texts, without a word.
  }
}

// The buffer only wraps a copy of the bytes for the reader. A failed read shows as a null QImage,
// which callers test with isNull().
QImage DecodeJpeg(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  return reader.read();
}

// An empty section means no banner, which counts as success and leaves the label as designed.
// Stored bytes go through ScrambleText again before decoding, the same call InstallBanner applies
// when storing them.
bool LoadBanner(QLabel* imgSBIMG) {
  try {
    std::string data = runtime::GetSection("JPG2");
    if (data.empty()) return true;
    data = runtime::ScrambleText(data);
    QImage picture = DecodeJpeg(QByteArray(data.data(), qsizetype(data.size())));
    if (picture.isNull()) {
      // The message names the executable's path. It is parented to the label's window, or has no
      // parent when imgSBIMG is null.
      ReportError(QStringLiteral("The banner picture stored in %1 is not a valid JPEG picture.")
                      .arg(FromBytes(runtime::CurrentPlatform().ExePath())),
                  imgSBIMG ? imgSBIMG->window() : nullptr);
      return false;
    }
    if (imgSBIMG) imgSBIMG->setPixmap(QPixmap::fromImage(picture));
    return true;
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()), imgSBIMG ? imgSBIMG->window() : nullptr);
    return false;
  }
}

QUrl LinkUrl(const QString& address) {
  QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return {};
  QUrl url = QUrl::fromUserInput(trimmed);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() ||
      !(scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto"))
    return {};
  return url;
}

QString OpenPreview(const QUrl& page) {
  if (QDesktopServices::openUrl(page)) return {};
  return QStringLiteral("No browser could be started to show the preview. Open this file in a "
                        "browser: %1")
      .arg(page.isLocalFile() ? page.toLocalFile() : page.toString());
}

void OpenLink(const QString& address) {
  // An address refused by LinkUrl is ignored without any message.
  QUrl url = LinkUrl(address);
  if (url.isValid()) QDesktopServices::openUrl(url);
}

void MakeClickable(QLabel* label, std::function<void()> onClick) {
  label->setCursor(Qt::PointingHandCursor);
  // Tab focus lets keyboard users reach the label, so the filter sees Enter and Space; the filter
  // is parented to the label and needs no separate deletion.
  label->setFocusPolicy(Qt::TabFocus);
  label->setTextFormat(Qt::PlainText);
  label->installEventFilter(new ClickFilter(label, std::move(onClick)));
}

void InstallBanner(const QString& pictureFile) {
  std::string data = runtime::ReadFileText(pictureFile.toStdString());
  // The file is checked as JPEG before the image is touched, so a bad file leaves the executable
  // unchanged. The path in the error is resolved against the program folder.
  if (DecodeJpeg(QByteArray(data.data(), qsizetype(data.size()))).isNull()) {
    QString shown = QDir(FromBytes(runtime::ProgramFolder())).absoluteFilePath(pictureFile);
    throw fileio::FileError(shown.toStdString() +
                             ": not a JPEG picture; the banner was left as it was");
  }
  // The image is loaded only on first use; later calls reuse the in-memory copy with its earlier
  // changes.
  if (runtime::ExeImage().empty()) runtime::LoadExeImage();
  // The banner goes in front of the branding trailer, so that the branding survives.
  std::string& image = runtime::ExeImage();
  // For example, a 1000-byte image ending in a 40-byte trailer sets bytes 960 to 999 aside and
  // cuts the image to 960 bytes. SetSection then writes the banner, and the 40 bytes are appended
  // again.
  std::size_t trailer = runtime::WrittenTrailerLength(image);
  std::string kept = image.substr(image.size() - trailer);
  image.resize(image.size() - trailer);
  runtime::SetSection("JPG2", runtime::ScrambleText(data));
  image += kept;
  runtime::CommitExeImage();
}

}  // namespace common
