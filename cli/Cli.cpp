/*
 * Shared helpers of the commands: signal handling, JSON string quoting, terminal-safe escaping,
 * reading input and writing standard output. InterruptGuard installs OnSignal for SIGINT and
 * SIGTERM, which keeps the first caught signal in one atomic that Signal reads, and its destructor
 * restores the saved handlers. JsonString copies valid UTF-8 in unescaped runs through
 * AppendJsonString and maps other text byte by byte from Windows-1252, with both paths going
 * through AppendEscaped. AppendPrintable uses FirstToEscape, scanning 16 bytes at a time, to find
 * where escaping must start.
 */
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

// One value for the whole process: each guard's constructor resets it to 0, and 0 means no signal
// was caught.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

void OnSignal(int signal) {
  int none = 0;
  // Only the first signal is kept, since the exchange succeeds only while the value is still 0.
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

// Does not check its input: bytes from 0x80 up, other than 0xC2, are copied as they are. The
// result is valid JSON text only for valid UTF-8, which JsonString checks first.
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
    // C2 85 decodes to (2 << 6) | 5 = 0x85 and is escaped, while C2 A9 decodes to 0xA9 and is
    // written back as the same two bytes.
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
  // Each byte of text that is not valid UTF-8 becomes one character, read as Windows-1252: a lone
  // 0xE9 becomes U+00E9.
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
    // max_epu8 against 0x1F equals 0x1F exactly for bytes 0 to 0x1F, an unsigned compare that SSE2
    // has no direct instruction for. movemask gives one bit per byte, and ctz picks the first hit.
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
  // FirstToEscape stops at every 0xC2, even before a printable character as in C2 A9; the loop
  // below copies such a byte unchanged.
  const std::size_t plain = FirstToEscape(value);
  out.append(value.substr(0, plain));
  for (std::size_t i = plain; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < value.size() &&
               static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
      // A C1 control, C2 followed by 0x80 to 0x9F, is written as the escape of its second byte
      // only: C2 85 gives \x85.
      escape(static_cast<unsigned char>(value[++i]));
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += value[i];
    }
  }
}

std::string ReadInput(const std::string& file, std::string& name) {
  // An empty name or "-" reads file descriptor 0. name is set for messages in both cases, and both
  // reads take the same kInputLimit.
  if (file.empty() || file == "-") {
    name = "standard input";
    return fileio::ReadWhole(0, name, fileio::kInputLimit);
  }
  name = file;
  return fileio::ReadWhole(name, fileio::kInputLimit);
}

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // readlink writes no NUL and truncates without an error, so a result that fills the whole
  // 4096-byte buffer is treated as a failure.
  if (n <= 0 || std::size_t(n) >= path.size())
    throw Failure(std::string("cannot find the program's own file: ") + std::strerror(errno));
  path.resize(std::size_t(n));
  // The link names an absolute path, so it holds a '/', and cutting at the last one keeps the
  // folder: /usr/bin/webmaster gives /usr/bin.
  path.resize(path.rfind('/'));
  return path;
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
