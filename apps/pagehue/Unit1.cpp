/*
 * The body tag composer's main window. Five colour rows feed stored colour texts, which Create Tag
 * joins with the margin dialog's six texts into a tag shown in the tag box. Every colour change
 * goes through PutColour: it updates the swatch, the stored text and the edit box, then recomputes
 * the four contrast rows, so the contrast display follows the last stored colour. Preview writes
 * the tag box's text into a page beside the program, and Insert writes it into one file or into
 * each file of the hidden folder list. Questions and boxes go through the dialogs member, and the
 * preview page is removed when the window closes.
 */
#include "Unit1.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTabBar>
#include <QTextDocument>
#include <algorithm>

#include "AppRuntime.h"
#include "BodyTag.h"
#include "ExeMod.h"
#include "ui_Unit1.h"

namespace {

// Each page's tab is this wide; the captions were sized for a narrower font than the desktop's.
constexpr int kTabWidth = 129;
// Room kept inside a tab beside its caption: captions must fit in 129 - 14 = 115 pixels.
constexpr int kTabPadding = 14;

// Steps the tab bar's font down by half a point until the widest caption fits in 115 pixels, or
// until the size is no longer above 6 points. For example, a caption 130 pixels wide at 9 points
// leads to tries at 8.5, 8 and so on. It runs once, from the constructor.
void FitTabCaptions(QTabBar* bar) {
  QFont font = bar->font();
  // The metrics are rebuilt on each call, because each pass of the loop below changes the font.
  auto widest = [&] {
    const QFontMetrics metrics(font);
    int width = 0;
    for (int i = 0; i < bar->count(); ++i)
      width = std::max(width, metrics.horizontalAdvance(bar->tabText(i)));
    return width;
  };
  // The 6-point floor ends the loop even when a caption still does not fit, so a very long caption
  // is left wider than its tab.
  while (widest() > kTabWidth - kTabPadding && font.pointSizeF() > 6) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  bar->setFont(font);
}

// Colours are composed as the tag writes them: red in the low byte, blue in the high.
std::uint32_t ToBgr(const QColor& c) {
  // Red goes in bits 0-7, green in bits 8-15 and blue in bits 16-23. For example, red 0x12, green
  // 0x34 and blue 0x56 give 0x563412.
  return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

// These convert between Qt colours and bodytag::Rgb channel by channel; alpha is dropped, and each
// 0-255 channel fits its uint8 unchanged.
QColor ToQColor(bodytag::Rgb c) { return QColor(c.red, c.green, c.blue); }
bodytag::Rgb ToRgb(const QColor& c) {
  return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
}
// The colour as bodytag writes it in hex, for the tool tips.
QString HexText(bodytag::Rgb c) { return QString::fromStdString(bodytag::RgbToHex(c)); }

// Marks read in both colour and sign, for those who cannot tell the colours apart.
void ShowMark(QLabel* label, const QString& level, bool passes) {
  // Appends a check mark or a cross to the level, for example "AA ✓", so the mark reads without
  // its colour.
  label->setText(level + (passes ? QStringLiteral(" \u2713") : QStringLiteral(" \u2717")));
  // The colour is set through a style sheet: dark green for a pass, dark red for a failure.
  label->setStyleSheet(passes ? QStringLiteral("color: #006400;") : QStringLiteral("color: #B00000;"));
}

// What one Insert did, gathered as it goes so that a run ended by an error can still say it.
struct InsertTally {
  // Describe picks the single-file wording whenever this is non-empty.
  QString single;            // the chosen file, in single-file mode
  std::size_t written = 0;   // files that received the tag
  std::size_t without = 0;   // files without the placeholder, left as they were
  QStringList skipped;       // "NAME: REASON" of links left alone
};

// Only exactly one gets the singular, so 0 gives "0 files".
QString Files(std::size_t n) {
  return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}

// In single-file mode, only whether anything was written counts. In folder mode, the written count
// always comes first, followed by the files without the placeholder and the skipped links when
// there are any.
QString Describe(const InsertTally& tally) {
  const QString placeholder = QString::fromLatin1(bodytag::kPlaceholder);
  if (!tally.single.isEmpty()) {
    return tally.written ? QStringLiteral("The tag was inserted into %1.").arg(tally.single)
                         : QStringLiteral("%1 holds no %2 and was left unchanged.")
                               .arg(tally.single, placeholder);
  }
  // This line is present even for a count of zero, e.g. "The tag was inserted into 0 files."
  QStringList lines{QStringLiteral("The tag was inserted into %1.").arg(Files(tally.written))};
  // For example, without = 2 gives "2 files hold no " followed by the placeholder text and a full
  // stop.
  if (tally.without)
    lines += QStringLiteral("%1 %2 no %3.").arg(
        Files(tally.without), tally.without == 1 ? QStringLiteral("holds") : QStringLiteral("hold"),
        placeholder);
  // The leading newline plus the joining newline leave a blank line before the skipped block.
  if (!tally.skipped.isEmpty())
    lines += QStringLiteral("\nLeft unchanged:\n") + tally.skipped.join(QLatin1Char('\n'));
  return lines.join(QLatin1Char('\n'));
}


}  // namespace

// Resolves the program folder, builds the interface, starts every swatch white with no stored
// colour, installs the real dialogs, wires the buttons and ends with FormCreate.
TForm1::TForm1(QWidget* parent, const QString& programFolder)
    : QWidget(parent),
      ui(new Ui::TForm1),
      programFolder_(programFolder.isEmpty() ? common::FromFileName(runtime::ProgramFolder())
                                             : programFolder) {
  // The trailing slash lets PreviewPath append the file name directly.
  if (!programFolder_.endsWith(QLatin1Char('/'))) programFolder_ += QLatin1Char('/');
  ui->setupUi(this);
  common::FixMainWindow(this, true);
  // The folder list is never shown: it only holds the names that folder-mode Insert walks over.
  ui->ListBox1->hide();
  // The style sheet fixes each tab's width, and FitTabCaptions then shrinks the font until the
  // captions fit that width.
  ui->PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(kTabWidth));
  FitTabCaptions(ui->PageControl1->tabBar());

