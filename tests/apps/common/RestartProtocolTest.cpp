// The start-up step and the restart protocol between real processes, on copies of the probe
// program in a temporary folder.
#include <sys/mount.h>

#include <algorithm>
#include <cstring>

#include "ExeMod.h"
#include "ProcessHarness.h"

namespace {

using harness::ReadAll;
using harness::fs::path;

class RestartProtocol : public harness::ProbeFolder {};

bool IsExecutable(const path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) && (st.st_mode & S_IXOTH);
}

TEST_F(RestartProtocol, CommittedSectionReachesTheProgramFileThroughTheTemporaryCopy) {
  path prog = CopyProbe("prog");
  ASSERT_EQ(Run(prog, {}, {{"PROBE_SET_SECTION", "fresh data"}}), 0);
  ASSERT_TRUE(WaitForRun(prog, "deltemp"));

  EXPECT_EQ(runtime::SectionOf(ReadAll(prog), "TEST"), "fresh data");
  EXPECT_TRUE(IsExecutable(prog));
  EXPECT_FALSE(exists(dir / "temp0a0.exe"));
  // Three processes: the program, the temporary copy (never shows a loop), the program again.
  // The copy may write its line after the program it started, so order is not checked.
  ASSERT_TRUE(WaitUntil([&] { return Events("created").size() == 3; }));
  std::vector<harness::Line> created = Events("created");
  auto role = [&](const QString& args) {
    for (const harness::Line& l : created)
      if (l.value("args") == args) return l;
    ADD_FAILURE() << "no process started with \"" << args.toStdString() << "\"";
    return harness::Line();
  };
  EXPECT_EQ(role("").value("exe").toStdString(), prog.string());
  EXPECT_EQ(role("prog").value("exe").toStdString(), (dir / "temp0a0.exe").string());
  EXPECT_EQ(role("prog").value("ended"), "1");
  EXPECT_EQ(role("deltemp").value("exe").toStdString(), prog.string());
  EXPECT_EQ(Events("loop").size(), 2u);
  EXPECT_TRUE(Events("report").empty()) << ReadAll(report);
}

TEST_F(RestartProtocol, DeltempWithoutTemporaryCopyStartsAtOnce) {
  path prog = CopyProbe("prog");
  ASSERT_EQ(Run(prog, {"deltemp"}), 0);
  ASSERT_TRUE(WaitForRun(prog, "deltemp"));
  EXPECT_EQ(Events("loop").size(), 1u);
  EXPECT_TRUE(Events("report").empty()) << ReadAll(report);
}

TEST_F(RestartProtocol, DeltempInCapitalsLeavesTheTemporaryCopy) {
  path prog = CopyProbe("prog");
  harness::WriteAll(dir / "temp0a0.exe", "someone's file", harness::fs::perms(0644));
  ASSERT_EQ(Run(prog, {"DELTEMP"}), 0);
  ASSERT_TRUE(WaitForRun(prog, "DELTEMP"));
  EXPECT_EQ(ReadAll(dir / "temp0a0.exe"), "someone's file");
}

TEST_F(RestartProtocol, MixedCaseTemporaryNameTakesTheTemporaryCopyRole) {
  std::string section = runtime::StartMarker("TEST") + "from the copy" + runtime::EndMarker("TEST");
  path copy = CopyProbe("TeMp0A0.ExE", section);
  path prog = CopyProbe("prog");
  ASSERT_EQ(Run(copy, {"prog"}), 0);
  ASSERT_TRUE(WaitForRun(prog, "deltemp"));
  EXPECT_EQ(runtime::SectionOf(ReadAll(prog), "TEST"), "from the copy");
  EXPECT_TRUE(IsExecutable(prog));
  EXPECT_EQ(CreatedBy(copy).value("ended"), "1");
  // "deltemp" deletes "temp0a0.exe" by its exact name; on a case-sensitive disk the
  // mixed-case copy is another file and stays.
  EXPECT_TRUE(exists(copy));
}

TEST_F(RestartProtocol, TemporaryCopyRefusesAParameterThatIsNotAFileBesideIt) {
  harness::fs::create_directory(dir / "sub");
  harness::WriteAll(dir / "victim", "keep me", harness::fs::perms(0644));
  path copy = CopyProbe("temp0a0.exe", {}, dir / "sub");
  for (const QString& arg : QStringList{"../victim", (dir / "victim").c_str(), "temp0a0.exe"}) {
    ASSERT_EQ(Run(copy, {arg}), 0);
    std::vector<harness::Line> reports = Events("report");
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().value("text").contains(arg))
        << reports.back().value("text").toStdString();
  }
  EXPECT_EQ(ReadAll(dir / "victim"), "keep me");
  EXPECT_TRUE(exists(copy));
  EXPECT_TRUE(Events("loop").empty());
}

