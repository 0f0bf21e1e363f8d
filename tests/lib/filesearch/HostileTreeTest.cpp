// The walk over trees made to trip it up, on real temporary folders: each tree is walked to its
// end, every entry is reported once under its exact bytes, and nothing is opened but folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileSearch.h"
#include "FileTestSupport.h"

namespace fs = std::filesystem;
using namespace filesearch;

namespace {

// A chain of folders named "d", levels deep under top, with a file at its bottom.
void MakeChain(const fs::path& top, int levels, const char* leaf) {
  fs::create_directories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << "level " << i;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = openat(fd, leaf, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "leaf", 4), 4);
  close(file);
  close(fd);
}

// The entries a chain gives, relative to the root: "top/d", "top/d/d", ... and the file.
void ChainEntries(std::map<std::string, int>& entries, const std::string& top, int levels,
                  const std::string& leaf) {
  std::string path = top;
  for (int i = 0; i < levels; ++i) ++entries[path += "/d"];
  ++entries[path + "/" + leaf];
}

struct Walk {
  bool ok = false;
  std::map<std::string, int> entries;  // relative path, times reported
  int folders = 0;
  std::map<std::string, std::string> read;  // a file's bytes, read through DirFd while reported
  int descriptorsOutsideTheEvent = 0;
};

class HostileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filesearch-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  // The standard removal works through paths, which a deep tree outgrows.
  void TearDown() override { std::system(("rm -rf '" + root.string() + "'").c_str()); }

  Walk Run() {
    Walk w;
    TFileFinder finder;
    finder.SetRootPath(root.string());
    finder.FileNames = {"*"};
    const std::string prefix = root.string() + "/";
    finder.OnChangeFolder = [&](const std::string&) { ++w.folders; };
    finder.OnAcceptFile = [&](const TFileInformations& f) {
      w.descriptorsOutsideTheEvent += f.DirFd != -1;
      return true;
    };
    finder.OnFileFound = [&](const TFileInformations& f) {
      const std::string relative = (f.Path + f.Name).substr(prefix.size());
      ++w.entries[relative];
      if (!(f.Attr & faArchive)) return;
      // Files are opened from the listed folder's descriptor, however long their paths.
      const int fd = openat(f.DirFd, f.Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        w.read[relative] = "<unopened>";
        return;
      }
      char buffer[16];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      close(fd);
      w.read[relative] = std::string(buffer, n > 0 ? std::size_t(n) : 0);
    };
    w.ok = finder.Execute();
    return w;
  }

  fs::path root;
};

TEST_F(HostileTreeTest, EveryTreeIsWalkedToItsEnd) {
  const std::string longName(255, 'n');
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::map<std::string, int> entries;
    int folders;  // entered, the root included
  } cases[] = {
      {"links in a loop, and a link to its own folder",
       [](const fs::path& r) {
         fs::create_symlink("b", r / "a");
         fs::create_symlink("a", r / "b");
         fs::create_directory_symlink(".", r / "self");
       },
       {{"a", 1}, {"b", 1}, {"self", 1}},
       1},
      {"a FIFO, never opened",
       [](const fs::path& r) { ASSERT_EQ(mkfifo((r / "pipe").c_str(), 0644), 0); },
       {{"pipe", 1}},
       1},
      {"names holding a line break",
       [](const fs::path& r) {
         fs::create_directory(r / "two\nlines");
         filetest::Write(r / "two\nlines" / "x\n.txt", "leaf");
       },
       {{"two\nlines", 1}, {"two\nlines/x\n.txt", 1}},
       2},
      {"names that are not UTF-8",
       [](const fs::path& r) {
         fs::create_directory(r / "\xe9t\xe9");
         filetest::Write(r / "\xe9t\xe9" / "caf\xe9.txt", "leaf");
         filetest::Write(r / "\xff\xfe", "leaf");
       },
       {{"\xe9t\xe9", 1}, {"\xe9t\xe9/caf\xe9.txt", 1}, {"\xff\xfe", 1}},
       2},
      {"names of 255 bytes",
       [&](const fs::path& r) {
         fs::create_directory(r / longName);
         filetest::Write(r / longName / longName, "leaf");
       },
       {{longName, 1}, {longName + "/" + longName, 1}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    c.make(root);
    const Walk w = Run();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.entries, c.entries);
    EXPECT_EQ(w.folders, c.folders);
    for (const auto& [path, bytes] : w.read) EXPECT_EQ(bytes, "leaf") << path;
    EXPECT_EQ(w.descriptorsOutsideTheEvent, 0);
  }
}

// Paths past the system's limit: a chain of 3,000 folders (each the child of the folder listed
// just before it) and two chains side by side, whose folders alternate in the walk's order so
// that no folder's parent is the one listed before it.
TEST_F(HostileTreeTest, TreesDeeperThanThePathLimit) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, int>> chains;  // folder under the root, levels
  } cases[] = {
      {"one chain of 3,000 levels", {{"deep", 3000}}},
      {"two chains of 2,100 levels", {{"left", 2100}, {"right", 2100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::system(("rm -rf '" + root.string() + "'/*").c_str());
    std::map<std::string, int> expected;
    int folders = 1;
    for (const auto& [top, levels] : c.chains) {
      MakeChain(root / top, levels, "leaf.txt");
      ++expected[top];
      ChainEntries(expected, top, levels, "leaf.txt");
      folders += levels + 1;
    }
    ASSERT_GT(root.string().size() + 2 * c.chains[0].second, std::size_t(PATH_MAX));
    const Walk w = Run();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.folders, folders);
    EXPECT_TRUE(w.entries == expected) << w.entries.size() << " entries, " << expected.size()
                                       << " expected";
    EXPECT_EQ(w.read.size(), c.chains.size());
    for (const auto& [path, bytes] : w.read) EXPECT_EQ(bytes, "leaf") << path.size();
  }
}

}  // namespace
