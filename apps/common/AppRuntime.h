// The Qt side of the start-up runtime that every program of the suite links: the main
// routine, branding and banner on the main window, the link label, the banner installation,
// the waits that keep the window responsive, and the general error report.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Branding.h"

class QLabel;
class QTextCursor;
class QTextDocument;

namespace common {

// The application title: the caption of message boxes and, after branding, of the window.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Runs the start-up step, sets the application title, creates the windows (main window
// first, shown), and runs the event loop unless the start-up step asked the program to end.
int RunMain(int& argc, char** argv, const QString& title,
            const std::function<std::vector<QWidget*>()>& createWindows);

// What the branding fields are assigned to, in the order of assignment.
enum class BrandTarget { AppTitle, WindowCaption, TitleLabel, LinkCaption, LinkAddress };

// The orders of the windows that also show the title in a label of their own.
inline const std::vector<BrandTarget> kTitleLabelBeforeCaption = {
    BrandTarget::AppTitle, BrandTarget::TitleLabel, BrandTarget::WindowCaption,
    BrandTarget::LinkCaption, BrandTarget::LinkAddress};
inline const std::vector<BrandTarget> kTitleLabelAfterCaption = {
    BrandTarget::AppTitle, BrandTarget::WindowCaption, BrandTarget::TitleLabel,
    BrandTarget::LinkCaption, BrandTarget::LinkAddress};

struct BrandedWindow {
  QWidget* window = nullptr;
  QLabel* titleLabel = nullptr;
  QLabel* lblTextLink = nullptr;
  QString* linkAddress = nullptr;
  std::vector<BrandTarget> order = {BrandTarget::AppTitle, BrandTarget::WindowCaption,
                                    BrandTarget::LinkCaption, BrandTarget::LinkAddress};
};

// Applies the trailer's fields in the window's order, stopping at the first missing field.
void ApplyBranding(const BrandedWindow& target, const runtime::TrailerResult& trailer);
// The same with the trailer of the running program's own executable.
void ApplyBranding(const BrandedWindow& target);

// Shows the banner section of the running program in the image; a banner that cannot be
// decoded is reported and false returned, so that the caller's set-up still runs.
bool LoadBanner(QLabel* imgSBIMG);
// Decodes a JPEG file's bytes; a null image when they are not one.
QImage DecodeJpeg(const QByteArray& bytes);

// The address a link opens: http, https, ftp and mailto only (a bare "www.x.com" becomes
// http); an invalid URL for anything else.
QUrl LinkUrl(const QString& address);
// Opens a link address in the desktop's browser; only web and mail addresses are opened.
void OpenLink(const QString& address);
// Shows a preview page in the desktop's browser. When no browser can be started, the text a
// window reports instead: it says so and names the page, so that the user can open it; empty
// when the browser was started.
QString OpenPreview(const QUrl& page);
// Makes a label act like a link: the hand cursor, a click, Enter or Space calls onClick.
void MakeClickable(QLabel* label, std::function<void()> onClick);

// Stores a picture file as the program's banner and rewrites the executable through the
// restart protocol; a file that is not a JPEG picture is refused.
void InstallBanner(const QString& pictureFile);

// A main window of fixed size with only the system menu and minimise buttons; centred on the
// screen when asked.
void FixMainWindow(QWidget* window, bool centred);
// Places a window in the middle of the screen.
void CentreOnScreen(QWidget* window);
// Shows a secondary window in front of the others; centred the first time it is shown.
void ShowInFront(QWidget* window, bool& placed);

// Puts a text box's selection on the clipboard as plain text with LF line breaks; with nothing
// selected the clipboard is left as it is.
void CopySelection(const QTextCursor& cursor);

// The text of a multi-line box with every line break as LF, and nothing else changed (a
// no-break space stays one).
QString BoxText(const QTextDocument* document);

// Where a file or folder dialog starts: the user's home folder the first time, then the folder
// of the last file or folder chosen in any dialog of this program while it runs.
QString DialogFolder();
// Notes what a dialog gave (a file, or a folder when isFolder); an empty answer changes nothing.
// Returns path, so that it can wrap a dialog's answer.
QString RememberDialogChoice(const QString& path, bool isFolder = false);

// A path as the file system takes it, and back.
std::string FileName(const QString& path);
QString FromFileName(const std::string& path);

// Waits while keeping the event queue served.
void WaitProcessing(quint32 ms);
void Delay(qint32 ms);

// The general error report: a message box with the error's text.
void ReportError(const QString& text, QWidget* parent = nullptr);

// Where the general error report and the start-up step's warnings go. Unset, they are modal
// message boxes; a test harness that starts real programs installs a sink (before RunMain) so
// that nothing waits for a click that never comes.
enum class ReportKind { Warning, Error };
using ReportSink = std::function<void(ReportKind, const QString&)>;
void SetReportSink(ReportSink sink);
// Runs a handler's body; what it throws is shown by the general error report.
void Guarded(QWidget* parent, const std::function<void()>& body);

}  // namespace common
