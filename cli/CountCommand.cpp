// webmaster count: the four counts of a text as the character counter's import loads it, and
// with --readability the reading figures the counter shows under them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "FileIo.h"
#include "Density.h"
#include "FastCount.h"
#include "IncrementalCount.h"
#include "Readability.h"
#include "TextImport.h"

namespace cli {

namespace {

// Counts everything that can be read from fd, and keeps the bytes in `kept` when given. Read in
// pieces through one small buffer rather
// than mapped: touching each page of a large mapping costs more than the copy (measured three
// times slower on a 50 MB file), and pipes cannot be mapped anyway.
textstats::TextCounts CountStream(int fd, const std::string& name,
                                  std::optional<std::uint64_t>& firstNul, std::string* kept) {
  // A directory is refused before any read, with the system's text for EISDIR, so its message has
  // the same form as a read error: the name, a colon, the reason.
  struct stat st;
  if (fstat(fd, &st) != 0) throw Failure(name + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Failure(name + ": " + std::strerror(EISDIR));
  // Only a regular file gets the sequential-read hint; pipes and terminals get none. The hint's
  // result is not checked, and the counts come from read alone.
  if (S_ISREG(st.st_mode)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // One buffer of 262,144 bytes is reused for every read, so memory stays flat however large the
  // input is, unless the bytes are also kept.
  constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  textstats::ByteCounter counter;
  for (;;) {
    // A read cut short by a signal (EINTR) is retried. Any other error ends the count with a
    // Failure naming the input. A return of 0 marks the end.
    ssize_t n = read(fd, buffer.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure(name + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    // Pieces reach the counter in the order read, each as long as read returned, which can be less
    // than the buffer.
    counter.Add(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    // A destination is given only with --readability; the copy then grows to the whole input.
    if (kept) kept->append(buffer.get(), static_cast<std::size_t>(n));
  }
  // Result sets firstNul; RunCount takes a value there as the offset of a NUL byte and refuses the
  // input.
  return counter.Result(&firstNul);
}

// A figure with no value, which the help shows as a dash, becomes JSON null; otherwise ScoreText
// gives its text.
std::string JsonScore(std::optional<double> score) {
  return score ? textstats::ScoreText(score) : "null";
}

}  // namespace

CommandTable CountTable() {
  return {
      .usage = "webmaster count [--json] [--readability] [FILE]",
      .description =
          "Counts the text of FILE (standard input without FILE) as the character counter loads it:\n"
          "UTF-8 when the whole file is valid UTF-8, else Windows-1252; every line break counts as\n"
          "two characters (CR LF). Words are runs of characters other than blank, CR and LF.\n"
          "\n"
          "With --readability it also prints what the counter shows under the counts: sentences,\n"
          "paragraphs, reading time (238 words a minute), speaking time (150 words a minute), the\n"
          "Flesch reading ease and Flesch-Kincaid grade level (\xE2\x80\x94 unless at least half of the\n"
          "letters are ASCII letters), and the ten most frequent words without the keyword-density\n"
          "tool's common words.\n"
          "\n"
          "Examples:\n"
          "  webmaster count notes.txt\n"
          "  webmaster count --json < notes.txt\n"
          "  webmaster count --readability article.txt",
      .options = {{.longName = "json",
                   .description = "Print one JSON object instead of lines."},
                  {.longName = "readability",
                   .description = "Also print sentences, paragraphs, reading and speaking time, "
                                  "reading ease, grade level and the most frequent words."}},
      .arguments = {{"FILE", "The text file; - for standard input.", 0, 1}},
  };
}

int RunCount(const ParsedArgs& args) {
  const std::vector<std::string>& files = args.Positionals();
  std::string name = "standard input";
  int fd = 0;
  // No FILE and - both read descriptor 0, which messages call standard input.
  if (!files.empty() && files.front() != "-") {
    name = files.front();
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(name + ": " + std::strerror(errno));
  }
  // Descriptor 0 is passed to the owner as -1, so only a descriptor this command opened is placed
  // in it.
  const fileio::Fd owner(fd == 0 ? -1 : fd);
  const bool readability = args.IsSet("readability");
  std::optional<std::uint64_t> nul;
  std::string bytes;
  const textstats::TextCounts c = CountStream(fd, name, nul, readability ? &bytes : nullptr);
  // The NUL check follows the whole read and comes before any output, so a refused file prints
  // nothing.
  if (nul)
    throw Failure(name + ": contains a NUL byte at offset " + std::to_string(*nul) +
                  "; not a text file");
  textstats::ReadingFigures f;
  if (readability) {
    // The kept bytes are decoded as the import does and CR LF pairs become line breaks before the
    // figures are taken. The raw bytes are then released by swapping with an empty string, so both
    // copies are held together only briefly.
    std::u16string text = textstats::CrLfToLineBreaks(textstats::DecodeForImport(bytes));
    std::string().swap(bytes);
    // The ten most frequent words leave out the density tool's built-in common words.
    f = textstats::FigureText(text, textstats::CommonWords(density::DesignCommonWords()));
  }
  std::string out;
  // Keys come in a fixed order: the four counts, then with --readability the sentences,
  // paragraphs, the two times from SecondsFor, the two scores and topWords.
  if (args.IsSet("json")) {
    out = "{\"chars\":" + std::to_string(c.chars) + ",\"spaces\":" + std::to_string(c.spaces) +
          ",\"total\":" + std::to_string(c.total) + ",\"words\":" + std::to_string(c.words);
    if (readability) {
      out += ",\"sentences\":" + std::to_string(f.sentences) +
             ",\"paragraphs\":" + std::to_string(f.paragraphs) +
             ",\"readingSeconds\":" +
             std::to_string(textstats::SecondsFor(c.words, textstats::kReadingWordsPerMinute)) +
             ",\"speakingSeconds\":" +
             std::to_string(textstats::SecondsFor(c.words, textstats::kSpeakingWordsPerMinute)) +
             ",\"readingEase\":" + JsonScore(textstats::ReadingEase(f)) +
             ",\"gradeLevel\":" + JsonScore(textstats::GradeLevel(f)) + ",\"topWords\":[";
      // A comma comes before every entry but the first; an empty topWords gives [].
      for (std::size_t i = 0; i < f.topWords.size(); ++i) {
        out += i ? ",{\"word\":" : "{\"word\":";
        AppendJsonString(out, textstats::Utf16ToUtf8(f.topWords[i].word));
        out += ",\"count\":" + std::to_string(f.topWords[i].count) + "}";
      }
      out += "]";
    }
    out += "}\n";
  } else {
    // The plain lines label the same four counts; with --readability the caption lines follow
    // them.
    out = "Characters (no blanks): " + std::to_string(c.chars) +
          "\nBlanks: " + std::to_string(c.spaces) +
          "\nTotal characters: " + std::to_string(c.total) +
          "\nWords: " + std::to_string(c.words) + "\n";
    if (readability) {
      // The window's captions and forms, so that the two read alike.
      for (const auto& [caption, value] : textstats::FigureLines(f, c.words))
        out += caption + ": " + value + "\n";
    }
  }
  // The whole output is built first and printed in one call, so a Failure raised earlier leaves
  // standard output empty.
  Print(out);
  return 0;
}

}  // namespace cli
