// No built program may hold a complete section marker: the section search over a program's
// own file must find appended sections only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> BuiltPrograms() {
  std::vector<fs::path> programs;
  const fs::path build = WEBMASTER_BUILD_DIR;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(build / "apps", ec)) {
    fs::path exe = entry.path() / entry.path().filename();
    fs::file_status st = fs::status(exe, ec);
    if (!ec && fs::is_regular_file(st) &&
        (st.permissions() & fs::perms::owner_exec) != fs::perms::none)
      programs.push_back(exe);
  }
  for (fs::path extra : {build / "cli" / "webmaster", fs::path(PROBE_PATH)})
    if (fs::is_regular_file(extra, ec)) programs.push_back(extra);
  return programs;
}

TEST(MarkerScan, NoBuiltProgramHoldsASectionMarker) {
  std::vector<fs::path> programs = BuiltPrograms();
  ASSERT_FALSE(programs.empty()) << "no program found under " << WEBMASTER_BUILD_DIR;
  // Built here from pieces, so that this test's own binary holds no marker either.
  std::string start = "SO!", end = "EO!";
  start += '#';
  end += '#';
  for (const fs::path& program : programs) {
    std::ifstream in(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_EQ(bytes.find(start), std::string::npos) << program << " holds " << start;
    EXPECT_EQ(bytes.find(end), std::string::npos) << program << " holds " << end;
  }
}

}  // namespace
