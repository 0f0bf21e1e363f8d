// The file layer: reads with a limit, names that fit, line-break styles, and rewrites that leave
// the old file whole when any step fails, for every library that rewrites files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BodyTag.h"
#include "ExeMod.h"
#include "FileIo.h"
#include "FileTestSupport.h"
#include "MailForm.h"
#include "Settings.h"
#include "Swap.h"

namespace {

namespace fs = std::filesystem;
using filetest::Names;
using filetest::Read;
using filetest::Write;

// Each test gets a fresh folder from mkdtemp. TearDown clears injected failures before it removes
// the folder, so a failure armed by a test that stopped early cannot reach the next test.
class FileIo : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/fileio-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    fileio::testing::ClearFailures();
    fs::remove_all(dir);
  }
  // P gives the full path of a name inside the test's own folder.
  std::string P(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

// ErrorOf runs f and gives the what() text of any std::exception it throws, or an empty string
// when f returns normally. Exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST_F(FileIo, ReadsStopAtTheLimitWithAMessageNamingIt) {
  Write(P("page.html"), std::string(3000, 'x'));
  // The limit is inclusive: a 3000-byte file is read whole with a limit of 3000, and a limit one
  // byte lower gives the error.
  EXPECT_EQ(fileio::ReadWhole(P("page.html"), 3000).size(), 3000u);
  EXPECT_EQ(ErrorOf([&] { fileio::ReadWhole(P("page.html"), 2999); }),
            P("page.html") + ": more than 2999 bytes, the most that is read of one input");
  // An endless input is cut off as well, without growing past the limit.
  const fileio::Fd zero(open("/dev/zero", O_RDONLY | O_CLOEXEC));
  // /dev/zero never reaches the end of the file, so only the limit stops this read. 3 << 20 is 3
  // MiB, and the message states the limit in MiB rather than in bytes.
  EXPECT_EQ(ErrorOf([&] { fileio::ReadWhole(zero.Get(), "standard input", std::size_t(3) << 20); }),
            "standard input: more than 3 MiB, the most that is read of one input");
  // The two readers word a folder differently: ReadWhole passes on the system's text, and ReadFile
  // gives its own.
  EXPECT_EQ(ErrorOf([&] { fileio::ReadWhole(dir.string()); }), dir.string() + ": Is a directory");
  EXPECT_EQ(ErrorOf([&] { fileio::ReadFile(dir.string()); }), dir.string() + ": it is a folder");
}

TEST_F(FileIo, TemporaryNamesFitBesideTheLongestName) {
  const std::string longest(255, 'n');
  // Three names are tried: one byte, exactly 255 bytes, and 254 bytes ending in two two-byte
  // characters. Each temporary name must stay within 255 bytes, be recognised as temporary, and
  // differ between two calls for the same name.
  for (const std::string& name : {std::string("a"), longest, std::string(250, 'x') + "\xC3\xA9\xC3\xA9"}) {
    const std::string temp = fileio::TemporaryName(name);
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(fileio::IsTemporaryName(temp)) << temp;
    EXPECT_NE(temp, fileio::TemporaryName(name));
  }
  // Cut where a character starts: no half of "é" is left at the end of the kept part.
  const std::string cut = fileio::TemporaryName(std::string(245, 'x') + "\xC3\xA9\xC3\xA9");
  // The name is 245 plus 4 bytes. Once kTemporaryTail is removed, the kept part must end on an
  // 'x', so the cut fell before a two-byte character and not between its bytes.
  EXPECT_EQ(cut.substr(0, cut.size() - fileio::kTemporaryTail).back(), 'x');
  Write(P(longest), "old");
  // Rewriting a file whose name is at the limit works and leaves only that file, so the temporary
  // name fitted and was renamed over it.
  fileio::WriteAtomically(P(longest), "new");
  EXPECT_EQ(Read(P(longest)), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{longest});
}