  shapes_ = {ui->Shape1, ui->Shape2, ui->Shape3, ui->Shape4, ui->Shape5};
  edits_ = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5};
  // Swatches start white while storedColours_ stay empty. Until a colour is picked, the tag gives
  // no colour, and TagColour falls back to what a browser shows.
  for (std::size_t row = 0; row < shapes_.size(); ++row) {
    swatches_[row] = Qt::white;
    QPalette palette = shapes_[row]->palette();
    palette.setColor(QPalette::Window, swatches_[row]);
    shapes_[row]->setPalette(palette);
  }

  // Contrast rows 0 to 3 are text, link, visited link and active link. Each proposal stays empty
  // until ShowContrast computes it.
  contrast_ = {{{ui->lblSampleText, ui->lblContrastText, ui->lblAAMarkText, ui->lblAAAMarkText,
                 ui->btnFixText, std::nullopt},
                {ui->lblSampleLink, ui->lblContrastLink, ui->lblAAMarkLink, ui->lblAAAMarkLink,
                 ui->btnFixLink, std::nullopt},
                {ui->lblSampleVLink, ui->lblContrastVLink, ui->lblAAMarkVLink,
                 ui->lblAAAMarkVLink, ui->btnFixVLink, std::nullopt},
                {ui->lblSampleALink, ui->lblContrastALink, ui->lblAAMarkALink,
                 ui->lblAAAMarkALink, ui->btnFixALink, std::nullopt}}};
  // Run here so the contrast rows show the browser defaults before any colour is picked.
  ShowContrast();

  // Cancelling the colour dialog yields nothing, which PickColour turns into the swatch's own
  // colour.
  dialogs.colour = [this](const QColor& initial) -> std::optional<QColor> {
    QColorDialog dialog(initial, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
  };
  // The open dialog starts in the common dialog folder, and its result goes through
  // RememberDialogChoice; a cancel yields an empty path.
  dialogs.openFile = [this] {
    QFileDialog dialog(this, QStringLiteral("Open"), common::DialogFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return common::RememberDialogChoice(
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
  };
  dialogs.information = [this](const QString& text) {
    QMessageBox::information(this, common::ApplicationTitle(), text);
  };
  // An empty result means a browser was started; anything else is reported by Preview.
  dialogs.openPreview = [](const QUrl& page) { return common::OpenPreview(page); };

  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
  connect(ui->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
  connect(ui->SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
  connect(ui->Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(ui->Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  // The link is a label, not a button, so it is made clickable separately.
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });
  connect(ui->btnFixText, &QPushButton::clicked, this, &TForm1::btnFixTextClick);
  connect(ui->btnFixLink, &QPushButton::clicked, this, &TForm1::btnFixLinkClick);
  connect(ui->btnFixVLink, &QPushButton::clicked, this, &TForm1::btnFixVLinkClick);
  connect(ui->btnFixALink, &QPushButton::clicked, this, &TForm1::btnFixALinkClick);

  // Runs last, so the branding and the banner apply to the finished interface.
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  // The branding step also fills LinkAddress, which the link label opens.
  common::ApplyBranding({this, nullptr, ui->lblTextLink, &LinkAddress});
  common::LoadBanner(ui->imgSBIMG);
  // The window always opens on the first tab, whatever the form file had selected.
  ui->PageControl1->setCurrentWidget(ui->TabSheet1);
}

QString TForm1::PreviewPath() const {
  // programFolder_ always ends in a slash, set by the constructor.
  return programFolder_ + QString::fromLatin1(bodytag::kPreviewFile);
}

// The tag box's text as BoxText reads it, converted to UTF-8 for Insert and Preview.
std::string TForm1::TagText() const { return common::BoxText(ui->Memo1->document()).toUtf8().toStdString(); }

void TForm1::PickColour(int row) {
  // The dialog opens on the swatch's current colour.
  const std::optional<QColor> chosen = dialogs.colour(swatches_[row]);
  // A cancelled dialog still stores a colour: the swatch's.
  PutColour(row, chosen ? *chosen : swatches_[row]);
}

// Every colour change, whether picked or fixed, ends here, so the swatch, the stored text, the
// edit box and the contrast rows never disagree.
void TForm1::PutColour(int row, const QColor& colour) {
  swatches_[row] = colour;
  QPalette palette = shapes_[row]->palette();
  palette.setColor(QPalette::Window, colour);
  shapes_[row]->setPalette(palette);
  // The stored text is ColorToHex of the BGR value, and Create Tag uses it as is. It is written
  // before ShowContrast so that TagColour sees the new value.
  storedColours_[row] = bodytag::ColorToHex(ToBgr(colour));
  edits_[row]->setText(QString::fromStdString(storedColours_[row]));
  ShowContrast();
}

bodytag::Rgb TForm1::TagColour(int row) const {
  // An empty value in the tag leaves the colour to the browser.
  return storedColours_[row].empty() ? bodytag::kTagColours[row].browserShows
                                     : ToRgb(swatches_[row]);
}

void TForm1::ShowContrast() {
  // Indexed by contrast row: 0 is text, up to 3 for active link.
  static const QString kNames[] = {QStringLiteral("text"), QStringLiteral("link"),
                                   QStringLiteral("visited link"), QStringLiteral("active link")};
  // Colour row 0 is the background that all four rows are measured against.
  const bodytag::Rgb background = TagColour(0);
  QString against = QStringLiteral("Compared with the background %1.").arg(HexText(background));
  if (storedColours_[0].empty())
    against = QStringLiteral("No background colour is set: compared with white (%1), what a "
                             "browser shows.")
                  .arg(HexText(background));
  // Contrast row i reads colour row i + 1; e.g. the link row (i = 1) reads swatch 2.
  for (std::size_t i = 0; i < contrast_.size(); ++i) {
    ContrastRow& row = contrast_[i];
    const int colourRow = int(i) + 1;
    const bodytag::Rgb colour = TagColour(colourRow);
    const double ratio = bodytag::ContrastRatio(colour, background);
    // The ratio text is FormatRatio's output followed by ":1".
    row.ratio->setText(QString::fromStdString(bodytag::FormatRatio(ratio)) + QStringLiteral(":1"));
    ShowMark(row.aa, QStringLiteral("AA"), bodytag::PassesAA(ratio));
    ShowMark(row.aaa, QStringLiteral("AAA"), bodytag::PassesAAA(ratio));
    QString tip = QStringLiteral("The %1 colour %2. %3")
                      .arg(kNames[i], HexText(colour), against);
    if (storedColours_[colourRow].empty())
      tip = QStringLiteral("No %1 colour is set: a browser shows %2. %3")
                .arg(kNames[i], HexText(colour), against);
    // All four labels of a row share one tip naming the colour and the background.
    for (QLabel* label : {row.sample, row.ratio, row.aa, row.aaa}) label->setToolTip(tip);
    // The sample is painted as the tag would look: the row's colour on the background.
    QPalette palette = row.sample->palette();
    palette.setColor(QPalette::Window, ToQColor(background));
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    row.sample->setPalette(palette);

    // Cleared first, so that a row which now passes keeps no stale proposal for FixColour to
    // apply.
    row.proposal.reset();
    const bool passes = bodytag::PassesAA(ratio);
    // The fix button shows only on a row failing AA, and it is enabled only when FixContrast finds
    // a colour of that hue.
    row.fix->setVisible(!passes);
    if (passes) continue;
    row.proposal = bodytag::FixContrast(colour, background);
    row.fix->setEnabled(row.proposal.has_value());
    if (row.proposal) {
      row.fix->setToolTip(
          QStringLiteral("Use %1, the nearest colour of the same hue that reaches AA (%2:1).")
              .arg(HexText(*row.proposal),
                   QString::fromStdString(bodytag::FormatRatio(
                       bodytag::ContrastRatio(*row.proposal, background)))));
    } else {
      row.fix->setToolTip(QStringLiteral("No colour of this hue reaches AA on this background, "
                                         "neither lighter nor darker: change the background."));
    }
  }
}

void TForm1::FixColour(int contrastRow) {
  // Contrast row n is colour row n + 1. PutColour then reruns ShowContrast, which recomputes every
  // proposal.
  const ContrastRow& row = contrast_[contrastRow];
  if (row.proposal) PutColour(contrastRow + 1, ToQColor(*row.proposal));
}

// Fix buttons map to contrast rows 0-3: text, link, visited link, active link.
void TForm1::btnFixTextClick() { FixColour(0); }
void TForm1::btnFixLinkClick() { FixColour(1); }
void TForm1::btnFixVLinkClick() { FixColour(2); }
void TForm1::btnFixALinkClick() { FixColour(3); }

// Colour rows 0-4, with row 0 being the background.
void TForm1::SpeedButton1Click() { PickColour(0); }
void TForm1::SpeedButton2Click() { PickColour(1); }
void TForm1::SpeedButton3Click() { PickColour(2); }
void TForm1::SpeedButton4Click() { PickColour(3); }
void TForm1::SpeedButton5Click() { PickColour(4); }

void TForm1::Button8Click() {
  // Form2 is a QPointer, so it is null when the dialog was never made or has been destroyed; the
  // click then does nothing.
  if (Form2) Form2->ShowMargins();
}

void TForm1::Button1Click() {
  // The tag uses the stored texts, not the swatches. Without the margin dialog, the margins keep
  // TagValues' defaults.
  bodytag::TagValues values;
  values.colours = storedColours_;
  if (Form2) {
    values.leftmargin = Form2->LeftMargin();
    values.rightmargin = Form2->RightMargin();
    values.topmargin = Form2->TopMargin();
    values.bottommargin = Form2->BottomMargin();
    values.marginwidth = Form2->MarginWidth();
    values.marginheight = Form2->MarginHeight();
  }
  // The tag gets a newline at its end, and the window switches to the tag tab so the result is
  // seen at once.
  ui->Memo1->setPlainText(QString::fromStdString(bodytag::ComposeTag(values)) + QLatin1Char('\n'));
  ui->PageControl1->setCurrentWidget(ui->TabSheet2);
}

void TForm1::Button2Click() {
  // Focus first, so the selection is visible in the box.
  ui->Memo1->setFocus();
  ui->Memo1->selectAll();
}

void TForm1::Button3Click() {
  // Copies what is selected, so Select All (Button2) comes before this for the whole tag.
  common::CopySelection(ui->Memo1->textCursor());
}

void TForm1::Button4Click() {
  // Guarded catches the errors thrown below and reports them.
  common::Guarded(this, [this] {
    const std::string path = common::FileName(PreviewPath());
    const std::string cannot = "Cannot write the preview page " + path + ": ";
    // An empty reason means the removal worked. An old preview that cannot be removed stops the
    // preview before anything is written.
    const std::string reason = runtime::CurrentPlatform().Remove(path);
    if (!reason.empty()) throw fileio::FileError(cannot + reason);
    try {
      runtime::SaveTextToFile(bodytag::PreviewPage(TagText()), path);
    } catch (const fileio::FileError& e) {
      // The error names the file first; the message names it once, with what failed.
      std::string why = e.what();
      // For example, a FileError reading "P: disk full" becomes "Cannot write the preview page P:
      // disk full", naming the path once.
      if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
      throw fileio::FileError(cannot + why);
    }
    // The page stays on disk after a failed opening; FormClose removes it.
    const QString failure = dialogs.openPreview(QUrl::fromLocalFile(PreviewPath()));
    if (!failure.isEmpty()) common::ReportError(failure, this);
  });
}

std::string TForm1::FolderOfFileBox() const {
  // Everything up to and including the last slash: "/site/a.html" gives "/site/", while "a.html"
  // gives an empty string.
  const std::string path = common::FileName(ui->Edit6->text());
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void TForm1::ListFolder() {
  // A file box without a folder names a file in the current folder, the program's own.
  std::string folder = FolderOfFileBox();
  if (folder.empty()) folder = "./";
  // Label1 counts the HTML files listed, and Label2 counts those holding the placeholder.
  const std::vector<std::string> names = bodytag::ListHtmlFiles(folder);
  for (const std::string& name : names) ui->ListBox1->addItem(common::FromFileName(name));
  ui->Label1->setText(QString::number(names.size()));
  const bodytag::FolderCounts counts = bodytag::CountFolder(folder, names);
  ui->Label2->setText(QString::number(counts.withPlaceholder));
}

void TForm1::ShowFileState(bool report) {
  // The list is cleared and the answer reset before reading, so a failed read leaves neither old
  // names nor an old answer.
  ui->ListBox1->clear();
  // Never a stale "Yes" beside a file that cannot be read now.
  ui->Label10->setText(QStringLiteral("No"));
  try {
    ListFolder();
    const bool holds = bodytag::FileHoldsPlaceholder(common::FileName(ui->Edit6->text()));
    ui->Label10->setText(holds ? QStringLiteral("Yes") : QStringLiteral("No"));
  } catch (const std::exception& e) {
    // Any exception from the listing or the file check lands here; with report unset it is silent.
    if (report) common::ReportError(QString::fromUtf8(e.what()), this);
  }
}

void TForm1::Button7Click() {
  ui->ListBox1->clear();
  // The list stays cleared even when the dialog is cancelled.
  const QString chosen = dialogs.openFile();
  if (chosen.isEmpty()) return;
  ui->Edit6->setText(chosen);
  ShowFileState();
}

void TForm1::Button6Click() {
  // With an empty file box, only the information box appears and nothing is read.
  if (ui->Edit6->text().isEmpty()) {
    dialogs.information(QString::fromLatin1(bodytag::kMustSelectFile));
    return;
  }
  ShowFileState();
}

void TForm1::Button5Click() {
  // Without a file there is no folder either: the list would be looked for in the program's own.
  if (ui->Edit6->text().isEmpty()) {
    dialogs.information(QString::fromLatin1(bodytag::kMustSelectFile));
    return;
  }
  // The tag is read once and is the same for every file of the run.
  const std::string tag = TagText();
  InsertTally tally;
  QString failure;
  try {
    // In single-file mode, only the file box's file is written. Otherwise the names come from the
    // hidden list as it was last filled, not from a fresh listing.
    if (ui->RadioButton1->isChecked()) {
      tally.single = ui->Edit6->text();
      if (bodytag::InsertIntoFile(common::FileName(tally.single), tag)) tally.written = 1;
    } else {
      const std::string folder = FolderOfFileBox();
      // The folder is the file box's folder, or "./" when the box names no folder.
      bodytag::FolderInsertion run(folder.empty() ? std::string("./") : folder);
      for (int i = 0; i < ui->ListBox1->count(); ++i) {
        const std::string name = common::FileName(ui->ListBox1->item(i)->text());
        // Each name is counted under exactly one of the three outcomes.
        switch (run.Insert(name, tag)) {
          case bodytag::FolderInsertion::Outcome::Written: ++tally.written; break;
          case bodytag::FolderInsertion::Outcome::Unchanged: ++tally.without; break;
          case bodytag::FolderInsertion::Outcome::Skipped:
            tally.skipped += common::FromFileName(name) + QStringLiteral(": ") +
                             QString::fromStdString(run.SkipReason());
            break;
        }
      }
    }
  } catch (const std::exception& e) {
    // A throw ends the loop, but the tally keeps what was done before it.
    failure = QString::fromUtf8(e.what());
  }
  // After a failure the user hears of it once, from the insertion.
  ShowFileState(failure.isEmpty());
  if (failure.isEmpty()) {
    dialogs.information(Describe(tally));
  } else if (tally.single.isEmpty() && (tally.written || tally.without || !tally.skipped.isEmpty())) {
    common::ReportError(failure + QStringLiteral("\n\nInsert stopped there. ") + Describe(tally), this);
  } else {
    common::ReportError(failure, this);
  }
}

void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }

void TForm1::FormClose() {
  // The removal's result is ignored: a page that cannot be removed does not hold up closing.
  runtime::CurrentPlatform().Remove(common::FileName(PreviewPath()));
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The preview page is removed before the close is accepted.
  FormClose();
  event->accept();
}
