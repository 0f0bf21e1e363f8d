/*
 * Runs the main window. At start it builds one input panel per catalogue entry, fills in each
 * panel's defaults and captions, and connects every panel's Preview and Generate Code buttons to
 * the entry's number. Both buttons read the panel through PanelValues and let the snippet core
 * refuse bad values before generating. Generated lines go to the source window, and Preview also
 * writes them to a preview file and opens it in a browser. A live preview window is made only when
 * first asked for. While it is visible, any input change restarts a short single-shot timer, so
 * the snippet is drawn again once typing pauses. The font lists are refilled from the installed
 * families each time the window becomes active.
 */
#include "Unit2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

#include "AppRuntime.h"
#include "ExeMod.h"
#include "LengthField.h"
#include "WholeNumberEdit.h"
#include "ui_Unit2.h"

namespace {

// Object names of the font choice lists that FormActivate refills.
constexpr const char* kFontLists[] = {"ComboBox1", "ComboBox3", "ComboBox4", "ComboBox5"};

// Takes the length from the view, so the text needs no terminating zero.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name a page can ask for: Qt tells apart a family that several foundries make by adding
// " [Foundry]", which no browser matches.
QString PlainFamily(const QString& family) {
  // "Courier [Adobe]" gives "Courier". A name that is only a bracket part, with " [" at position
  // 0, is kept whole.
  if (!family.endsWith(QLatin1Char(']'))) return family;
  const qsizetype open = family.lastIndexOf(QStringLiteral(" ["));
  return open > 0 ? family.left(open) : family;
}

// "Default", then every installed family once, sorted without regard to case.
QStringList FontChoices() {
  QStringList families;
  // Removing foundries can leave the same family several times; sorting and unique remove the
  // copies.
  for (const QString& family : QFontDatabase::families()) families.append(PlainFamily(family));
  // The case-sensitive tie-break puts identical names next to each other inside a group that
  // differs only in case. Without it, std::unique, which removes only adjacent copies, could keep
  // both "Arial" entries of "Arial", "arial", "Arial".
  std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  families.erase(std::unique(families.begin(), families.end()), families.end());
  // Removed and then put first, so "Default" appears exactly once and heads the list even if a
  // family has that name.
  families.removeAll(QStringLiteral("Default"));
  families.prepend(QStringLiteral("Default"));
  return families;
}

}  // namespace

TForm2::TForm2(QWidget* parent, const QString& programFolder)
    : QWidget(parent),
      ui(new Ui::TForm2),
      programFolder_(programFolder.isEmpty() ? common::FromFileName(runtime::ProgramFolder())
                                             : programFolder) {
  // Registers the embedded resources before setupUi, which may load images from them.
  Q_INIT_RESOURCE(snippetforge);
  // The preview path is built by appending a file name, so "C:/x" must become "C:/x/".
  if (!programFolder_.endsWith(QLatin1Char('/'))) programFolder_ += QLatin1Char('/');
  ui->setupUi(this);
  common::FixMainWindow(this, true);

  // A heavy display face; where it is not installed, the heaviest weight of the fallback.
  QFont heading = ui->Label81->font();
  heading.setFamilies({QStringLiteral("Arial Black")});
  heading.setWeight(QFont::Black);
  ui->Label81->setFont(heading);

  // Runs before WatchInputs connects anything, so setting the defaults schedules no live preview.
  FillFromCatalogue();

  dialogs.openPreview = [](const QUrl& page) { return common::OpenPreview(page); };

  connect(ui->ListBox1, &QListWidget::itemSelectionChanged, this, &TForm2::ListBox1Click);
  // A click on the item already selected changes no selection, so it is caught here too. Showing
  // the same panel again does no harm.
  connect(ui->ListBox1, &QListWidget::itemClicked, this, &TForm2::ListBox1Click);
  // toggled fires for both the button turned on and the one turned off; only the one turned on
  // acts.
  connect(ui->RadioButton3, &QRadioButton::toggled, this, [this](bool chosen) {
    if (chosen) RadioButton3Click();
  });
  connect(ui->RadioButton4, &QRadioButton::toggled, this, [this](bool chosen) {
    if (chosen) RadioButton4Click();
  });
  // Entry k owns Button 2k-1 (Preview) and Button 2k (Generate Code).
  for (const snippets::Entry& entry : snippets::Catalogue()) {
    // For entry 3 these are Button5 and Button6.
    const int k = entry.number;
    auto* preview = findChild<QPushButton*>(QStringLiteral("Button%1").arg(2 * k - 1));
    auto* generate = findChild<QPushButton*>(QStringLiteral("Button%1").arg(2 * k));
    connect(preview, &QPushButton::clicked, this, [this, k] { PreviewSnippet(k); });
    connect(generate, &QPushButton::clicked, this, [this, k] { GenerateCode(k); });
  }
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });
  // Single-shot and restarted on every change, so the preview is redrawn only after 300 ms without
  // input.
  tmLivePreview = new QTimer(this);
  tmLivePreview->setObjectName(QStringLiteral("tmLivePreview"));
  tmLivePreview->setSingleShot(true);
  tmLivePreview->setInterval(300);
  tmLivePreview->setTimerType(Qt::PreciseTimer);
  connect(tmLivePreview, &QTimer::timeout, this, &TForm2::UpdateLivePreview);
  connect(ui->cbLivePreview, &QCheckBox::toggled, this, &TForm2::cbLivePreviewClick);
  WatchInputs();

  // Applies the enabled state of Label41 and Edit17 that matches whichever radio button the form
  // starts with.
  if (ui->RadioButton4->isChecked())
    RadioButton4Click();
  else
    RadioButton3Click();
  FormCreate();
}

