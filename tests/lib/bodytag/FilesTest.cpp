// The composer on real folders and files: what is listed and counted, what is written, what is
// left alone, and what is refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "BodyTag.h"
#include "FileIo.h"
#include "FileTestSupport.h"

namespace {

namespace fs = std::filesystem;
using filetest::AsNobody;
using filetest::Names;
using filetest::Read;
using filetest::Write;
using namespace std::string_literals;

struct stat Stat(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

// A time long past, so that a rewrite would show in the modification time.
void MakeOld(const fs::path& p) {
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class BodyTagFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bodytag-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    chmod(dir.c_str(), 0755);
  }
  void TearDown() override {
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
  // The FileError text of a call, empty when it throws none.
  static std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const fileio::FileError& e) {
      return e.what();
    }
    return {};
  }
  fs::path dir;
};

TEST_F(BodyTagFiles, ListsByMaskThenInTheFolderOrderAndCounts) {
  Write(dir / "c.shtml", "%bodytag%");
  Write(dir / "b.htm", "<html>\r\n%bodytag%\r\n");
  Write(dir / "a.html", "a\n%bodytag%\n");
  Write(dir / "d.HTML", "%BODYTAG%");
  Write(dir / "z.HtM", "none");
  Write(dir / "y.html", "none");
  Write(dir / "target.txt", "%bodytag%");
  fs::create_symlink("target.txt", dir / "g.html");
  // Never listed: other endings, hidden names, folders, FIFOs, links to nothing or to a folder.
  Write(dir / "e.html.bak", "%bodytag%");
  Write(dir / "htm", "%bodytag%");
  Write(dir / ".hidden.html", "%bodytag%");
  fs::create_directory(dir / "x.html");
  ASSERT_EQ(mkfifo((dir / "f.html").c_str(), 0644), 0);
  fs::create_symlink("missing", dir / "i.htm");
  fs::create_symlink("x.html", dir / "h.shtml");

  // Within a mask the names come in the order the folder lists them.
  std::vector<std::string> expected;
  for (const std::vector<std::string>& group :
       {std::vector<std::string>{"a.html", "d.HTML", "g.html", "y.html"},
        std::vector<std::string>{"b.htm", "z.HtM"}, std::vector<std::string>{"c.shtml"}})
    for (const auto& e : fs::directory_iterator(dir))
      if (std::find(group.begin(), group.end(), e.path().filename()) != group.end())
        expected.push_back(e.path().filename());

  const std::vector<std::string> listed = bodytag::ListHtmlFiles(dir.string() + "/");
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(bodytag::ListHtmlFiles(dir.string()), expected);

  // a.html, b.htm, c.shtml and the link's target hold it; the capital placeholder does not count.
  bodytag::FolderCounts counts = bodytag::CountFolder(dir.string(), listed);
  EXPECT_EQ(counts.files, 7u);
  EXPECT_EQ(counts.withPlaceholder, 4u);

  Write(dir / "new.htm", "x%bodytag%");
  counts = bodytag::CountFolder(dir.string() + "/", bodytag::ListHtmlFiles(dir.string()));
  EXPECT_EQ(counts.files, 8u);
  EXPECT_EQ(counts.withPlaceholder, 5u);
}

TEST_F(BodyTagFiles, TheThreeMasksInTheirOrder) {
  Write(dir / "c.shtml", "");
  Write(dir / "b.htm", "");
  Write(dir / "a.html", "");
  EXPECT_EQ(bodytag::ListHtmlFiles(dir.string()),
            (std::vector<std::string>{"a.html", "b.htm", "c.shtml"}));
}

TEST_F(BodyTagFiles, FolderAndFileErrorsNameThePath) {
  const std::string missing = (dir / "nothing").string();
  EXPECT_NE(ErrorOf([&] { bodytag::ListHtmlFiles(missing); }).find(missing + ": No such file"),
            std::string::npos);
  // A file listed earlier and gone by the time it is counted.
  Write(dir / "a.html", "%bodytag%");
  const std::string gone = (dir / "gone.html").string();
  EXPECT_NE(ErrorOf([&] { bodytag::CountFolder(dir.string(), {"a.html", "gone.html"}); })
                .find(gone + ": No such file"),
            std::string::npos);
}

