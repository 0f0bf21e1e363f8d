#include "ExeMod.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

extern char** environ;

namespace runtime {

namespace {

// Kept in lower case and upper-cased at run time through a volatile read, so that no complete
// marker is ever compiled into a program: a search over the executable finds appended
// sections only.
constexpr char kStartPrefix[] = "so!#";
constexpr char kEndPrefix[] = "eo!#";
constexpr char kNameEnd = static_cast<char>(0xB6);

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Prefix(const char* lower) {
  std::string out;
  const volatile char* p = lower;
  for (int i = 0; i < 4; ++i) out += p[i];
  return out;
}

std::string SystemReason() { return std::strerror(errno); }

std::string Folder(const std::string& path) {
  const std::string folder = fileio::FolderOf(path);
  return folder.empty() ? std::string("./") : folder;
}

std::string Resolve(const std::string& fileName) {
  if (!fileName.empty() && fileName[0] == '/') return fileName;
  return ProgramFolder() + fileName;
}

SystemPlatform& DefaultPlatform() {
  static SystemPlatform platform;
  return platform;
}

Platform* installed = nullptr;

// Tries to delete a file until it is gone, clearing its read-only bit after a failed attempt.
// Returns the last reason when it is still there after the retry limit.
std::string RemoveWithRetry(Platform& p, const std::string& path) {
  std::string reason;
  for (int waited = 0;; waited += 10) {
    if (!p.Exists(path)) return {};
    reason = p.Remove(path);
    if (reason.empty() && !p.Exists(path)) return {};
    if (p.IsReadOnly(path)) p.ClearReadOnly(path);
    if (waited >= kRetryLimitMs) return reason.empty() ? "it is still there" : reason;
    p.WaitProcessing(10);
  }
}

// Writes a program image over path until it is in place; returns the last reason when it is not
// after the retry limit (a program that is still running may hold its file for a moment).
std::string ReplaceWithRetry(Platform& p, const std::string& path, std::string_view image) {
  for (int waited = 0;; waited += 10) {
    std::string reason;
    try {
      p.WriteFile(path, image, true);
      return {};
    } catch (const FileError& e) {
      reason = e.Reason().empty() ? e.what() : e.Reason();
    }
    if (waited >= kRetryLimitMs) return reason;
    p.WaitProcessing(10);
  }
}

// A parameter naming the program to replace must be a plain file name in the program's folder,
// and never the temporary copy itself.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && UpperAscii(name) != kTempNameUpper;
}

}  // namespace

Platform& CurrentPlatform() { return installed ? *installed : DefaultPlatform(); }
void SetPlatform(Platform* platform) { installed = platform; }

// ---- the system's services

std::string SystemPlatform::ExePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) throw FileError("/proc/self/exe: " + SystemReason());
  std::string path(buf, static_cast<std::size_t>(n));
  // Once the file is gone (the temporary copy is deleted while it still runs), the kernel marks
  // the name; the program's name is still the one it was started as.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted) && access(path.c_str(), F_OK) != 0)
    path.resize(path.size() - kDeleted.size());
  return path;
}

std::vector<std::string> SystemPlatform::Arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

void SystemPlatform::SetCurrentDir(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) throw FileError(dir + ": " + SystemReason());
}

bool SystemPlatform::Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool SystemPlatform::IsReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & S_IWUSR) == 0) return true;
  // A file system mounted read-only (the counterpart of a CD) makes the file read-only
  // whatever its bits say. A file that merely belongs to someone else (a program installed
  // for all users) is not: it has no read-only attribute to clear.
  return access(path.c_str(), W_OK) != 0 && errno == EROFS;
}

void SystemPlatform::ClearReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), st.st_mode | S_IWUSR);
}

std::string SystemPlatform::Remove(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return SystemReason();
}

