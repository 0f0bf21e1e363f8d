#include "Cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <emmintrin.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FileIo.h"
#include "TextImport.h"

namespace cli {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte of 0x80..0xFF

}  // namespace

QString DecodeArgument(std::string_view bytes) {
  QString text;
  text.reserve(qsizetype(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    char32_t cp;
    const std::size_t n = textstats::Utf8SequenceAt(p, end, cp);
    if (n == 0) {
      text += QChar(char16_t(kEscapeBase + *p++));
      continue;
    }
    if (cp >= 0x10000) {
      text += QChar(QChar::highSurrogate(cp));
      text += QChar(QChar::lowSurrogate(cp));
    } else {
      text += QChar(char16_t(cp));
    }
    p += n;
  }
  return text;
}

QStringList DecodeArguments(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args += DecodeArgument(argv[i]);
  return args;
}

std::string Local(const QString& s) {
  std::string out;
  out.reserve(std::size_t(s.size()));
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i].unicode();
    char32_t cp = u;
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
      cp = QChar::surrogateToUcs4(u, s[++i].unicode());
    } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
      out += char(u - kEscapeBase);
      continue;
    } else if (QChar::isSurrogate(u)) {
      cp = 0xFFFD;  // no argument gives one; text made here might
    }
    textstats::AppendUtf8(out, cp);
  }
  return out;
}

namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

void OnSignal(int signal) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  caughtSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls under way go on; the handler goes after the first signal, so a second one ends the
  // process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, &savedInterrupt_);
  sigaction(SIGTERM, &action, &savedTerminate_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  sigaction(SIGTERM, &savedTerminate_, nullptr);
}

int InterruptGuard::Signal() const { return caughtSignal.load(); }

bool ParseCommand(QCommandLineParser& parser, const QString& usage, const QStringList& args,
                  int minPositional, int maxPositional) {
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  parser.addOption(help);
  if (args == QStringList{QStringLiteral("--list-options")}) {
    Print(Local(OptionNames(parser).join('\n') + '\n'));
    return false;
  }
  if (!parser.parse(QStringList{QStringLiteral("webmaster")} + args))
    throw UsageError(Local(parser.errorText()));
  if (parser.isSet(help)) {
    // The parser names the program by its path; the usage line names the subcommand.
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: ") + usage);
    Print(Local(text));
    return false;
  }
  const qsizetype n = parser.positionalArguments().size();
  if (n < minPositional) throw UsageError("missing argument");
  if (n > maxPositional)
    throw UsageError("unexpected argument '" + Local(parser.positionalArguments()[maxPositional]) +
                     "'");
  return true;
}

QStringList OptionNames(const QCommandLineParser& parser) {
  // The parser lists its options only in its help: a line per option that starts with two
  // blanks and a dash, names joined by ", " and the value name after a blank; a wrapped
  // description is indented further, and a blank line ends the list.
  QStringList names;
  const QStringList lines = parser.helpText().split(u'\n');
  const qsizetype start = lines.indexOf(QStringLiteral("Options:"));
  if (start < 0) return names;
  for (qsizetype i = start + 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
    if (!lines[i].startsWith(QLatin1String("  -"))) continue;
    const QString head = lines[i].mid(2).section(QStringLiteral("  "), 0, 0);
    for (const QString& name : head.split(QStringLiteral(", ")))
      names += name.section(u' ', 0, 0);
  }
  return names;
}

namespace {

void AppendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // C0 and C1 controls and DEL are written as escapes so that they stay visible.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    out += buf;
    return;
  }
  textstats::AppendUtf8(out, cp);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    // Runs that need no escape are copied whole: everything but controls, DEL, the quote, the
    // backslash and the lead byte 0xC2 of the C1 controls.
    const unsigned char* run = p;
    while (p < end && *p >= 0x20 && *p != '"' && *p != '\\' && *p != 0x7F && *p != 0xC2) ++p;
    out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
    if (p == end) break;
    if (*p == 0xC2 && p + 1 < end) {
      AppendEscaped(out, char32_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)));
      p += 2;
    } else {
      AppendEscaped(out, *p++);
    }
  }
  out += '"';
}

std::string JsonString(std::string_view bytes) {
  if (textstats::IsValidUtf8(bytes)) {
    std::string json;
    AppendJsonString(json, bytes);
    return json;
  }
  std::string out(1, '"');
  for (unsigned char c : bytes) AppendEscaped(out, textstats::Windows1252ToUnicode(c));
  out += '"';
  return out;
}

namespace {

// Where value first holds a byte that the terminal-safe form changes (C0 controls, DEL, the lead
// byte of the C1 controls, the backslash); most names and words hold none and are copied whole.
std::size_t FirstToEscape(std::string_view value) {
  const char* p = value.data();
  const std::size_t n = value.size();
  std::size_t i = 0;
  const __m128i controls = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F),
                c1 = _mm_set1_epi8(static_cast<char>(0xC2)), backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, controls), controls), _mm_cmpeq_epi8(v, del)),
        _mm_or_si128(_mm_cmpeq_epi8(v, c1), _mm_cmpeq_epi8(v, backslash)));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<unsigned>(__builtin_ctz(mask));
  }
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x20 || b == 0x7F || b == 0xC2 || b == '\\') return i;
  }
  return n;
}

}  // namespace

void AppendPrintable(std::string& out, std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  const std::size_t plain = FirstToEscape(value);
  out.append(value.substr(0, plain));
  for (std::size_t i = plain; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < value.size() &&
               static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
      escape(static_cast<unsigned char>(value[++i]));
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += value[i];
    }
  }
}

std::string ReadInput(const QString& file, std::string& name) {
  if (file.isEmpty() || file == QLatin1String("-")) {
    name = "standard input";
    return fileio::ReadWhole(0, name, fileio::kInputLimit);
  }
  name = Local(file);
  return fileio::ReadWhole(name, fileio::kInputLimit);
}


void Print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    throw Failure(std::string("standard output: ") + std::strerror(errno));
}

void FlushOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw Failure(std::string("standard output: ") + std::strerror(errno));
}

}  // namespace cli