TEST_F(BodyTagFiles, AFileWithoutPlaceholderIsNeverWritten) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"lf.html", "<html>\n<body>\n</html>\n"},
      {"capital.html", "<html>\r\n%BODYTAG%\r\n"},
      {"picture.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\r\n\x01"s},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / c.name;
    Write(p, c.bytes);
    MakeOld(p);
    const struct stat before = Stat(p);
    EXPECT_FALSE(bodytag::InsertIntoFile(p.string(), "<body>\r\n")) << c.name;
    const struct stat after = Stat(p);
    EXPECT_EQ(Read(p), c.bytes) << c.name;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.name;
  }
}

TEST_F(BodyTagFiles, InsertReplacesTheFirstPlaceholderKeepingBytesAndPermissions) {
  const fs::path p = dir / "page.html";
  // A NUL byte before the placeholder and a second placeholder after it.
  const std::string bytes = "<html>\n\0x\n%bodytag%\n%bodytag%\0\n"s;
  Write(p, bytes);
  ASSERT_EQ(chmod(p.c_str(), 0640), 0);
  const ino_t before = Stat(p).st_ino;
  ASSERT_TRUE(bodytag::InsertIntoFile(p.string(), "<body a=\"1\">\r\n"));
  EXPECT_EQ(Read(p), "<html>\n\0x\n<body a=\"1\">\n\n%bodytag%\0\n"s);
  EXPECT_EQ(Stat(p).st_mode & 07777, 0640u);
  // Renamed into place, and nothing left beside it.
  EXPECT_NE(Stat(p).st_ino, before);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"page.html"});

  // The second insert finds the other placeholder; a third finds none and writes nothing.
  ASSERT_TRUE(bodytag::InsertIntoFile(p.string(), ""));
  MakeOld(p);
  EXPECT_FALSE(bodytag::InsertIntoFile(p.string(), "<body>"));
  EXPECT_EQ(Read(p), "<html>\n\0x\n<body a=\"1\">\n\n\0\n"s);
  EXPECT_EQ(Stat(p).st_mtim.tv_sec, 1000000000);
}

TEST_F(BodyTagFiles, ARewrittenFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to someone else";
  const fs::path p = dir / "theirs.html";
  Write(p, "%bodytag%");
  ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(bodytag::InsertIntoFile(p.string(), "T"));
  EXPECT_EQ(Stat(p).st_uid, 65534u);
  EXPECT_EQ(Stat(p).st_gid, 65534u);
}

