// The colours both windows share: the window's stone grey and the pale yellow of every box the
// user types into or copies from.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace mailgate {

inline const QColor kWindowColour(228, 227, 220);
inline const QColor kBoxColour(255, 255, 202);

inline void PaintBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(widget->backgroundRole(), colour);
  if (widget->backgroundRole() == QPalette::Base) palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// A box the user types into or copies from: its text area too, which a multi-line box draws
// in its own colour role.
inline void PaintBox(QWidget* widget) {
  PaintBackground(widget, kBoxColour);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, kBoxColour);
  widget->setPalette(palette);
}

}  // namespace mailgate
