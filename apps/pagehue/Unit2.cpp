#include "Unit2.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "ui_Unit2.h"

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Room left between the dialog and its owner.
constexpr int kGap = 8;

// Where a window of outer size `size` goes beside `owner` on `screen`: to its right, else to its
// left, else below or above it; where none of them has room, at the right edge of the screen.
QPoint BesidePosition(const QRect& owner, const QSize& size, const QRect& screen) {
  auto clampedY = [&](int y) {
    return std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  };
  auto clampedX = [&](int x) {
    return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  };
  if (owner.right() + 1 + kGap + size.width() <= screen.right() + 1)
    return {owner.right() + 1 + kGap, clampedY(owner.top())};
  if (owner.left() - kGap - size.width() >= screen.left())
    return {owner.left() - kGap - size.width(), clampedY(owner.top())};
  if (owner.bottom() + 1 + kGap + size.height() <= screen.bottom() + 1)
    return {clampedX(owner.left()), owner.bottom() + 1 + kGap};
  if (owner.top() - kGap - size.height() >= screen.top())
    return {clampedX(owner.left()), owner.top() - kGap - size.height()};
  return {clampedX(screen.right() + 1 - size.width()), clampedY(owner.top())};
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(new Ui::TForm2) {
  ui->setupUi(this);
  // A dialog border and only a close box: the owner stays usable while it is open.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(width(), height());
}

TForm2::~TForm2() = default;

void TForm2::ShowMargins() {
  // Opened afresh beside its owner, so that it hides none of the owner's buttons; already open,
  // it stays where the user left it.
  if (!isVisible()) {
    if (const QWidget* owner = parentWidget(); owner && owner->isVisible()) {
      const QRect frame = owner->frameGeometry();
      const QRect client = owner->geometry();
      // The dialog's frame is taken to be as thick as its owner's, which is not known before
      // it is first shown.
      const QSize outer = size() + (frame.size() - client.size());
      const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
      move(BesidePosition(frame, outer, screen ? screen->availableGeometry() : frame));
    }
  }
  show();
  raise();
  activateWindow();
}

std::string TForm2::LeftMargin() const { return Utf8(ui->Edit1->text()); }
std::string TForm2::TopMargin() const { return Utf8(ui->Edit2->text()); }
std::string TForm2::MarginWidth() const { return Utf8(ui->Edit3->text()); }
std::string TForm2::RightMargin() const { return Utf8(ui->Edit4->text()); }
std::string TForm2::BottomMargin() const { return Utf8(ui->Edit5->text()); }
std::string TForm2::MarginHeight() const { return Utf8(ui->Edit6->text()); }
