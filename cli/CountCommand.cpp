// webmaster count: the four counts of a text as the character counter's import loads it.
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
#include "FastCount.h"

namespace cli {

namespace {

// Counts everything that can be read from fd. Read in pieces through one small buffer rather
// than mapped: touching each page of a large mapping costs more than the copy (measured three
// times slower on a 50 MB file), and pipes cannot be mapped anyway.
textstats::TextCounts CountStream(int fd, const std::string& name,
                                  std::optional<std::uint64_t>& firstNul) {
  struct stat st;
  if (fstat(fd, &st) != 0) throw Failure(name + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Failure(name + ": " + std::strerror(EISDIR));
  if (S_ISREG(st.st_mode)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  textstats::ByteCounter counter;
  for (;;) {
    ssize_t n = read(fd, buffer.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure(name + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    counter.Add(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
  }
  return counter.Result(&firstNul);
}

}  // namespace

CommandTable CountTable() {
  return {
      .usage = "webmaster count [--json] [FILE]",
      .description =
          "Counts the text of FILE (standard input without FILE) as the character counter loads it:\n"
          "UTF-8 when the whole file is valid UTF-8, else Windows-1252; every line break counts as\n"
          "two characters (CR LF). Words are runs of characters other than blank, CR and LF.\n"
          "\n"
          "Examples:\n"
          "  webmaster count notes.txt\n"
          "  webmaster count --json < notes.txt",
      .options = {{.longName = "json",
                   .description = "Print one JSON object instead of four lines."}},
      .arguments = {{"FILE", "The text file; - for standard input.", 0, 1}},
  };
}

int RunCount(const ParsedArgs& args) {
  const std::vector<std::string>& files = args.Positionals();
  std::string name = "standard input";
  int fd = 0;
  if (!files.empty() && files.front() != "-") {
    name = files.front();
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(name + ": " + std::strerror(errno));
  }
  const fileio::Fd owner(fd == 0 ? -1 : fd);
  std::optional<std::uint64_t> nul;
  const textstats::TextCounts c = CountStream(fd, name, nul);
  if (nul)
    throw Failure(name + ": contains a NUL byte at offset " + std::to_string(*nul) +
                  "; not a text file");
  std::string out;
  if (args.IsSet("json")) {
    out = "{\"chars\":" + std::to_string(c.chars) + ",\"spaces\":" + std::to_string(c.spaces) +
          ",\"total\":" + std::to_string(c.total) + ",\"words\":" + std::to_string(c.words) +
          "}\n";
  } else {
    out = "Characters (no blanks): " + std::to_string(c.chars) +
          "\nBlanks: " + std::to_string(c.spaces) +
          "\nTotal characters: " + std::to_string(c.total) +
          "\nWords: " + std::to_string(c.words) + "\n";
  }
  Print(out);
  return 0;
}

}  // namespace cli
