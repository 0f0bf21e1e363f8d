// The start-up step's decisions over a platform in memory: relaunch from read-only media,
// the "deltemp" parameter and the temporary-copy role, with their retry bounds.
#include <gtest/gtest.h>

#include "ExeMod.h"
#include "FakePlatform.h"

namespace {

using Log = std::vector<std::string>;
// kTemp is the temporary copy beside the program in /opt/tools; kCopy is RelaunchBase, then a
// folder named after the program file "prog", then that file name again.
const std::string kTemp = "/opt/tools/temp0a0.exe";
const std::string kCopy = "/home/user/.local/share/prog/prog";

class StartupStepTest : public testing::Test {
 protected:
  // SetUp runs after the members are built, so the scope is already installed when the program
  // file gets its image.
  void SetUp() override { platform.files[platform.exe].data = "program image"; }
  FakePlatform platform;
  FakePlatformScope scope{platform};
};

// StartupStep returns the problems it met; an empty list means none, and the change into the
// program's folder always comes first.
TEST_F(StartupStepTest, NothingToDoOnlyEntersTheProgramFolder) {
  EXPECT_TRUE(runtime::StartupStep().empty());
  EXPECT_EQ(platform.log, Log{"cd /opt/tools/"});
}

// The bit is not pinned, so clearing it works and the program runs where it is without a relaunch.
TEST_F(StartupStepTest, ReadOnlyProgramThatBecomesWritableRunsInPlace) {
  platform.files[platform.exe].readOnly = true;
  EXPECT_TRUE(runtime::StartupStep().empty());
  EXPECT_EQ(platform.log, (Log{"cd /opt/tools/", "clear-ro /opt/tools/prog"}));
  EXPECT_FALSE(platform.files[platform.exe].readOnly);
}

// The bit stays set, so the step makes the copy's folder, goes back into the program folder,
// writes the image as an executable and starts it with no arguments, dropping the ones given,
// before asking to end.
TEST_F(StartupStepTest, UnwritableProgramCreatesTheRelaunchCopyOnFirstUse) {
  platform.files[platform.exe].readOnly = true;
  platform.files[platform.exe].pinnedReadOnly = true;
  platform.args = {"ignored", "parameters"};
  EXPECT_TRUE(runtime::StartupStep().empty());
  EXPECT_EQ(platform.log, (Log{"cd /opt/tools/", "clear-ro /opt/tools/prog",
                               "mkdir /home/user/.local/share/prog/", "cd /opt/tools/",
                               "write " + kCopy + " +x", "start " + kCopy, "end"}));
  EXPECT_EQ(platform.files[kCopy].data, "program image");
}

// When kCopy already exists, there is no mkdir and no write: the older content is started as it
// is.
TEST_F(StartupStepTest, UnwritableProgramReusesAnExistingCopyWithoutRewritingIt) {
  platform.files[platform.exe].readOnly = true;
  platform.files[platform.exe].pinnedReadOnly = true;
  platform.files[kCopy].data = "an older copy";
  runtime::StartupStep();
  EXPECT_EQ(platform.log,
            (Log{"cd /opt/tools/", "clear-ro /opt/tools/prog", "start " + kCopy, "end"}));
  EXPECT_EQ(platform.files[kCopy].data, "an older copy");
}

// Here the program is the relaunch copy itself and stays read-only; the step works in the copy's
// folder and starts nothing.
TEST_F(StartupStepTest, UnwritableRelaunchCopyRunsWhereItIsInsteadOfStartingItself) {
  platform.exe = kCopy;
  platform.files[kCopy] = FakeFile{"image", true, true, true};
  runtime::StartupStep();
  EXPECT_EQ(platform.log, (Log{"cd /home/user/.local/share/prog/", "clear-ro " + kCopy}));
}

// Asking to end does not stop the step: it goes on and removes the temporary copy in the same
// call.
TEST_F(StartupStepTest, RelaunchGoesOnWithTheDeltempStep) {
  platform.files[platform.exe].readOnly = true;
  platform.files[platform.exe].pinnedReadOnly = true;
  platform.files[kCopy].data = "copy";
  platform.files[kTemp].data = "old copy";
  platform.args = {"deltemp"};
  runtime::StartupStep();
  EXPECT_EQ(platform.log, (Log{"cd /opt/tools/", "clear-ro /opt/tools/prog", "start " + kCopy,
                               "end", "remove " + kTemp}));
}

// When the first remove works, no clear-ro is needed.
TEST_F(StartupStepTest, DeltempDeletesTheTemporaryCopyAndRuns) {
  platform.files[kTemp].data = "old copy";
  platform.args = {"deltemp"};
  EXPECT_TRUE(runtime::StartupStep().empty());
  EXPECT_EQ(platform.log, (Log{"cd /opt/tools/", "remove " + kTemp}));
  EXPECT_FALSE(platform.Exists(kTemp));
}

// Without a temporary copy, there is no remove call and no wait.
TEST_F(StartupStepTest, DeltempWithoutTemporaryCopyStartsAtOnce) {
  platform.args = {"deltemp"};
  EXPECT_TRUE(runtime::StartupStep().empty());
  EXPECT_EQ(platform.log, Log{"cd /opt/tools/"});
  EXPECT_EQ(platform.waits, 0);
}

// With refusals 3, three removes fail with a 10 ms wait after each and the fourth works, so 3
// waits make 30 ms; the log runs cd, remove, then clear-ro.
TEST_F(StartupStepTest, DeltempRetriesEvery10msUntilThePreviousProcessLetsGo) {
  platform.files[kTemp] = FakeFile{"old copy", true, true, false, 3};
  platform.args = {"deltemp"};
  EXPECT_TRUE(runtime::StartupStep().empty());
  EXPECT_EQ(platform.waits, 3);
  EXPECT_EQ(platform.waitedMs, 30);
  EXPECT_FALSE(platform.Exists(kTemp));
  // The read-only bit is cleared after the first failed attempt.
  EXPECT_EQ(platform.log[2], "clear-ro " + kTemp);
}

// With refusals -1, the step waits until the total reaches kRetryLimitMs, then returns one problem
// naming the path and the error text and does not end.
TEST_F(StartupStepTest, DeltempGivesUpAfterTheBoundWithAWarningAndRuns) {
  platform.files[kTemp] = FakeFile{"old copy", false, true, false, -1};
  platform.args = {"deltemp"};
  std::vector<std::string> problems = runtime::StartupStep();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(kTemp), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("Text file busy"), std::string::npos) << problems[0];
  EXPECT_EQ(platform.waitedMs, runtime::kRetryLimitMs);
  EXPECT_TRUE(platform.Exists(kTemp));
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "end"), 0);
}

