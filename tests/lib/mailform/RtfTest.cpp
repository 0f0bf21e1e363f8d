/*
 * Checks the mail form's RTF writer and reader against each other and against an outside reader.
 * WriteRtf must produce exact bytes for a table of texts, and ReadRtf must give every written text
 * back. ReadRtf is also checked on hand-written RTF and on documents a word processor saved.
 * LoadMessage is checked deciding between RTF, UTF-8 and Windows-1252. The Unrtf fixture writes
 * our RTF to a temporary file and runs the unrtf tool on it, skipping when the tool is missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "FileTestSupport.h"
#include "MailForm.h"
#include "TextImport.h"

namespace {

namespace fs = std::filesystem;

// Every document WriteRtf makes starts with this header and ends with a closing brace; the tables
// give only what lies between.
const std::string kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";

// CrLf puts a CR before every LF, turning "a\nb" into "a\r\nb". A text that already holds CR LF
// would get two CRs, so it is given LF-only text.
std::string CrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(WriteRtf, Table) {
  const struct {
    std::string text, body;
  } cases[] = {
      {"", "\\par\r\n"},
      {"plain text", "plain text\\par\r\n"},
      {"{a}\\b", "\\{a\\}\\\\b\\par\r\n"},
      {"one\r\ntwo\nthree\r\n", "one\\par\r\ntwo\\par\r\nthree\\par\r\n\\par\r\n"},
      {"a\tb", "a\\tab b\\par\r\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC 5", "caf\\'e9 \\'80 5\\par\r\n"},
      {"\xCE\x9A\xE6\x97\xA5", "\\u922?\\u26085?\\par\r\n"},        // Greek, CJK
      {"\xEF\xBC\x8C", "\\u-244?\\par\r\n"},                        // above 32767: negative
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?\\par\r\n"},        // two surrogates
      {"\xC2\x81", "\\u129?\\par\r\n"},                             // no Windows-1252 byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mailform::WriteRtf(c.text), kHead + c.body + "}");
  }
}

// everyByte holds bytes 1 to 255, read as Windows-1252, without NUL, CR or LF. Lone CR or LF are
// left out because ReadRtf returns breaks only as CR LF, which is also why the other texts go
// through CrLf.
TEST(RtfRoundTrip, TextComesBackAsItWent) {
  std::string everyByte;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') everyByte += static_cast<char>(b);
  const std::string texts[] = {
      "",
      textstats::Windows1252ToUtf8(everyByte),
      CrLf("Hello *name*,\n\n{braces} \\par \\'e9 \\u8364? and a tab\there\n"),
      CrLf("\n\n"),
      CrLf("\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1\n"
           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\n"
           "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 \xD0\x9F\xD1\x80\xD0\xB8"),
      mailform::DefaultMessage(),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // ReadRtf drops the document's last break, which removes the \par WriteRtf puts after the
    // final line, so the text comes back without an added break.
    EXPECT_EQ(mailform::ReadRtf(mailform::WriteRtf(text)), text);
  }
}

TEST(ReadRtf, Table) {
  const struct {
    const char* what;
    std::string rtf, text;
  } cases[] = {
      {"delimiter space eaten, further blanks kept", "{\\rtf1 \\b  bold\\b0\\i x}", " boldx"},
      {"raw line breaks are not text", "{\\rtf1 a\r\nb\nc}", "abc"},
      {"par and line", "{\\rtf1 a\\par b\\line c\\par}", "a\r\nb\r\nc"},
      {"backslash before a line break", "{\\rtf1 a\\\nb}", "a\r\nb"},
      {"control symbols", "{\\rtf1 \\{\\}\\\\ a\\~b\\-c\\_d}", "{}\\ a\xC2\xA0" "bc\xE2\x80\x91" "d"},
      {"named characters", "{\\rtf1 \\emdash\\lquote x\\rquote\\bullet}",
       "\xE2\x80\x94\xE2\x80\x98x\xE2\x80\x99\xE2\x80\xA2"},
      {"hex then hex-looking text", "{\\rtf1 caf\\'e9abc}", "caf\xC3\xA9" "abc"},
      {"default code page 1252", "{\\rtf1\\ansi \\'80\\'93}", "\xE2\x82\xAC\xE2\x80\x9C"},
      {"Cyrillic code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"Central European code page", "{\\rtf1\\ansi\\ansicpg1250 \\'b9\\'9e}", "\xC4\x85\xC5\xBE"},
      {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'93\\'fa}",
       "\xE3\x81\x82\xE6\x97\xA5"},
      {"Mac code page", "{\\rtf1\\mac \\'8e}", "\xC3\xA9"},
      {"font charset", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset161 Greek;}}"
                       "\\'e1{\\f1 \\'e1}\\'e1}",
       "\xC3\xA1\xCE\xB1\xC3\xA1"},
      {"unicode with one fallback", "{\\rtf1 \\u945?\\u946 b}", "\xCE\xB1\xCE\xB2"},
      {"fallback of two, a hex counts as one", "{\\rtf1\\uc2 \\u945\\'81\\'82x}", "\xCE\xB1x"},
      {"fallback count ends with its group", "{\\rtf1 {\\uc2 \\u945 ab}\\u946 cd}",
       "\xCE\xB1\xCE\xB2" "d"},
      {"no fallback", "{\\rtf1\\uc0 \\u945 x}", "\xCE\xB1x"},
      {"negative value and surrogates", "{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
      {"surrogates across a fallback-count change", "{\\rtf1 \\uc0 \\u55357\\uc1 \\u56832\\'3f}",
       "\xF0\x9F\x98\x80"},
      {"lone surrogate", "{\\rtf1 \\u55357?x}", "\xEF\xBF\xBDx"},
      {"destinations skipped",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 "
       "Normal;}}{\\info{\\title T}{\\author A}}{\\header head}{\\*\\generator G}"
       "{\\*\\unknown {\\b nested}}{\\pict\\pngblip 89504e47}body}",
       "body"},
      {"field result kept, instruction skipped",
       "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt here}}.}", "see here."},
      {"binary data skipped", "{\\rtf1 a\\bin4 {}\\\\b}", "ab"},
      {"unknown words ignored", "{\\rtf1 \\foo123 \\bar-5 x\\pard\\plain y}", "xy"},
      {"tab and table cells", "{\\rtf1 a\\tab b\\cell c\\row}", "a\tb\tc"},
      {"only the document's last break is dropped", "{\\rtf1 a\\par\\par}", "a\r\n"},
      {"unbalanced braces", "{\\rtf1 a}}b{", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mailform::ReadRtf(c.rtf), c.text);
  }
}

// RTF written by a word processor (LibreOffice Writer, see rtf/make.sh) from our own texts.
TEST(ReadRtf, WordProcessorDocuments) {
  // Each fixture .rtf has a .txt with the same text in the directory MAILFORM_FIXTURES names; its
  // LF breaks become CR LF to match what ReadRtf returns.
  for (const char* name : {"plain", "accents", "nonlatin", "braces"}) {
    SCOPED_TRACE(name);
    const fs::path dir = MAILFORM_FIXTURES;
    const std::string rtf = filetest::Read(dir / (std::string(name) + ".rtf"));
    ASSERT_TRUE(mailform::IsRtf(rtf));
    EXPECT_EQ(mailform::ReadRtf(rtf), CrLf(filetest::Read(dir / (std::string(name) + ".txt"))));
  }
}

// RTF is recognised by its header, so "{\rt x}" stays text. Other bytes are read as UTF-8, or as
// Windows-1252 when they are not UTF-8. Every kind of break becomes CR LF, and a byte order mark
// is dropped.
TEST(LoadMessage, Table) {
  const struct {
    const char* what;
    std::string bytes, text;
  } cases[] = {
      {"RTF", "{\\rtf1\\ansi caf\\'e9\\par x}", "caf\xC3\xA9\r\nx"},
      {"UTF-8, line breaks of every kind", "caf\xC3\xA9\na\rb\r\nc", "caf\xC3\xA9\r\na\r\nb\r\nc"},
      {"Windows-1252", "caf\xE9 \x80\n", "caf\xC3\xA9 \xE2\x82\xAC\r\n"},
      {"byte order mark dropped", "\xEF\xBB\xBFhi", "hi"},
      {"almost RTF", "{\\rt x}", "{\\rt x}"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mailform::LoadMessage(c.bytes), c.text);
  }
}

// ---- Our RTF as a reference reader sees it.

class Unrtf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v unrtf >/dev/null 2>&1") != 0) GTEST_SKIP() << "unrtf is not installed";
    // The process id in the name keeps concurrent test runs from writing to one file.
    file_ = fs::temp_directory_path() / ("mailform_unrtf_" + std::to_string(getpid()) + ".rtf");
  }
  void TearDown() override { fs::remove(file_); }

  // Run writes WriteRtf(text) to the temporary file, runs command with the file's path in single
  // quotes, and returns everything it printed; a nonzero exit status fails the test.
  std::string Run(const std::string& text, const std::string& command) {
    filetest::Write(file_, mailform::WriteRtf(text));
    std::string out;
    FILE* pipe = popen((command + " '" + file_.string() + "'").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
  }

  fs::path file_;
};

// unrtf prints text as Latin-1 and a tab as blanks and a line break, so the comparable texts
// are Latin-1 ones without tabs.
TEST_F(Unrtf, TextOfLatin1DocumentsIsOurs) {
  // latin1 holds 0x20 to 0x7E and 0xA0 to 0xFF, where Windows-1252 and Latin-1 agree, so the
  // converted input and unrtf's Latin-1 output compare as the same bytes.
  std::string latin1;
  for (int b = 0x20; b < 0x100; ++b)
    if (b < 0x7F || b >= 0xA0) latin1 += static_cast<char>(b);
  const std::string texts[] = {
      "Hello *name*,\r\n\r\nThank you {for} \\your\\ interest in caf\xE9 cr\xE8me.\r\nBye",
      latin1,
      "\r\nstarts and ends with a break\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string out = Run(textstats::Windows1252ToUtf8(text), "unrtf --text");
    // unrtf --text prints a header closed by a line of dashes, and the text follows it.
    const std::string rule = "-----------------\n";
    const std::size_t body = out.find(rule);
    ASSERT_NE(body, std::string::npos) << out;
    std::string expected;
    // unrtf ends lines with LF alone and adds one break at the end.
    for (char c : text)
      if (c != '\r') expected += c;
    EXPECT_EQ(out.substr(body + rule.size()), expected + "\n");
  }
}

// Its HTML output holds characters beyond Latin-1 as entities; outside the Basic Multilingual
// Plane it writes each surrogate as an entity of its own, so emoji are not comparable there.
TEST_F(Unrtf, NonLatinTextOfOurDocumentsIsOurs) {
  // python3 runs unrtf --html and turns the body back into text: tags other than <br> are dropped,
  // <br> becomes LF, and entities are unescaped.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string text =
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83"
      "\xCE\xBC\xCE\xB5\r\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82"
      "\xAD\xE3\x82\xB9\xE3\x83\x88 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\r\n\xD0\x9F\xD1\x80\xD0"
      "\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC \xE2\x80\x9C{x}\xE2\x80\x9D \\";
  // Raw line breaks of the HTML are not text; <br> is.
  const std::string out =
      Run(text,
          "python3 -c \"import html,re,subprocess,sys; h=subprocess.run(['unrtf','--html',"
          "sys.argv[1]],capture_output=True,text=True,check=True).stdout; "
          "b=re.search(r'<body>(.*)</body>',h,re.S).group(1).replace(chr(10),''); "
          "sys.stdout.write(html.unescape(re.sub(r'<(?!br>)[^>]*>','',b).replace('<br>',chr(10))))\"");
  // The expected text is ours with the CRs removed, plus the final line break unrtf adds.
  std::string expected;
  for (char c : text)
    if (c != '\r') expected += c;
  EXPECT_EQ(out, expected + "\n");
}

}  // namespace