TEST_F(RestartProtocol, ReadOnlyProgramOnAWritableDiskGetsItsWriteBitBackAndRuns) {
  path prog = CopyProbe("prog");
  harness::fs::permissions(prog, harness::fs::perms(0555));
  ASSERT_EQ(Run(prog, {}), 0);
  ASSERT_TRUE(WaitForRun(prog, ""));
  struct stat st;
  ASSERT_EQ(stat(prog.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(exists(dir / "xdg"));
}

// A program on a file system mounted read-only (the counterpart of a CD) relaunches from its
// copy under $XDG_DATA_HOME: creating it on the first start, reusing it as it is later.
TEST_F(RestartProtocol, UnwritableProgramRelaunchesFromItsCopy) {
  path media = dir / "media";
  harness::fs::create_directory(media);
  if (mount("tmpfs", media.c_str(), "tmpfs", 0, "size=256m") != 0)
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  mounts.push_back(media);
  path prog = CopyProbe("prog", {}, media);
  if (mount(nullptr, media.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot remount read-only: " << std::strerror(errno);
  path copy = dir / "xdg" / "prog" / "prog";

  ASSERT_EQ(Run(prog, {"one", "two"}), 0);
  ASSERT_TRUE(WaitForRun(copy, ""));  // the program's own parameters are not passed on
  EXPECT_EQ(ReadAll(copy), harness::ProbeBytes());
  EXPECT_TRUE(IsExecutable(copy));
  EXPECT_EQ(CreatedBy(prog).value("ended"), "1");

  // Marked so that a rewrite would show; the second start must run this very file.
  std::string marked =
      ReadAll(copy) + runtime::StartMarker("MARK") + "kept" + runtime::EndMarker("MARK");
  harness::WriteAll(copy, marked, harness::fs::perms(0755));
  struct stat before;
  ASSERT_EQ(stat(copy.c_str(), &before), 0);
  harness::fs::remove(report);
  ASSERT_EQ(Run(prog, {}), 0);
  ASSERT_TRUE(WaitForRun(copy, ""));
  struct stat after;
  ASSERT_EQ(stat(copy.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadAll(copy), marked);
  EXPECT_TRUE(Events("report").empty()) << ReadAll(report);
}

// Folders without write permission do not stop root, so an immutable file stands for a
// temporary copy that cannot be deleted for a lasting reason.
TEST_F(RestartProtocol, UndeletableTemporaryCopyIsReportedAfterTheBoundAndTheProgramRuns) {
  path prog = CopyProbe("prog");
  path temp = CopyProbe("temp0a0.exe");
  if (!harness::SetImmutable(temp, true)) GTEST_SKIP() << "cannot make a file immutable here";
  ASSERT_EQ(Run(prog, {"deltemp"}), 0);
  ASSERT_TRUE(WaitForRun(prog, "deltemp", 30000));
  std::vector<harness::Line> reports = Events("report");
  ASSERT_EQ(reports.size(), 1u) << ReadAll(report);
  EXPECT_EQ(reports[0].value("kind"), "warning");
  EXPECT_TRUE(reports[0].value("text").contains(temp.c_str()))
      << reports[0].value("text").toStdString();
  EXPECT_TRUE(exists(temp));
}

TEST_F(RestartProtocol, ProgramThatCannotBeReplacedEndsTheTemporaryCopyWithANamedError) {
  std::string section = runtime::StartMarker("TEST") + "new" + runtime::EndMarker("TEST");
  path temp = CopyProbe("temp0a0.exe", section);
  path prog = CopyProbe("prog");
  if (!harness::SetImmutable(prog, true)) GTEST_SKIP() << "cannot make a file immutable here";
  ASSERT_EQ(Run(temp, {"prog"}), 1);
  std::vector<harness::Line> reports = Events("report");
  ASSERT_EQ(reports.size(), 1u) << ReadAll(report);
  EXPECT_EQ(reports[0].value("kind"), "error");
  EXPECT_TRUE(reports[0].value("text").contains(prog.c_str()))
      << reports[0].value("text").toStdString();
  EXPECT_TRUE(Events("created").empty());
  EXPECT_EQ(ReadAll(prog), harness::ProbeBytes());
}

// A disk with room for the program and its temporary copy but not for a third image: the new
// program is written beside the old one, so the failed write leaves the old program whole, and
// the temporary copy says why.
TEST_F(RestartProtocol, ADiskTooFullForTheNewProgramKeepsTheOldOneAndSaysWhy) {
  const std::size_t probe = harness::ProbeBytes().size();
  const std::string section =
      runtime::StartMarker("TEST") + std::string(2 << 20, 'b') + runtime::EndMarker("TEST");
  path disk = dir / "disk";
  harness::fs::create_directory(disk);
  const std::size_t room = 2 * probe + section.size() + (512 << 10);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(room)).c_str()) != 0)
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  mounts.push_back(disk);
  path prog = CopyProbe("prog", {}, disk);
  path temp = CopyProbe("temp0a0.exe", section, disk);
  ASSERT_EQ(ReadAll(temp).size(), probe + section.size()) << "the disk is too small for the test";

  ASSERT_EQ(Run(temp, {"prog"}), 1);
  std::vector<harness::Line> reports = Events("report");
  ASSERT_EQ(reports.size(), 1u) << ReadAll(report);
  EXPECT_EQ(reports[0].value("kind"), "error");
  const QString text = reports[0].value("text");
  EXPECT_TRUE(text.contains(prog.c_str())) << text.toStdString();
  EXPECT_TRUE(text.contains("No space left on device")) << text.toStdString();
  EXPECT_EQ(ReadAll(prog), harness::ProbeBytes());
  EXPECT_TRUE(IsExecutable(prog));
  std::vector<std::string> names;
  for (const auto& e : harness::fs::directory_iterator(disk)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"prog", "temp0a0.exe"}));
}

}  // namespace
