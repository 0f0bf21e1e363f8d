#include "Cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TextImport.h"

namespace cli {

std::string Local(const QString& s) { return s.toStdString(); }

bool ParseCommand(QCommandLineParser& parser, const QString& usage, const QStringList& args,
                  int minPositional, int maxPositional) {
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  parser.addOption(help);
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

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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
  AppendUtf8(out, cp);
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  if (textstats::IsValidUtf8(bytes)) {
    while (p < end) {
      unsigned char c = *p;
      int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (p[i] & 0x3F);
      AppendEscaped(out, cp);
      p += extra + 1;
    }
  } else {
    for (; p < end; ++p) AppendEscaped(out, textstats::Windows1252ToUnicode(*p));
  }
  out += '"';
  return out;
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
