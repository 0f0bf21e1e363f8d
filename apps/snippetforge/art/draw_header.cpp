// Draws header.png, the band behind the main window's title: a dark blue to teal gradient with
// faint code brackets at the right and an amber rule along the bottom. Build and run it once:
//   g++ -std=c++20 -fPIC draw_header.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_header
//   QT_QPA_PLATFORM=offscreen /tmp/draw_header header.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int w = 554, h = 46;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient band(0, 0, w, h);
  band.setColorAt(0.0, QColor(0x14, 0x1f, 0x3a));
  band.setColorAt(0.6, QColor(0x1b, 0x4f, 0x72));
  band.setColorAt(1.0, QColor(0x1f, 0x7a, 0x8c));
  p.fillRect(image.rect(), band);

  // Brackets stroked as paths, so that no font is needed to draw them.
  auto stroke = [&](const QPainterPath& path, int alpha, qreal width) {
    p.setPen(QPen(QColor(255, 255, 255, alpha), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  };
  QPainterPath angle;  // "</>"
  angle.moveTo(420, 10); angle.lineTo(406, 23); angle.lineTo(420, 36);
  angle.moveTo(438, 36); angle.lineTo(446, 10);
  angle.moveTo(464, 10); angle.lineTo(478, 23); angle.lineTo(464, 36);
  stroke(angle, 150, 4);
  QPainterPath braces;  // "{ }"
  braces.moveTo(508, 8);
  braces.cubicTo(500, 8, 502, 21, 496, 23);
  braces.cubicTo(502, 25, 500, 38, 508, 38);
  braces.moveTo(530, 8);
  braces.cubicTo(538, 8, 536, 21, 542, 23);
  braces.cubicTo(536, 25, 538, 38, 530, 38);
  stroke(braces, 90, 3);

  p.fillRect(QRect(0, h - 3, w, 3), QColor(0xf2, 0xa9, 0x00));
  p.end();
  return image.save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "header.png")) ? 0 : 1;
}