// Only the exact lower-case word "deltemp" counts as the parameter.
TEST_F(StartupStepTest, DeltempInCapitalsLeavesTheTemporaryCopy) {
  platform.files[kTemp].data = "old copy";
  for (const char* arg : {"DELTEMP", "Deltemp", "deltemp2"}) {
    platform.args = {arg};
    platform.log.clear();
    runtime::StartupStep();
    EXPECT_EQ(platform.log, Log{"cd /opt/tools/"}) << arg;
    EXPECT_TRUE(platform.Exists(kTemp)) << arg;
  }
}

// The temporary copy's file name is matched in any case. It writes its own image over the program
// named by the first argument, starts that with "deltemp" and ends, and the image is cleared each
// round so the new exe is read again.
TEST_F(StartupStepTest, TemporaryCopyInAnyCaseReplacesTheProgramAndStartsIt) {
  for (const char* name : {"temp0a0.exe", "TEMP0A0.EXE", "TeMp0A0.ExE"}) {
    platform.log.clear();
    runtime::ExeImage().clear();
    platform.exe = std::string("/opt/tools/") + name;
    platform.files[platform.exe].data = "new image";
    platform.files["/opt/tools/prog"] = FakeFile{"old image", true, true};
    platform.args = {"prog"};
    EXPECT_TRUE(runtime::StartupStep().empty()) << name;
    EXPECT_EQ(platform.log,
              (Log{"cd /opt/tools/", "write /opt/tools/prog +x", "start /opt/tools/prog deltemp",
                   "end"}))
        << name;
    EXPECT_EQ(platform.files["/opt/tools/prog"].data, "new image");
    EXPECT_TRUE(platform.files["/opt/tools/prog"].executable);
  }
}