bool SystemPlatform::MakeDir(const std::string& path) {
  std::string partial;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      partial = path.substr(0, i);
      if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

std::string SystemPlatform::ReadFile(const std::string& path) {
  struct stat st;
  return fileio::ReadRegular(path, path, st);
}

void SystemPlatform::WriteFile(const std::string& path, std::string_view data, bool executable) {
  fileio::WriteAtomically(path, data, executable);
}

void SystemPlatform::Start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Detached: in its own session, and not a child of ours (the starter ends right after).
  pid_t middle = fork();
  if (middle < 0) return;
  if (middle == 0) {
    setsid();
    posix_spawn_file_actions_t* none = nullptr;
    pid_t child;
    int rc = posix_spawn(&child, program.c_str(), none, nullptr, argv.data(), environ);
    _exit(rc == 0 ? 0 : 127);
  }
  int status;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

void SystemPlatform::RequestEnd() {
  endRequested_ = true;
  if (endHook) endHook();
}

void SystemPlatform::WaitProcessing(std::uint32_t ms) {
  if (waitHook)
    waitHook(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string SystemPlatform::RelaunchBase() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}

// ---- the payload store

std::string& ExeImage() {
  static std::string image;
  return image;
}

std::string ProgramFolder() { return Folder(CurrentPlatform().ExePath()); }

std::string ProgramFileName() {
  std::string exe = CurrentPlatform().ExePath();
  return exe.substr(exe.rfind('/') + 1);
}

std::string RelaunchPath() {
  std::string name = ProgramFileName();
  return CurrentPlatform().RelaunchBase() + "/" + name + "/" + name;
}

void LoadExeImage() {
  Platform& p = CurrentPlatform();
  ExeImage() = p.ReadFile(p.ExePath());
}

std::string StartMarker(std::string_view name) {
  return UpperAscii(Prefix(kStartPrefix) + std::string(name)) + kNameEnd;
}

std::string EndMarker(std::string_view name) {
  return UpperAscii(Prefix(kEndPrefix) + std::string(name));
}

std::string SectionOf(std::string_view image, std::string_view name) {
  std::string start = StartMarker(name);
  std::size_t p = image.find(start);
  if (p == std::string_view::npos) return {};
  std::size_t q = image.find(EndMarker(name));
  std::size_t from = p + start.size();
  if (q == std::string_view::npos || q < from) return {};
  return std::string(image.substr(from, q - from));
}

std::string GetSection(std::string_view name) {
  if (ExeImage().empty()) LoadExeImage();
  return SectionOf(ExeImage(), name);
}

void DeleteSection(std::string_view name, std::string& image) {
  std::string start = StartMarker(name), end = EndMarker(name);
  std::size_t p = image.find(start);
  if (p == std::string::npos) return;
  std::size_t q = image.find(end);
  if (q == std::string::npos || q < p + start.size()) return;
  image.erase(p, q + end.size() - p);
}

void AppendSection(std::string_view name, std::string_view data, std::string& image) {
  if (name.empty()) return;
  image += StartMarker(name);
  image += data;
  image += EndMarker(name);
}

void SetSection(std::string_view name, std::string_view data) {
  if (name.empty()) return;
  if (ExeImage().empty()) LoadExeImage();
  DeleteSection(name, ExeImage());
  AppendSection(name, data, ExeImage());
}

void SaveTextToFile(std::string_view text, const std::string& fileName, bool executable) {
  if (text.empty()) return;
  Platform& p = CurrentPlatform();
  p.SetCurrentDir(ProgramFolder());
  p.WriteFile(Resolve(fileName), text, executable);
}

void SaveExeImage(const std::string& fileName) {
  if (ExeImage().empty()) LoadExeImage();
  SaveTextToFile(ExeImage(), fileName, true);
}

std::string ReadFileText(const std::string& fileName) {
  return CurrentPlatform().ReadFile(Resolve(fileName));
}

void WriteTextToStream(std::string_view text, std::iostream& stream) {
  stream.clear();
  stream.seekp(0);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.seekp(0);
  stream.seekg(0);
}

std::string ScrambleText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c ^ kScrambleKey);
  return out;
}

void CommitExeImage() {
  if (ExeImage().empty()) return;
  Platform& p = CurrentPlatform();
  SaveTextToFile(ExeImage(), std::string(kTempName), true);
  p.Start(ProgramFolder() + std::string(kTempName), {ProgramFileName()});
  p.RequestEnd();
}

std::vector<std::string> StartupStep() {
  Platform& p = CurrentPlatform();
  std::vector<std::string> problems;
  const std::string exe = p.ExePath();
  const std::string folder = Folder(exe);
  p.SetCurrentDir(folder);
  const bool tempRole = UpperAscii(ProgramFileName()) == kTempNameUpper;

  if (p.IsReadOnly(exe)) {
    p.ClearReadOnly(exe);
    std::string relaunch = RelaunchPath();
    // A relaunch copy that is itself unwritable runs where it is: starting it again would
    // only start the next copy of itself, without end.
    if (p.IsReadOnly(exe) && exe != relaunch) {
      if (!p.Exists(relaunch)) {
        p.MakeDir(Folder(relaunch));
        SaveExeImage(relaunch);
      }
      p.Start(relaunch, {});
      p.RequestEnd();
    }
  }

  const std::vector<std::string> args = p.Arguments();
  // The temporary copy never deletes itself: it still has to write the program from its own
  // file.
  if (!args.empty() && args[0] == kDelTemp && !tempRole) {
    std::string temp = folder + std::string(kTempName);
    std::string reason = RemoveWithRetry(p, temp);
    if (!reason.empty())
      problems.push_back("Cannot delete the temporary copy " + temp + ": " + reason);
  }

  if (tempRole) {
    // The parameter decides which file gets deleted, so only a program file in this folder
    // is accepted.
    if (args.empty() || !IsPlainFileName(args[0])) {
      p.RequestEnd();
      problems.push_back(args.empty()
                             ? exe + " was started without the name of the program to replace."
                             : "Not a program file in " + folder + ": " + args[0]);
      return problems;
    }
    LoadExeImage();
    std::string target = folder + args[0];
    // The new image goes in beside the program and is renamed over it: should the write fail
    // (a full disk), the old program is still there, whole.
    std::string reason = ReplaceWithRetry(p, target, ExeImage());
    if (!reason.empty()) {
      p.RequestEnd();
      throw FileError("Cannot replace " + target + ": " + reason + "; the program is unchanged");
    }
    p.Start(target, {std::string(kDelTemp)});
    p.RequestEnd();
  }
  return problems;
}

}  // namespace runtime