TForm2::~TForm2() = default;

// Fills each catalogue entry's panel. The list item, title, note and description labels are
// expected on every panel; the hint label is looked up and set only where it exists.
void TForm2::FillFromCatalogue() {
  for (const snippets::Entry& entry : snippets::Catalogue()) {
    const int k = entry.number;
    ui->ListBox1->addItem(FromView(entry.listName));
    auto* panel = findChild<QWidget*>(QStringLiteral("Panel%1").arg(k));
    panel->findChild<QLabel*>(QStringLiteral("Title%1").arg(k))
        ->setText(FromView(entry.panelTitle));
    panel->findChild<QLabel*>(QStringLiteral("Note%1").arg(k))
        ->setText(FromView(entry.browserNote));
    panel->findChild<QLabel*>(QStringLiteral("Description%1").arg(k))
        ->setText(FromView(entry.description));
    if (auto* hint = panel->findChild<QLabel*>(QStringLiteral("Hint%1").arg(k)))
      hint->setText(FromView(entry.hint));

    // Collected once per panel: a caption goes to every label whose buddy is the control.
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    for (const snippets::PanelInput& input : entry.inputs) {
      QWidget* control = panel->findChild<QWidget*>(FromView(input.name));
      const QString caption = FromView(input.caption);
      const QString value = FromView(input.defaultValue);
      if (!caption.isEmpty())
        for (QLabel* label : labels)
          if (label->buddy() == control) label->setText(caption);
      switch (input.kind) {
        case snippets::InputKind::Text:
          static_cast<QLineEdit*>(control)->setText(value);
          break;
        case snippets::InputKind::Length:
          MakeLengthField(static_cast<QLineEdit*>(control));
          static_cast<QLineEdit*>(control)->setText(value);
          break;
        case snippets::InputKind::MultiLineText:
          // The catalogue writes CR LF and the box uses "\n"; PanelValues turns them back into CR
          // LF.
          static_cast<QPlainTextEdit*>(control)->setPlainText(
              QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
          break;
        case snippets::InputKind::Combo: {
          auto* combo = static_cast<QComboBox*>(control);
          for (std::string_view item : input.items) combo->addItem(FromView(item));
          combo->setCurrentText(value);
          break;
        }
        case snippets::InputKind::WholeNumber: {
          auto* field = static_cast<WholeNumberEdit*>(control);
          // The limits come first, so the default is read and shown within this input's range, not
          // the range left from before.
          field->SetLimits(input.minimum, input.maximum);
          field->setValue(
              snippets::ReadWholeNumber(input.defaultValue, input.minimum, input.maximum));
          break;
        }
        case snippets::InputKind::Check:
        case snippets::InputKind::Radio: {
          // For check and radio inputs the caption is the button's own text, and "1" means
          // checked.
          auto* button = static_cast<QAbstractButton*>(control);
          button->setText(caption);
          button->setChecked(value == QLatin1String("1"));
          break;
        }
      }
    }
  }
  // The first panel is shown whatever the list's selection is.
  ui->PanelArea->setCurrentWidget(ui->Panel1);
}

void TForm2::FormCreate() {
  common::ApplyBranding(
      {this, ui->Label81, ui->lblTextLink, &LinkAddress, common::kTitleLabelAfterCaption});
  common::LoadBanner(ui->imgSBIMG);
}

bool TForm2::event(QEvent* event) {
  // Each time the window becomes active, so a font installed meanwhile shows up in the lists.
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(event);
}

void TForm2::FormActivate() {
  const QStringList fonts = FontChoices();
  for (const char* name : kFontLists) {
    auto* combo = findChild<QComboBox*>(QLatin1String(name));
    // The choice shown stays as it was: no change for the live preview to redraw.
    const QSignalBlocker quiet(combo);
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(fonts);
    combo->setCurrentText(shown);
  }
}

void TForm2::ListBox1Click() {
  const QList<QListWidgetItem*> selected = ui->ListBox1->selectedItems();
  if (selected.isEmpty()) return;
  // Only the first selected item counts. It is matched by its list text to the catalogue entry
  // whose panel is shown.
  const QString name = selected.front()->text();
  for (const snippets::Entry& entry : snippets::Catalogue()) {
    if (FromView(entry.listName) != name) continue;
    ui->PanelArea->setCurrentWidget(
        findChild<QWidget*>(QStringLiteral("Panel%1").arg(entry.number)));
    return;
  }
}

void TForm2::RadioButton3Click() {
  // Edit17 and its label can be used only while RadioButton4 is chosen.
  ui->Label41->setEnabled(false);
  ui->Edit17->setEnabled(false);
}

void TForm2::RadioButton4Click() {
  ui->Label41->setEnabled(true);
  ui->Edit17->setEnabled(true);
}

snippets::Values TForm2::PanelValues(int entry) const {
  snippets::Values values;
  const snippets::Entry* catalogued = snippets::FindEntry(entry);
  // An entry number that is not in the catalogue gives no values.
  if (!catalogued) return values;
  const auto* panel = findChild<QWidget*>(QStringLiteral("Panel%1").arg(entry));
  for (const snippets::PanelInput& input : catalogued->inputs) {
    const QWidget* control = panel->findChild<QWidget*>(FromView(input.name));
    QString text;
    switch (input.kind) {
      case snippets::InputKind::Text:
      case snippets::InputKind::Length:
        text = static_cast<const QLineEdit*>(control)->text();
        break;
      case snippets::InputKind::MultiLineText:
        text = common::BoxText(static_cast<const QPlainTextEdit*>(control)->document());
        // Puts back the CR LF line ends that the catalogue defaults use, so the core sees the same
        // form as in FillFromCatalogue.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        break;
      case snippets::InputKind::Combo:
        text = static_cast<const QComboBox*>(control)->currentText();
        break;
      case snippets::InputKind::WholeNumber:
        // The field's text, not its value, so the core reads the typed text by its own rules.
        text = static_cast<const WholeNumberEdit*>(control)->text();
        break;
      case snippets::InputKind::Check:
      case snippets::InputKind::Radio:
        text = static_cast<const QAbstractButton*>(control)->isChecked() ? QStringLiteral("1")
                                                                         : QStringLiteral("0");
        break;
    }
    // Keyed by input name, and toStdString gives UTF-8. If two inputs share a name, the later one
    // wins.
    values.insert_or_assign(std::string(input.name), text.toStdString());
  }
  return values;
}

QString TForm2::PreviewPath() const { return programFolder_ + QStringLiteral("preview.html"); }

std::optional<snippets::Lines> TForm2::FillSourceWindow(int entry) {
  const snippets::Values values = PanelValues(entry);
  // A value the snippet cannot take (a width that is no length) is named, and nothing changes.
  if (const std::string refusal = snippets::Refusal(entry, values); !refusal.empty()) {
    // The core's message gets a full stop and is shown; neither the source window nor the preview
    // file changes.
    common::ReportError(QString::fromStdString(refusal) + QLatin1Char('.'), this);
    return std::nullopt;
  }
  snippets::Lines lines = snippets::Generate(entry, values);
  // Without a source window the lines are still generated and returned.
  if (Form4) Form4->SetLines(lines);
  return lines;
}

void TForm2::GenerateCode(int entry) {
  if (!FillSourceWindow(entry)) return;
  if (Form4) Form4->ShowInFront();
}

void TForm2::PreviewSnippet(int entry) {
  const std::optional<snippets::Lines> filled = FillSourceWindow(entry);
  if (!filled) return;
  const snippets::Lines& lines = *filled;
  const QString path = PreviewPath();
  try {
    // Written to the file PreviewPath gives, which each preview replaces.
    fileio::WriteAtomically(common::FileName(path), snippets::JoinLines(lines), false);
  } catch (const fileio::FileError& e) {
    common::ReportError(CannotCreateFile(path, e), this);
    return;
  }
  // The source window keeps the snippet until a browser shows it, so that without one it can
  // still be copied or saved.
  if (const QString failure = dialogs.openPreview(QUrl::fromLocalFile(path)); !failure.isEmpty()) {
    common::ReportError(failure, this);
    return;
  }
  // Cleared only once a browser has opened the page.
  if (Form4) Form4->Clear();
}

void TForm2::lblTextLinkClick() { common::OpenLink(LinkAddress); }

void TForm2::WatchInputs() {
  // Every kind of control is connected to one handler, chosen by its widget class.
  const auto changed = [this] { ScheduleLivePreview(); };
  for (const snippets::Entry& entry : snippets::Catalogue()) {
    auto* panel = findChild<QWidget*>(QStringLiteral("Panel%1").arg(entry.number));
    for (const snippets::PanelInput& input : entry.inputs) {
      QWidget* control = panel->findChild<QWidget*>(FromView(input.name));
      if (auto* line = qobject_cast<QLineEdit*>(control))
        connect(line, &QLineEdit::textChanged, this, changed);
      else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        connect(text, &QPlainTextEdit::textChanged, this, changed);
      else if (auto* combo = qobject_cast<QComboBox*>(control))
        connect(combo, &QComboBox::currentTextChanged, this, changed);
      else if (auto* number = qobject_cast<QSpinBox*>(control))
        connect(number, &QSpinBox::textChanged, this, changed);
      else if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::toggled, this, changed);
    }
  }
  // Showing another panel also schedules a redraw, so the preview follows the panel shown.
  connect(ui->PanelArea, &QStackedWidget::currentChanged, this, changed);
}

