// Decodes a banner picture the way the programs do (Qt's JPEG reader). Kept in a module that
// webmaster loads only when it needs it: linking Qt GUI into the command doubles its start-up
// time, which every count pays.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstddef>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int WebmasterDecodesAsJpeg(
    const char* data, std::size_t size, char* reason, std::size_t reasonSize) {
  QByteArray bytes = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  if (!reader.read().isNull()) return 1;
  const QByteArray why = reader.errorString().toUtf8();
  if (reasonSize > 0) {
    std::size_t n = std::min(reasonSize - 1, static_cast<std::size_t>(why.size()));
    std::memcpy(reason, why.constData(), n);
    reason[n] = '\0';
  }
  return 0;
}
