// Branded copies of the probe program started as real processes: the trailer's texts, the
// banner picture, and the banner installation through the restart protocol.
#include <QBuffer>
#include <QImage>

#include "Branding.h"
#include "ExeMod.h"
#include "ProcessHarness.h"

namespace {

using harness::ReadAll;
using harness::fs::path;

// Builds a real JPEG in memory so that the probe has a decodable banner; the probe reports its
// size as width x height, so Jpeg(120, 40) is expected back as "120x40".
std::string Jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 90, 200));
  for (int x = 0; x < width; x += 4)
    for (int y = 0; y < height; ++y) image.setPixelColor(x, y, QColor(250, 200, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT rather than ASSERT because this helper returns a value; a failed save leaves the
  // returned string empty, and the size checks of the calling test then fail as well.
  EXPECT_TRUE(image.save(&buffer, "JPG"));
  return bytes.toStdString();
}

// Wraps the scrambled picture between the JPG2 start and end markers; SectionOf later reads back
// exactly the scrambled bytes found between them.
std::string BannerSection(const std::string& picture) {
  return runtime::StartMarker("JPG2") + runtime::ScrambleText(picture) + runtime::EndMarker("JPG2");
}

// All state (the temporary folder, the report file, the process helpers) comes from ProbeFolder,
// which removes the folder again in TearDown.
class BrandedStart : public harness::ProbeFolder {};

// What a person sees, in the order of the report's keys.
void ExpectShown(const harness::Line& run, const QStringList& shown) {
  // The keys are matched to `shown` by position, so `shown` must hold at least six texts in this
  // order; the streamed key names the field that differs.
  const QStringList keys = {"title", "caption", "label", "linkCaption", "linkAddress", "banner"};
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(run.value(keys[i]), shown[i]) << keys[i].toStdString();
}

TEST_F(BrandedStart, ShowsTheBrandedTextsAndTheBannerAndLeavesTheUsersTxtFile) {
  // The quotes and the pipe inside the title must come back unchanged in the title, the caption
  // and the label, as checked below.
  std::string trailer =
      runtime::MakeTrailer({"Acme \"Pro\" | Tools", "Visit Acme", "https://acme.example/"});
  path prog = CopyProbe("prog", BannerSection(Jpeg(120, 40)) + trailer);
  // A text file next to the program with the same stem; its content and modification time are
  // compared after the run, so the branded start may neither rewrite nor touch it.
  harness::WriteAll(dir / "prog.txt", "the user's notes", harness::fs::perms(0644));
  auto mtime = last_write_time(dir / "prog.txt");

  // Run waits only for the first process, so WaitForRun with empty arguments then waits until a
  // process started with no arguments has run its loop and exited.
  ASSERT_EQ(Run(prog, {}, {{"PROBE_SCREENSHOT", (dir / "shot.png").c_str()}}), 0);
  ASSERT_TRUE(WaitForRun(prog, ""));
  const QString title = "Acme \"Pro\" | Tools";
  ExpectShown(LastRunOf(prog),
              {title, title, title, "Visit Acme", "https://acme.example/", "120x40"});
  // A valid banner and trailer must produce no report line at all.
  EXPECT_TRUE(Events("report").empty()) << ReadAll(report);
  EXPECT_EQ(ReadAll(dir / "prog.txt"), "the user's notes");
  EXPECT_EQ(last_write_time(dir / "prog.txt"), mtime);
  // The screenshot is copied out only on request, because TearDown deletes the whole folder.
  if (const char* keep = std::getenv("PROBE_KEEP_SCREENSHOT"))
    harness::fs::copy_file(dir / "shot.png", keep, harness::fs::copy_options::overwrite_existing);
}

// With nothing appended the probe shows its design texts, an empty link address and a 0x0 banner.
TEST_F(BrandedStart, UnbrandedProgramKeepsItsDesignTexts) {
  path prog = CopyProbe("prog");
  ASSERT_EQ(Run(prog, {}), 0);
  ASSERT_TRUE(WaitForRun(prog, ""));
  ExpectShown(LastRunOf(prog),
              {"Runtime Probe", "Probe window", "Design title", "Visit my website", "", "0x0"});
}

TEST_F(BrandedStart, UndecodableBannerIsReportedAndTheWindowsSetUpStillRuns) {
  // The markers are correct but the section holds no JPEG, so only decoding can fail.
  std::string notJpeg = runtime::StartMarker("JPG2") + runtime::ScrambleText("GIF89a not a jpeg") +
                        runtime::EndMarker("JPG2");
  path prog = CopyProbe("prog", notJpeg + runtime::MakeTrailer({"Branded"}));
  ASSERT_EQ(Run(prog, {}), 0);
  ASSERT_TRUE(WaitForRun(prog, ""));
  std::vector<harness::Line> reports = Events("report");
  // Exactly one error that names the program's path; the setup flag and the branded title show
  // that the window is still set up, with the banner left at 0x0.
  ASSERT_EQ(reports.size(), 1u) << ReadAll(report);
  EXPECT_EQ(reports[0].value("kind"), "error");
  EXPECT_TRUE(reports[0].value("text").contains(prog.c_str()));
  harness::Line run = LastRunOf(prog);
  EXPECT_EQ(run.value("setup"), "1");
  EXPECT_EQ(run.value("title"), "Branded");
  EXPECT_EQ(run.value("banner"), "0x0");
}

TEST_F(BrandedStart, InstalledBannerShowsAfterTheRestartAndTheBrandingStays) {
  std::string trailer = runtime::MakeTrailer({"Acme", "Visit Acme", "https://acme.example/"});
  path prog = CopyProbe("prog", BannerSection(Jpeg(16, 16)) + trailer);
  std::string picture = Jpeg(64, 32);
  harness::WriteAll(dir / "pic.jpg", picture, harness::fs::perms(0644));

  // The first process is told to install pic.jpg; the run to wait for afterwards is the restarted
  // one, started with the argument "deltemp".
  ASSERT_EQ(Run(prog, {"pic.jpg"}, {{"PROBE_INSTALL_BANNER", "1"}}), 0);
  ASSERT_TRUE(WaitForRun(prog, "deltemp"));
  harness::Line run = LastRunOf(prog);
  EXPECT_EQ(run.value("banner"), "64x32");
  EXPECT_EQ(run.value("title"), "Acme");
  EXPECT_EQ(run.value("linkAddress"), "https://acme.example/");
  EXPECT_TRUE(Events("report").empty()) << ReadAll(report);

  std::string file = ReadAll(prog);
  // The installed 64x32 picture replaces the 16x16 one that was there before.
  EXPECT_EQ(runtime::SectionOf(file, "JPG2"), runtime::ScrambleText(picture));
  // One banner section, directly in front of the trailer at the very end.
  EXPECT_EQ(file.find(runtime::StartMarker("JPG2")), file.rfind(runtime::StartMarker("JPG2")));
  EXPECT_EQ(file.substr(file.size() - trailer.size()), trailer);
  // The eight bytes just in front of the trailer must be the JPG2 end marker.
  EXPECT_EQ(file.substr(file.size() - trailer.size() - 8, 8), runtime::EndMarker("JPG2"));
  // The temporary copy used for the restart must be gone once the restarted run has finished.
  EXPECT_FALSE(exists(dir / "temp0a0.exe"));
}

TEST_F(BrandedStart, FileThatIsNotAJpegIsRefusedByNameAndNothingIsWritten) {
  path prog = CopyProbe("prog", runtime::MakeTrailer({"Acme"}));
  std::string before = ReadAll(prog);
  harness::WriteAll(dir / "notes.txt", "plain text, not a picture", harness::fs::perms(0644));

  ASSERT_EQ(Run(prog, {"notes.txt"}, {{"PROBE_INSTALL_BANNER", "1"}}), 0);
  std::vector<harness::Line> reports = Events("report");
  ASSERT_EQ(reports.size(), 1u) << ReadAll(report);
  EXPECT_EQ(reports[0].value("kind"), "error");
  EXPECT_TRUE(reports[0].value("text").contains("notes.txt"));
  EXPECT_EQ(ReadAll(prog), before);
  EXPECT_FALSE(exists(dir / "temp0a0.exe"));
  // One created and one exit event mean no restart was started after the refusal.
  EXPECT_EQ(Events("created").size(), 1u);
  EXPECT_EQ(Events("exit").size(), 1u);
}

TEST_F(BrandedStart, MissingPictureFileIsReportedByName) {
  path prog = CopyProbe("prog");
  // Run starts the program in "/", yet the report must name the file inside the program's folder,
  // so the relative name is resolved against that folder.
  ASSERT_EQ(Run(prog, {"absent.jpg"}, {{"PROBE_INSTALL_BANNER", "1"}}), 0);
  std::vector<harness::Line> reports = Events("report");
  ASSERT_EQ(reports.size(), 1u) << ReadAll(report);
  EXPECT_TRUE(reports[0].value("text").contains((dir / "absent.jpg").c_str()))
      << reports[0].value("text").toStdString();
  // With no picture to install, the program's bytes stay those of the plain probe.
  EXPECT_EQ(ReadAll(prog), harness::ProbeBytes());
}

}  // namespace