void TForm2::ScheduleLivePreview() {
  // start() on a running timer starts the wait again, which is what delays the redraw while typing
  // goes on.
  if (livePreview_ && livePreview_->isVisible()) tmLivePreview->start();
}

int TForm2::ShownEntry() const {
  const QString name = ui->PanelArea->currentWidget()->objectName();
  // "Panel12" gives 12; a name with no number after "Panel" gives 0.
  return name.mid(QStringLiteral("Panel").size()).toInt();
}

void TForm2::cbLivePreviewClick(bool shown) {
  if (!shown) {
    // The window is only hidden, so the next check shows the same one without starting the engine
    // again.
    tmLivePreview->stop();
    if (livePreview_) livePreview_->hide();
    return;
  }
  if (!livePreview_) {
    // The browser engine starts only for a person who asks for the preview.
    livePreview_ = new TLivePreview(this);
    // Closing the window unchecks the box, which comes back here with false to stop the timer and
    // hide it.
    connect(livePreview_, &TLivePreview::closed, this,
            [this] { ui->cbLivePreview->setChecked(false); });
    // Before it is first shown a window knows no frame of its own; the main window's stands in.
    const QSize frame = livePreview_->size() + frameGeometry().size() - size();
    if (const QScreen* screen = this->screen())
      livePreview_->move(BesidePosition(frameGeometry(), frame, screen->availableGeometry()));
  }
  livePreview_->show();
  livePreview_->raise();
  // Drawn at once, with no wait for the timer.
  UpdateLivePreview();
}

void TForm2::UpdateLivePreview() {
  // Stops any pending tick, so one change is not drawn twice.
  tmLivePreview->stop();
  if (!livePreview_ || !livePreview_->isVisible()) return;
  const int entry = ShownEntry();
  const snippets::Values values = PanelValues(entry);
  if (const std::string refusal = snippets::Refusal(entry, values); !refusal.empty()) {
    // A refusal is shown in the preview window instead of an error box, so typing is not
    // interrupted.
    livePreview_->ShowRefusal(QString::fromStdString(refusal) + QLatin1Char('.'));
    return;
  }
  livePreview_->ShowSnippet(QString::fromStdString(snippets::JoinLines(snippets::Generate(entry, values))));
}
