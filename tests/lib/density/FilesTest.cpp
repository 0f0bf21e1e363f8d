// What the tool keeps between runs (the options and the common-word list) and the report, as
// texts and as real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileIo.h"
#include "Report.h"
#include "Settings.h"

namespace {

using density::Options;

// expected is a whole Options compared with ==, so every field is checked in every row, including
// fields the text never mentions.
struct ReadCase {
  const char* name;
  std::string ini;
  Options expected;
};

// Options{} is colour 255, background 12639424, ticked. Reading never fails. Keys count only
// inside [Options], whose name and keys match ignoring case and blanks. Lines may end in CR LF, LF
// or a lone CR, and the first of two equal keys wins. A colour outside 0..16777215, or one that is
// not a number, keeps its default. The ticked=-3 row equals the defaults only because the default
// is ticked.
TEST(DensityOptions, ReadKeepsDefaultsForWhatIsMissingOrUnreadable) {
  const Options defaults;
  const ReadCase cases[] = {
      {"empty file", "", defaults},
      {"all keys", "[Options]\r\ncolor6=65280\r\ncolorbg=16777215\r\nticked=0\r\n",
       {65280, 16777215, false}},
      {"LF and lone CR line ends", "[Options]\ncolor6=1\rcolorbg=2\nticked=1", {1, 2, true}},
      {"names ignore case, blanks around", "[ options ]\r\nCOLOR6 = 7 \r\nTicked=0\r\n",
       {7, defaults.colorbg, false}},
      {"other sections hold the same keys", "[Other]\r\ncolor6=1\r\n[Options]\r\ncolorbg=5\r\n",
       {defaults.color6, 5, true}},
      {"invalid colours", "[Options]\r\ncolor6=red\r\ncolorbg=16777216\r\n", defaults},
      {"negative colour", "[Options]\r\ncolor6=-1\r\n", defaults},
      {"any non-zero integer is ticked", "[Options]\r\nticked=-3\r\n", defaults},
      {"unreadable tick keeps its default", "[Options]\r\nticked=no\r\n", defaults},
      {"first of two lines counts", "[Options]\r\ncolor6=3\r\ncolor6=4\r\n",
       {3, defaults.colorbg, true}},
      {"garbage", std::string("\0\xFF[=\r\n=\r\n[Options\r\n", 17), defaults},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(density::ReadOptions(c.ini), c.expected) << c.name;
}

// From an empty file the whole section is written with CR LF line ends. In an existing file, known
// keys keep their place and spelling and only get new values. Missing keys are inserted, always
// with CR LF, after the section's last key line. A file without the section gets it appended at
// the end.
TEST(DensityOptions, WriteKeepsEveryOtherLineAndOrdersNewKeys) {
  const Options o{255, 12639424, true};
  EXPECT_EQ(density::WriteOptions("", o),
            "[Options]\r\ncolor6=255\r\ncolorbg=12639424\r\nticked=1\r\n");
  // Known keys are rewritten where they stand, with their spelling; missing ones follow the
  // section's last key; other sections, keys and comments stay as they were.
  const std::string before =
      "; mine\n[Window]\nleft=3\n\n[OPTIONS]\nCOLORBG=1\nextra=yes\n\n[Last]\nx=1";
  // COLORBG=1 becomes COLORBG=2 where it stands and extra=yes is untouched. color6 and ticked go
  // right after extra=yes, ahead of the blank line before [Last], even though the file itself uses
  // LF.
  EXPECT_EQ(density::WriteOptions(before, Options{1, 2, false}),
            "; mine\n[Window]\nleft=3\n\n[OPTIONS]\nCOLORBG=2\nextra=yes\n"
            "color6=1\r\nticked=0\r\n\n[Last]\nx=1");
  // The input's last line has no break, so CR LF is added before the new section starts.
  EXPECT_EQ(density::WriteOptions("[Other]\r\nk=v", o),
            "[Other]\r\nk=v\r\n[Options]\r\ncolor6=255\r\ncolorbg=12639424\r\nticked=1\r\n");
}

// Each pass writes into the previous pass's output. So each pass checks that the values read back,
// that writing them again is a no-op, and, at the end, that [Other] survived every rewrite.
TEST(DensityOptions, WrittenFilesReadBackTheSame) {
  const Options samples[] = {{}, {0, 0, false}, {0xFFFFFF, 0x123456, true}};
  std::string ini = "[Other]\r\nk=v\r\n";
  for (const Options& o : samples) {
    ini = density::WriteOptions(ini, o);
    EXPECT_EQ(density::ReadOptions(ini), o);
    EXPECT_EQ(density::WriteOptions(ini, o), ini) << "writing again changes nothing";
  }
  EXPECT_NE(ini.find("[Other]\r\nk=v\r\n"), std::string::npos);
}

// Words in a phrase: read when 1 to 3, written only when chosen or already in the file, so
// that the file of a user who never chose phrases stays byte for byte as it was.
TEST(DensityOptions, PhraseIsReadInRangeAndWrittenOnlyWhenChosen) {
  // Values outside 1..3, unreadable values, and a phrase key outside [Options] all fall back to 1.
  const struct {
    const char* ini;
    int phrase;
  } reads[] = {{"[Options]\r\nphrase=3\r\n", 3},
               {"[Options]\r\nPHRASE = 2\r\n", 2},
               {"[Options]\r\nphrase=4\r\n", 1},
               {"[Options]\r\nphrase=0\r\n", 1},
               {"[Options]\r\nphrase=two\r\n", 1},
               {"[Other]\r\nphrase=2\r\n", 1}};
  for (const auto& r : reads) EXPECT_EQ(density::ReadOptions(r.ini).phrase, r.phrase) << r.ini;

  Options two;
  two.phrase = 2;
  // Unlike the default write from an empty file, which has three keys, a chosen phrase of 2 adds a
  // phrase line after ticked.
  const std::string chosen = density::WriteOptions("", two);
  EXPECT_EQ(chosen, "[Options]\r\ncolor6=255\r\ncolorbg=12639424\r\nticked=1\r\nphrase=2\r\n");
  EXPECT_EQ(density::ReadOptions(chosen), two);
  // Back to one word: the key is there, so it is rewritten rather than left saying 2.
  const std::string back = density::WriteOptions(chosen, Options{});
  // The phrase key is already present, so it is rewritten as 1. The output therefore differs from
  // a fresh write of the same defaults.
  EXPECT_EQ(back, "[Options]\r\ncolor6=255\r\ncolorbg=12639424\r\nticked=1\r\nphrase=1\r\n");
  EXPECT_EQ(density::ReadOptions(back), Options{});
}

// bytes is the raw file content, and words the expected entries as UTF-8.
struct CommonCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> words;
};

// A CR, an LF or a CR LF ends one entry. A final break adds no empty entry, but empty lines do, so
// "\r\r\n" ends one empty entry. UTF-8 bytes are kept, other bytes are read as Windows-1252, and a
// NUL ends the text.
TEST(DensityCommonWords, LinesOfTheFile) {
  const CommonCase cases[] = {
      {"empty file", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"no final break", "a\r\nb", {"a", "b"}},
      {"lone CR and LF", "a\rb\nc", {"a", "b", "c"}},
      {"empty lines are entries", "\r\na\r\n\r\n", {"", "a", ""}},
      {"a single break", "\n", {""}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"Windows-1252 decoded", "caf\xE9\r\n", {"caf\xC3\xA9"}},
      {"UTF-8 kept", "caf\xC3\xA9\r\n", {"caf\xC3\xA9"}},
      {"text ends at a NUL", std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
  };
  for (const CommonCase& c : cases) EXPECT_EQ(density::ParseCommonWords(c.bytes), c.words) << c.name;
  const std::vector<std::string> words = {"a", "", "Top", "caf\xC3\xA9"};
  // CR LF follows every entry, the last and empty ones included, so parsing the result gives the
  // same list back, and an empty list gives an empty file.
  EXPECT_EQ(density::FormatCommonWords(words), "a\r\n\r\nTop\r\ncaf\xC3\xA9\r\n");
  EXPECT_EQ(density::ParseCommonWords(density::FormatCommonWords(words)), words);
  EXPECT_EQ(density::FormatCommonWords({}), "");
}

// Each test gets a fresh directory of its own under /tmp, removed with everything in it
// afterwards.
class DensityFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    char pattern[] = "/tmp/density-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // Some tests make the directory read-only, and the owner's write permission must come back
    // before its contents can be removed.
    chmod(dir.c_str(), 0700);
    std::filesystem::remove_all(dir);
  }
  std::string Path(const char* name) const { return dir + "/" + name; }
  static std::string Read(const std::string& path) {
    // Binary mode keeps CR LF bytes as they are, so comparisons see the exact file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir;
};

// A missing file is not an error. Options fall back to defaults, and the common-word list has no
// value, which is different from an empty list. Saving an empty list creates an empty file that
// then loads as a present, empty list.
TEST_F(DensityFiles, MissingFilesGiveDefaultsAndSavingCreatesThem) {
  EXPECT_EQ(density::LoadOptions(Path("Settings.ini")), Options{});
  EXPECT_FALSE(density::LoadCommonWords(Path("common.dat")).has_value());
  density::SaveOptions(Path("Settings.ini"), Options{1, 2, false});
  density::SaveCommonWords(Path("common.dat"), {});
  EXPECT_EQ(density::LoadOptions(Path("Settings.ini")), (Options{1, 2, false}));
  ASSERT_TRUE(density::LoadCommonWords(Path("common.dat")).has_value());
  EXPECT_TRUE(density::LoadCommonWords(Path("common.dat"))->empty());
  EXPECT_EQ(Read(Path("common.dat")), "");
}

TEST_F(DensityFiles, SavingKeepsOtherSectionsOfTheFile) {
  // The temporary stream is flushed and closed at the end of this statement, before SaveOptions
  // reads the file.
  std::ofstream(Path("Settings.ini"), std::ios::binary) << "[Window]\r\nleft=3\r\n";
  density::SaveOptions(Path("Settings.ini"), Options{});
  EXPECT_EQ(Read(Path("Settings.ini")),
            "[Window]\r\nleft=3\r\n[Options]\r\ncolor6=255\r\ncolorbg=12639424\r\nticked=1\r\n");
}

// Mode 0500 keeps the existing file readable but forbids creating files in the directory. Saving
// must throw FileError with the path in its message and leave the old contents unchanged. Root
// ignores these permissions, so the test is skipped for it.
TEST_F(DensityFiles, AnUnwritableFolderNamesTheFileAndLeavesItAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  std::ofstream(Path("common.dat"), std::ios::binary) << "keep\r\n";
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  try {
    density::SaveCommonWords(Path("common.dat"), {"new"});
    // Reached only when the save returned without throwing.
    FAIL() << "no error";
  } catch (const fileio::FileError& e) {
    EXPECT_NE(std::string(e.what()).find(Path("common.dat")), std::string::npos) << e.what();
  }
  EXPECT_THROW(density::SaveOptions(Path("Settings.ini"), Options{}), fileio::FileError);
  EXPECT_EQ(Read(Path("common.dat")), "keep\r\n");
}

// A path below a regular file can't be created. The error must still name the full target path,
// and loading that path reads as missing, so it gives the defaults.
TEST_F(DensityFiles, AFolderThatIsAFileNamesTheFile) {
  std::ofstream(Path("plain"), std::ios::binary) << "x";
  const std::string target = Path("plain") + std::string("/Settings.ini");
  try {
    density::SaveOptions(target, Options{});
    FAIL() << "no error";
  } catch (const fileio::FileError& e) {
    EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
  }
  EXPECT_EQ(density::LoadOptions(target), Options{});
}

// A directory at the file's path loads as if the file were missing, but saving onto it throws.
TEST_F(DensityFiles, AFolderInPlaceOfAFileReadsAsMissing) {
  std::filesystem::create_directory(Path("Settings.ini"));
  std::filesystem::create_directory(Path("common.dat"));
  EXPECT_EQ(density::LoadOptions(Path("Settings.ini")), Options{});
  EXPECT_FALSE(density::LoadCommonWords(Path("common.dat")).has_value());
  EXPECT_THROW(density::SaveCommonWords(Path("common.dat"), {"a"}), fileio::FileError);
}

// The expected report header, byte for byte with CR LF line ends. Head fills in %T and %A.
const char kHead[] =
    "<html>\r\n<head>\r\n<title>%T</title>\r\n</head>\r\n<body>\r\n"
    "<body bgcolor=\"#3399FF\">\r\n<p>\r\n<center>\r\n"
    "<table border=\"0\" cellpadding=\"3\" cellspacing=\"0\" width=\"600\">\r\n<tr>\r\n"
    "<td colspan=\"2\" width=\"500\"><font face=\"Verdana\" size=\"2\"><b>Keyword Results for "
    "%A</b></font></td>\r\n</tr>\r\n";
const char kTail[] = "</table>\r\n</body>\r\n</html>\r\n";

// kHead holds one %T and one %A, so one find and replace for each fills them.
std::string Head(const std::string& title, const std::string& address) {
  std::string h = kHead;
  h.replace(h.find("%T"), 2, title);
  h.replace(h.find("%A"), 2, address);
  return h;
}

// One expected table row, with a word cell of width 150 and a count cell of width 343. The caller
// passes any escaping already done.
std::string RowLines(const std::string& word, const std::string& count) {
  return "<tr>\r\n<td width=\"150\"><font face=\"Verdana\" size=\"2\">" + word +
         "</font></td>\r\n<td width=\"343\"><font face=\"Verdana\" size=\"2\">" + count +
         "</font></td>\r\n</tr>\r\n";
}

TEST(DensityReport, LineForLine) {
  // With no rows only the header and the tail remain, and the callback argument may be left out.
  EXPECT_EQ(density::BuildReport("", "", {}), Head("", "") + kTail) << "no rows, no page";
  int served = 0;
  // The callback must run twice for these two rows, and the counts appear as plain decimals.
  EXPECT_EQ(density::BuildReport("My Page", "/home/me/page.html",
                                 {{"cat", 12}, {"caf\xC3\xA9", 1}}, [&] { ++served; }),
            Head("My Page", "/home/me/page.html") + RowLines("cat", "12") +
                RowLines("caf\xC3\xA9", "1") + kTail);
  EXPECT_EQ(served, 2);
}

// Title, address and words are all HTML-escaped for <, >, & and the double quote, so no raw
// "<script" survives anywhere in the report.
TEST(DensityReport, OutsideTextIsEscaped) {
  const std::string report = density::BuildReport(
      "<script>alert(1)</script> & \"x\"", "http://x/?q=<script>", {{"<script>", 2}, {"a&b", 1}});
  EXPECT_EQ(report,
            Head("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;",
                 "http://x/?q=&lt;script&gt;") +
                RowLines("&lt;script&gt;", "2") + RowLines("a&amp;b", "1") + kTail);
  EXPECT_EQ(report.find("<script"), std::string::npos);
}

// Entity decoding gives the title real angle brackets, so only the escaping in BuildReport keeps
// them out of the output. The second check finds the title escaped again.
TEST(DensityReport, ATitleDecodedFromEntitiesStaysText) {
  // The title's &lt;script&gt; is decoded by the text conversion into a word "<script>".
  density::Page page = density::LoadPage(
      "<title>&lt;script&gt;x&lt;/script&gt;</title><body>&lt;script&gt;</body>");
  density::Scan(page, {});
  const std::string report = density::BuildReport(page.title, "<script>", page.rows);
  EXPECT_EQ(report.find("<script"), std::string::npos) << report;
  EXPECT_NE(report.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << report;
}

}  // namespace
