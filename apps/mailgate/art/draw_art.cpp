// Draws the pictures of the wizard and the message editor: the emblem (two blue chevrons
// pointing down, for a download) and the 16 x 16 button pictures. Build and run it once:
//   g++ -std=c++20 -fPIC draw_art.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_art
//   QT_QPA_PLATFORM=offscreen /tmp/draw_art .
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Draws one square picture of size pixels with antialiasing and writes it to folder/name;
// QImage::save picks the format from the name's suffix.
void Save(const QString& folder, const QString& name, int size,
          const std::function<void(QPainter&)>& draw) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // Pixels that draw leaves untouched stay see-through.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // The painter is ended before saving so that all drawing is in the image.
  p.end();
  image.save(QDir(folder).filePath(name));
}

// A V-shaped band: the upper edge runs from the top corners down to the middle, the lower edge
// lies thickness below it. Chevron(6, 5, 37, 20, 9) gives mid 24.5, an upper tip at (24.5, 16), a
// lower tip at (24.5, 25), and side edges from y 5 to 14.
QPainterPath Chevron(qreal left, qreal top, qreal width, qreal height, qreal thickness) {
  QPainterPath path;
  const qreal mid = left + width / 2;
  path.moveTo(left, top);
  path.lineTo(mid, top + height - thickness);
  path.lineTo(left + width, top);
  path.lineTo(left + width, top + thickness);
  path.lineTo(mid, top + height);
  path.lineTo(left, top + thickness);
  path.closeSubpath();
  return path;
}

const QColor kBlue(0x1d, 0x5f, 0xc9);
const QColor kDarkBlue(0x0f, 0x36, 0x80);
const QColor kGreen(0x2e, 0x8b, 0x2e);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The first argument is the output folder; without one the pictures go to the current folder.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  Save(folder, QStringLiteral("emblem.png"), 49, [](QPainter& p) {
    // The fill runs from a lighter blue at the top of the 49-pixel square to kBlue at the bottom.
    QLinearGradient fill(0, 0, 0, 49);
    fill.setColorAt(0, QColor(0x5a, 0x9b, 0xf0));
    fill.setColorAt(1, kBlue);
    p.setPen(QPen(kDarkBlue, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(Chevron(6, 5, 37, 20, 9));
    // The second chevron spans y 22 to 42 and so is drawn over the lower tip of the first, which
    // spans y 5 to 25.
    p.drawPath(Chevron(6, 22, 37, 20, 9));
  });

  // Previous and Next: a filled arrow head with a short shaft.
  auto arrow = [](QPainter& p, bool right) {
    QPainterPath path;
    // Drawn pointing right: a shaft from x 2 to 8 between y 6 and 10, then a head from x 8 to its
    // tip at (14, 8).
    path.moveTo(2, 6);
    path.lineTo(8, 6);
    path.lineTo(8, 2);
    path.lineTo(14, 8);
    path.lineTo(8, 14);
    path.lineTo(8, 10);
    path.lineTo(2, 10);
    path.closeSubpath();
    // The transform maps x to 16 - x, mirroring the arrow inside the 16-pixel square so its tip
    // lands at x 2.
    if (!right) path = QTransform(-1, 0, 0, 1, 16, 0).map(path);
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(kBlue);
    p.drawPath(path);
  };
  Save(folder, QStringLiteral("previous.png"), 16, [&](QPainter& p) { arrow(p, false); });
  Save(folder, QStringLiteral("next.png"), 16, [&](QPainter& p) { arrow(p, true); });

  Save(folder, QStringLiteral("finish.png"), 16, [](QPainter& p) {
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.setPen(QPen(kGreen, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  });

  // Load: a sheet with a blue arrow going into it; save: a floppy disk.
  Save(folder, QStringLiteral("load.png"), 16, [](QPainter& p) {
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    p.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1));
    // Half-pixel coordinates put a 1-pixel pen on pixel centres, giving sharp grey lines.
    for (qreal y : {10.5, 12.5}) p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
    QPainterPath head;
    head.moveTo(5, 5);
    head.lineTo(12, 5);
    head.lineTo(8.5, 9);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // The shaft ends at y 5.5, just under the head's top edge at y 5, so shaft and head join; with
    // no pen neither is outlined.
    p.drawRect(QRectF(7.3, 0.5, 2.4, 5));
    p.drawPath(head);
  });
  Save(folder, QStringLiteral("save.png"), 16, [](QPainter& p) {
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A white panel at the top and a light grey one at the bottom of the blue body, with a dark
    // blue notch in the white one.
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawRect(QRectF(4, 9.5, 8, 5));
    p.setBrush(kDarkBlue);
    p.drawRect(QRectF(9, 3, 2, 3));
  });
  return 0;
}