TEST_F(FileIo, LineBreakStyleIsTheFirstOne) {
  struct Case {
    std::string text;
    fileio::LineBreak style;
  };
  // Only the first break decides. "a\nb\r\n" is Lf although a CrLf follows, a "\r" not followed by
  // "\n" is Cr, and text with no break gives CrLf.
  for (const Case& c : std::vector<Case>{{"", fileio::LineBreak::CrLf},
                                         {"a\nb\r\n", fileio::LineBreak::Lf},
                                         {"a\r\nb\n", fileio::LineBreak::CrLf},
                                         {"a\rb\n", fileio::LineBreak::Cr},
                                         {"a\r", fileio::LineBreak::Cr}})
    EXPECT_EQ(fileio::DetectLineBreak(c.text), c.style) << c.text;
  std::string out;
  // Each of "\r\n", "\r" and "\n" becomes the given break. A "\n\r" pair counts as two breaks,
  // which is where the two final "\r\n" come from.
  fileio::AppendWithLineBreaks(out, "a\r\nb\rc\nd\n\r", "\r\n");
  EXPECT_EQ(out, "a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST_F(FileIo, ARewriteKeepsModeAndAddsExecuteBitsForPrograms) {
  Write(P("kept"), "old");
  chmod(P("kept").c_str(), 0640);
  // The rewrite keeps the old file's 0640 permission bits and adds no execute bit, because the
  // third argument is left out.
  fileio::WriteAtomically(P("kept"), "new");
  struct stat st;
  ASSERT_EQ(stat(P("kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // With the third argument true, the new file gets at least the owner's execute bit.
  fileio::WriteAtomically(P("prog"), "image", true);
  ASSERT_EQ(stat(P("prog").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

// A platform whose program is a file of the test's folder, started as the temporary copy.
class TempCopyPlatform : public runtime::SystemPlatform {
 public:
  // The program path is temp0a0.exe in the test's folder. Start, RequestEnd and WaitProcessing do
  // nothing, so StartupStep does its file work without starting or waiting for any process.
  explicit TempCopyPlatform(std::string folder) : folder_(std::move(folder)) {}
  std::string ExePath() override { return folder_ + "/temp0a0.exe"; }
  std::vector<std::string> Arguments() override { return {"prog"}; }
  void Start(const std::string&, const std::vector<std::string>&) override {}
  void RequestEnd() override {}
  void WaitProcessing(std::uint32_t) override {}

 private:
  std::string folder_;
};

// One library entry point that rewrites a file, with the name used in the generated test names.
struct Writer {
  const char* name;
  const char* file;  // the file the writer rewrites, holding "old %bodytag% old" before
  std::function<void(const std::string& dir)> run;
};

// Parameterised on writer and failing step, so that each writer meets each of the three failing
// steps.
class RewriteStepFails : public FileIo,
                         public testing::WithParamInterface<std::tuple<Writer, fileio::testing::Step>> {};

TEST_P(RewriteStepFails, TheOldFileStaysWholeAndTheErrorNamesItAndWhy) {
  const auto& [writer, step] = GetParam();
  const std::string before = "old %bodytag% old";
  Write(P(writer.file), before);
  chmod(P(writer.file).c_str(), 0755);
  // temp0a0.exe, the running copy the platform reports, is placed beside the file. names records
  // the folder before anything fails.
  Write(P("temp0a0.exe"), "new image");
  const std::vector<std::string> names = Names(dir);
  // The armed failure gives ENOSPC at the chosen step. It is cleared right after the run, so the
  // second run below meets no failure.
  fileio::testing::FailAt(step, ENOSPC);
  const std::string error = ErrorOf([&] { writer.run(dir.string()); });
  fileio::testing::ClearFailures();
  // The error must name the rewritten file and carry the system's text for ENOSPC. The file keeps
  // its old bytes, and the folder holds exactly its earlier names, so no temporary file is left
  // behind.
  EXPECT_NE(error.find(P(writer.file)), std::string::npos) << error;
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(Read(P(writer.file)), before);
  EXPECT_EQ(Names(dir), names);
  // And without a failing step the same writer does its work.
  EXPECT_EQ(ErrorOf([&] { writer.run(dir.string()); }), "");
  // The same writer then changes the file and again leaves no extra name, which shows the first
  // error came from the injected step.
  EXPECT_NE(Read(P(writer.file)), before);
  EXPECT_EQ(Names(dir), names);
}

const Writer kWriters[] = {
    {"swap", "page.html",
     [](const std::string& d) { swapcore::SwapFile(d + "/page.html", "old", "new", true); }},
    {"bodytag", "page.html",
     [](const std::string& d) { bodytag::InsertIntoFile(d + "/page.html", "<body>"); }},
    {"settings", "Settings.ini",
     [](const std::string& d) { density::SaveOptions(d + "/Settings.ini", density::Options{}); }},
    {"restart", "prog",
     [](const std::string& d) {
       // The platform is local to the lambda, so SetPlatform(nullptr) runs on both the normal and
       // the throwing exit. This keeps the global from pointing at a destroyed object.
       TempCopyPlatform platform(d);
       runtime::SetPlatform(&platform);
       // ExeImage is cleared first so that StartupStep starts without an image held over from a
       // previous call.
       runtime::ExeImage().clear();
       try {
         runtime::StartupStep();
       } catch (...) {
         runtime::SetPlatform(nullptr);
         throw;
       }
       runtime::SetPlatform(nullptr);
     }},
};

std::string StepName(const testing::TestParamInfo<RewriteStepFails::ParamType>& info) {
  // kSteps is indexed by the Step's integer value, so its order must follow the Step values. This
  // gives names such as swap_Write.
  static const char* const kSteps[] = {"Write", "Sync", "Rename"};
  return std::string(std::get<0>(info.param).name) + "_" +
         kSteps[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RewriteStepFails,
    testing::Combine(testing::ValuesIn(kWriters),
                     testing::Values(fileio::testing::Step::Write, fileio::testing::Step::Sync,
                                     fileio::testing::Step::Rename)),
    StepName);

// Every step's failure must leave the folder empty: the form's files appear together or not at
// all.
TEST_F(FileIo, TheFormsFilesAppearAllTogetherOrNotAtAll) {
  mailform::Values values;
  values.item = "Quill";
  values.fileUrl = "http://example.com/q.zip";
  values.ownerName = "Ann";
  values.ownerEmail = "ann@example.com";
  for (const auto step : {fileio::testing::Step::Write, fileio::testing::Step::Sync,
                          fileio::testing::Step::Rename}) {
    fileio::testing::FailAt(step, ENOSPC);
    EXPECT_NE(ErrorOf([&] { mailform::GenerateFiles(P("get.php"), values); }), "");
    fileio::testing::ClearFailures();
    EXPECT_TRUE(Names(dir).empty()) << static_cast<int>(step);
  }
  // A script name as long as a name may be leaves room for the temporary names; the secret
  // beside it cannot have its name, which is said, and nothing is written.
  const std::string longest = std::string(251, 's') + ".php";
  const std::string error = ErrorOf([&] { mailform::GenerateFiles(P(longest), values); });
  EXPECT_NE(error.find(std::string(251, 's') + "-secret.php: File name too long"),
            std::string::npos)
      << error;
  EXPECT_TRUE(Names(dir).empty());
  // With keepRobotsOut off, the same long script name succeeds, and the folder then holds the two
  // HTML pages and the script.
  values.options.keepRobotsOut = false;
  mailform::GenerateFiles(P(longest), values);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"dl2mlErr.html", "dl2mlSuc.html", longest}));
}

}  // namespace
