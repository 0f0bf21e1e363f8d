// Cost of one keystroke in textmeter's window holding a 1 MB and a 10 MB text: the update
// alone (keeping the four counts, the reading figures, the frequent words and their labels
// current) and the whole keystroke with Qt's own processing (key event, edit, layout,
// repaint). Medians over many keystrokes of a letter in the middle and at the end and of
// Return in the middle, with full recounts of the same text for comparison.
//
//   textmeter_keystroke [TEXT_FILE] [KEYSTROKES]
// TEXT_FILE (e.g. big.txt of gen_corpus.py) supplies the text; without it one is generated.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "Density.h"
#include "IncrementalCount.h"
#include "Readability.h"
#include "TextImport.h"
#include "Unit1.h"

namespace {

QByteArray GeneratedText(qsizetype bytes) {
  const char* words[] = {"the", "of", "keyword", "site.", "banner", "caf\xC3\xA9", "ranking!",
                         "traffic", "\xF0\x9F\x98\x80", "visitor", "page?", "search"};
  std::mt19937 rng(42);
  QByteArray text;
  text.reserve(bytes + 100);
  int line = 0;
  while (text.size() < bytes) {
    text += words[rng() % 12];
    line += 8;
    if (line > 70) {
      text += rng() % 8 == 0 ? "\r\n\r\n" : "\r\n";  // paragraphs of a few lines
      line = 0;
    } else {
      text += rng() % 9 == 0 ? "  " : rng() % 11 == 0 ? "\t" : " ";
    }
  }
  return text;
}

// The first `bytes` of a file, ending at a line break.
QByteArray TextFrom(const QString& path, qsizetype bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    std::exit(1);
  }
  QByteArray text = file.read(bytes);
  return text.left(text.lastIndexOf('\n') + 1);
}

struct Figures {
  double countMedian, countP90, wholeMedian, wholeP90;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::size_t(p * double(v.size() - 1))];
}

// Types a key (a letter, or Return, which splits a line) at the position and measures it,
// then takes it back with Backspace.
Figures Keystrokes(TForm1& form, QPlainTextEdit* memo, int position, Qt::Key key, int count) {
  std::vector<double> counting, whole;
  for (int i = 0; i < count; ++i) {
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(position);
    memo->setTextCursor(cursor);
    QCoreApplication::processEvents();
    form.ResetCountingTime();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(memo, key, Qt::NoModifier);
    QCoreApplication::processEvents();
    whole.push_back(double(clock.nsecsElapsed()) / 1e6);
    counting.push_back(double(form.CountingNanoseconds()) / 1e6);
    QTest::keyClick(memo, Qt::Key_Backspace);
  }
  return {Percentile(counting, 0.5), Percentile(counting, 0.9), Percentile(whole, 0.5),
          Percentile(whole, 0.9)};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const int keystrokes = argc > 2 ? std::atoi(argv[2]) : 300;
  QTemporaryDir dir;

  std::printf("one keystroke in textmeter (%d keystrokes each, times in ms; text: %s)\n",
              keystrokes, source.isEmpty() ? "generated" : qPrintable(source));
  std::printf("%-6s %-7s %21s %23s %14s %14s %15s\n", "text", "where", "update med/p90",
              "whole keystroke med/p90", "full recount", "full figures", "import (once)");
  for (qsizetype megabytes : {1, 10}) {
    const qsizetype bytes = megabytes * 1000 * 1000;
    const QByteArray text = source.isEmpty() ? GeneratedText(bytes) : TextFrom(source, bytes);
    const QString path = dir.filePath("text.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 1;
    file.close();

    TForm1 form;
    form.show();
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QElapsedTimer clock;
    clock.start();
    form.ImportFile(path);
    QCoreApplication::processEvents();
    const double importMs = double(clock.nsecsElapsed()) / 1e6;

    const std::u16string crlf =
        textstats::DecodeForImport(std::string_view(text.constData(), std::size_t(text.size())));
    std::vector<double> recounts;
    for (int i = 0; i < 5; ++i) {
      clock.restart();
      volatile auto total = textstats::CountText(crlf).total;
      (void)total;
      recounts.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double recountMs = Percentile(recounts, 0.5);
    const textstats::CommonWords common(density::DesignCommonWords());
    const std::u16string document = textstats::CrLfToLineBreaks(crlf);
    std::vector<double> refigures;
    textstats::ReadingFigures reference;
    for (int i = 0; i < 3; ++i) {
      clock.restart();
      reference = textstats::FigureText(document, common);
      refigures.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double refigureMs = Percentile(refigures, 0.5);

    const int size = memo->document()->characterCount() - 1;
    const struct {
      const char* name;
      int position;
      Qt::Key key;
    } places[] = {{"middle", size / 2, Qt::Key_X},
                  {"end", size, Qt::Key_X},
                  {"Return", size / 2, Qt::Key_Return}};  // in the middle
    for (const auto& place : places) {
      const Figures f = Keystrokes(form, memo, place.position, place.key, keystrokes);
      std::printf("%2lld MB  %-7s %10.3f / %-8.3f %11.3f / %-9.3f %14.2f %14.2f %15.1f\n",
                  static_cast<long long>(megabytes), place.name, f.countMedian, f.countP90,
                  f.wholeMedian, f.wholeP90, recountMs, refigureMs, importMs);
    }
    if (form.Counts() != textstats::CountText(crlf)) {
      std::fprintf(stderr, "counts drifted from the reference\n");
      return 1;
    }
    if (form.Figures() != reference) {
      std::fprintf(stderr, "figures drifted from the reference\n");
      return 1;
    }
  }
  return 0;
}