TEST_F(BodyTagFiles, ALinkStaysALinkAndItsTargetIsWritten) {
  Write(dir / "real.html", "%bodytag%");
  fs::create_symlink("real.html", dir / "link.html");
  ASSERT_TRUE(bodytag::InsertIntoFile((dir / "link.html").string(), "T"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.html"));
  EXPECT_EQ(Read(dir / "real.html"), "T");
}

TEST_F(BodyTagFiles, RefusalsNameTheFileAndLeaveItWhole) {
  const fs::path readOnly = dir / "read-only.html";
  Write(readOnly, "a%bodytag%b");
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  // Refused even by the superuser, who could write it.
  EXPECT_EQ(ErrorOf([&] { bodytag::InsertIntoFile(readOnly.string(), "T"); }),
            readOnly.string() + ": cannot be written: the file is read-only");
  EXPECT_EQ(Read(readOnly), "a%bodytag%b");
  EXPECT_EQ(Stat(readOnly).st_mode & 07777, 0444u);

  const std::string missing = (dir / "missing.html").string();
  EXPECT_EQ(ErrorOf([&] { bodytag::InsertIntoFile(missing, "T"); }),
            missing + ": No such file or directory");
  fs::create_directory(dir / "folder.html");
  EXPECT_EQ(ErrorOf([&] { bodytag::InsertIntoFile((dir / "folder.html").string(), "T"); }),
            (dir / "folder.html").string() + ": it is a folder");
  // A FIFO is turned away at once rather than waited on.
  ASSERT_EQ(mkfifo((dir / "fifo.html").c_str(), 0644), 0);
  EXPECT_EQ(ErrorOf([&] { bodytag::InsertIntoFile((dir / "fifo.html").string(), "T"); }),
            (dir / "fifo.html").string() + ": it is not a regular file");
  EXPECT_EQ(ErrorOf([&] { bodytag::FileHoldsPlaceholder((dir / "fifo.html").string()); }),
            (dir / "fifo.html").string() + ": it is not a regular file");
  EXPECT_FALSE(ErrorOf([] { bodytag::InsertIntoFile("", "T"); }).empty());
}

TEST_F(BodyTagFiles, AFolderThatTakesNoNewFileLeavesTheFileWhole) {
  const fs::path p = dir / "page.html";
  Write(p, "a%bodytag%b");
  ASSERT_EQ(chmod(p.c_str(), 0666), 0);
  // Someone who may write the file but not create the temporary file beside it.
  const int status = AsNobody([&] {
    const std::string error = ErrorOf([&] { bodytag::InsertIntoFile(p.string(), "T"); });
    if (error.find(p.string() + ": ") != 0) return 1;
    return Read(p) == "a%bodytag%b" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"page.html"});
}

TEST_F(BodyTagFiles, AFileThatCannotBeReadIsNamed) {
  const fs::path p = dir / "secret.html";
  Write(p, "%bodytag%");
  ASSERT_EQ(chmod(p.c_str(), 0600), 0);
  const int status = AsNobody([&] {
    const std::string insert = ErrorOf([&] { bodytag::InsertIntoFile(p.string(), "T"); });
    const std::string count = ErrorOf([&] { bodytag::CountFolder(dir.string(), {"secret.html"}); });
    const std::string expected = p.string() + ": Permission denied";
    return insert == expected && count == expected ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read(p), "%bodytag%");
}

}  // namespace

namespace {

TEST_F(BodyTagFiles, AFolderInsertionWritesOnlyInsideTheFolderAndEachFileOnce) {
  const fs::path site = dir / "site";
  fs::create_directory(site);
  Write(dir / "outside.html", "%bodytag%");
  fs::create_symlink(dir / "outside.html", site / "out.html");
  fs::create_symlink(site / "nowhere.html", site / "dangling.html");
  fs::create_symlink("loop.html", site / "loop.html");
  Write(site / "a.html", "%bodytag% %bodytag%");
  fs::create_symlink("a.html", site / "b.html");
  const std::string longName = std::string(250, 'n') + ".html";
  for (const std::string& name : {"new\nline.html"s, "caf\xe9.html"s, longName})
    Write(site / name, "%bodytag%");

  // The listing drops the dangling link; the run is given it anyway, as a file removed in
  // between would be.
  std::vector<std::string> names = bodytag::ListHtmlFiles(site.string());
  names.push_back("dangling.html");
  names.push_back("loop.html");
  bodytag::FolderInsertion run(site.string());
  std::map<std::string, std::string> outcome;
  for (const std::string& name : names) {
    switch (run.Insert(name, "T")) {
      case bodytag::FolderInsertion::Outcome::Written: outcome[name] = "written"; break;
      case bodytag::FolderInsertion::Outcome::Unchanged: outcome[name] = "unchanged"; break;
      case bodytag::FolderInsertion::Outcome::Skipped: outcome[name] = run.SkipReason(); break;
    }
  }
  EXPECT_EQ(outcome["out.html"], "the link leads outside the folder, to " + (dir / "outside.html").string());
  EXPECT_EQ(outcome["dangling.html"], "the link leads to no file");
  EXPECT_EQ(outcome["loop.html"], "the link leads round in a loop");
  EXPECT_EQ(Read(dir / "outside.html"), "%bodytag%");
  // a.html and the link to it are one file: the tag goes in once, in its first placeholder.
  EXPECT_EQ(Read(site / "a.html"), "T %bodytag%");
  EXPECT_EQ(int(outcome["a.html"] == "written") + int(outcome["b.html"] == "written"), 1);
  for (const std::string& name : {"new\nline.html"s, "caf\xe9.html"s, longName}) {
    EXPECT_EQ(outcome[name], "written") << name;
    EXPECT_EQ(Read(site / name), "T") << name;
  }
  EXPECT_EQ(Names(site).size(), 8u);  // no temporary file left
}

}  // namespace
