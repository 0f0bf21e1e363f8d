// A platform in memory for the start-up step's decisions: files, their read-only bit, files
// that refuse to be deleted, and a log of every call that changes something.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ExeMod.h"

// FakeFile is one file's state; tests fill it by position, as in FakeFile{"old copy", true, true,
// false, 3}, so the field order matters.
struct FakeFile {
  std::string data;
  bool readOnly = false;
  bool executable = false;
  bool pinnedReadOnly = false;  // the read-only bit cannot be cleared (a read-only medium)
  // Remove and WriteFile count this down on each refusal; at 0 the call succeeds, and since only
  // positive values are decremented, -1 or any other negative value refuses every time.
  int refusals = 0;             // failed delete attempts still to come; -1 for ever
};

class FakePlatform : public runtime::Platform {
 public:
  std::string exe = "/opt/tools/prog";
  std::vector<std::string> args;
  std::map<std::string, FakeFile> files;
  std::set<std::string> dirs;
  std::string relaunchBase = "/home/user/.local/share";
  // Only calls that change state are logged; Exists, IsReadOnly, ReadFile and WaitProcessing leave
  // no entry.
  std::vector<std::string> log;
  int waitedMs = 0;
  int waits = 0;

  std::string ExePath() override { return exe; }
  std::vector<std::string> Arguments() override { return args; }
  void SetCurrentDir(const std::string& dir) override { log.push_back("cd " + dir); }
  bool Exists(const std::string& path) override { return files.count(path) > 0; }
  bool IsReadOnly(const std::string& path) override {
    auto it = files.find(path);
    return it != files.end() && it->second.readOnly;
  }
  // The call is logged even when the file is absent or its bit is pinned and stays set.
  void ClearReadOnly(const std::string& path) override {
    log.push_back("clear-ro " + path);
    auto it = files.find(path);
    if (it != files.end() && !it->second.pinnedReadOnly) it->second.readOnly = false;
  }
  // An empty string means success and any other text is the error; removing an absent file also
  // succeeds.
  std::string Remove(const std::string& path) override {
    log.push_back("remove " + path);
    auto it = files.find(path);
    if (it == files.end()) return {};
    if (it->second.refusals != 0) {
      if (it->second.refusals > 0) --it->second.refusals;
      return "Text file busy";
    }
    files.erase(it);
    return {};
  }
  // The folder is only recorded; WriteFile does not check dirs, so a write into a folder never
  // made still succeeds.
  bool MakeDir(const std::string& path) override {
    log.push_back("mkdir " + path);
    dirs.insert(path);
    return true;
  }
  std::string ReadFile(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) throw fileio::FileError(path + ": No such file or directory");
    return it->second.data;
  }
  // A successful write replaces the whole entry, so readOnly and pinnedReadOnly go back to false
  // and refusals to 0; a refused write throws and keeps the old data.
  void WriteFile(const std::string& path, std::string_view data, bool executable) override {
    log.push_back("write " + path + (executable ? " +x" : ""));
    auto it = files.find(path);
    if (it != files.end() && it->second.refusals != 0) {
      if (it->second.refusals > 0) --it->second.refusals;
      throw fileio::FileError(path, {}, "Text file busy");
    }
    files[path] = FakeFile{std::string(data), false, executable};
  }
  void Start(const std::string& program, const std::vector<std::string>& arguments) override {
    std::string line = "start " + program;
    for (const auto& a : arguments) line += " " + a;
    log.push_back(line);
  }
  void RequestEnd() override { log.push_back("end"); }
  // Nothing sleeps: the wait only adds to the total and the count that tests compare.
  void WaitProcessing(std::uint32_t ms) override {
    waitedMs += static_cast<int>(ms);
    ++waits;
  }
  std::string RelaunchBase() override { return relaunchBase; }
};

// Installs a fake platform for one test and leaves a clean module behind.
struct FakePlatformScope {
  FakePlatform& platform;
  // The image is cleared before the platform is installed, so no image left by an earlier test is
  // reused.
  explicit FakePlatformScope(FakePlatform& p) : platform(p) {
    runtime::ExeImage().clear();
    runtime::SetPlatform(&p);
  }
  // The platform is removed first and the image cleared after, so the module holds nothing that
  // points at this test's platform.
  ~FakePlatformScope() {
    runtime::SetPlatform(nullptr);
    runtime::ExeImage().clear();
  }
};