// Running as the temporary copy, a "deltemp" argument never leads to a remove of kTemp.
TEST_F(StartupStepTest, TemporaryCopyNeverDeletesItselfOnDeltemp) {
  platform.exe = kTemp;
  platform.files[kTemp].data = "new image";
  platform.args = {"deltemp"};
  runtime::StartupStep();
  EXPECT_TRUE(platform.Exists(kTemp));
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "remove " + kTemp), 0);
}

// Five refused writes with 10 ms waits make 50 ms before the sixth write succeeds.
TEST_F(StartupStepTest, TemporaryCopyWaitsForTheProgramToBeReleased) {
  platform.exe = kTemp;
  platform.files[kTemp].data = "new image";
  platform.files["/opt/tools/prog"] = FakeFile{"old image", false, true, false, 5};
  platform.args = {"prog"};
  runtime::StartupStep();
  EXPECT_EQ(platform.waitedMs, 50);
  EXPECT_EQ(platform.files["/opt/tools/prog"].data, "new image");
}

// A write that is never allowed throws a FileError naming the program after kRetryLimitMs of
// waiting. The old image stays, the end request is the last log entry, and nothing is started.
TEST_F(StartupStepTest, TemporaryCopyThatCannotReplaceTheProgramRaisesANamedError) {
  platform.exe = kTemp;
  platform.files[kTemp].data = "new image";
  platform.files["/opt/tools/prog"] = FakeFile{"old image", false, true, false, -1};
  platform.args = {"prog"};
  try {
    runtime::StartupStep();
    FAIL() << "no error";
  } catch (const fileio::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("/opt/tools/prog"), std::string::npos) << e.what();
  }
  EXPECT_EQ(platform.waitedMs, runtime::kRetryLimitMs);
  EXPECT_EQ(platform.files["/opt/tools/prog"].data, "old image");
  EXPECT_EQ(platform.log.back(), "end");
  for (const std::string& line : platform.log) EXPECT_EQ(line.rfind("start", 0), std::string::npos);
}

// The first argument must be a plain file name other than the copy's own name in any case, so
// empty, absent, path-like or ".." arguments give one problem naming the argument. The log then
// holds only cd and end, and no file changes.
TEST_F(StartupStepTest, TemporaryCopyOnlyReplacesAPlainFileNameBesideIt) {
  platform.exe = kTemp;
  platform.files[kTemp].data = "new image";
  platform.files["/etc/passwd"].data = "root";
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {""},
                                        {"/etc/passwd"},
                                        {"../prog"},
                                        {"sub/prog"},
                                        {".."},
                                        {"temp0a0.exe"},
                                        {"TEMP0A0.exe"}}) {
    platform.args = args;
    platform.log.clear();
    std::vector<std::string> problems = runtime::StartupStep();
    EXPECT_EQ(platform.log, (Log{"cd /opt/tools/", "end"}));
    ASSERT_EQ(problems.size(), 1u);
    if (!args.empty() && !args[0].empty()) {
      EXPECT_NE(problems[0].find(args[0]), std::string::npos) << problems[0];
    }
  }
  EXPECT_EQ(platform.files["/etc/passwd"].data, "root");
  EXPECT_EQ(platform.files[kTemp].data, "new image");
}

// A program that does not exist yet is still written from the copy's image.
TEST_F(StartupStepTest, AMissingProgramIsWrittenByTheTemporaryCopy) {
  platform.exe = kTemp;
  platform.files[kTemp].data = "new image";
  platform.args = {"prog"};
  runtime::StartupStep();
  EXPECT_EQ(platform.files["/opt/tools/prog"].data, "new image");
}

}  // namespace
