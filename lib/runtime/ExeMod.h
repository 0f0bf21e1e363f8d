// Access to the running program's own executable as data: appended payload sections, the
// rewrite of the executable through a temporary copy, and the start-up step that plays the
// program's part in the restart protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "FileIo.h"

namespace runtime {

using fileio::FileError;

// The operating-system services the start-up step and the commit depend on, behind an
// interface so that their decisions can be tested without real processes.
class Platform {
 public:
  virtual ~Platform() = default;
  // Absolute path of the running executable.
  virtual std::string ExePath() = 0;
  // The command-line parameters, without the program name.
  virtual std::vector<std::string> Arguments() = 0;
  virtual void SetCurrentDir(const std::string& dir) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Read-only in the sense of the owner's write bit being clear.
  virtual bool IsReadOnly(const std::string& path) = 0;
  // Sets the owner's write bit; failure is not an error (the caller reads the bit again).
  virtual void ClearReadOnly(const std::string& path) = 0;
  // Deletes a file; returns the system's reason when it could not, empty on success. A
  // missing file counts as deleted.
  virtual std::string Remove(const std::string& path) = 0;
  virtual bool MakeDir(const std::string& path) = 0;
  virtual std::string ReadFile(const std::string& path) = 0;
  // Writes the whole file through a temporary file in the same folder renamed over it, so that
  // a failure leaves the old file whole; program images get the execute bits.
  virtual void WriteFile(const std::string& path, std::string_view data, bool executable) = 0;
  // Starts a program detached, with an argument vector (never through a shell).
  virtual void Start(const std::string& program, const std::vector<std::string>& args) = 0;
  // Asks the program to end before its event loop runs any handler.
  virtual void RequestEnd() = 0;
  // Waits while keeping the event queue served.
  virtual void WaitProcessing(std::uint32_t ms) = 0;
  // Folder under which the relaunch copy of a read-only program lives
  // ($XDG_DATA_HOME, or ~/.local/share).
  virtual std::string RelaunchBase() = 0;
};

// The real services of this machine; RequestEnd and WaitProcessing are hooks the GUI layer
// fills in (they need its event loop).
class SystemPlatform : public Platform {
 public:
  std::string ExePath() override;
  std::vector<std::string> Arguments() override;
  void SetCurrentDir(const std::string& dir) override;
  bool Exists(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  void ClearReadOnly(const std::string& path) override;
  std::string Remove(const std::string& path) override;
  bool MakeDir(const std::string& path) override;
  std::string ReadFile(const std::string& path) override;
  void WriteFile(const std::string& path, std::string_view data, bool executable) override;
  void Start(const std::string& program, const std::vector<std::string>& args) override;
  void RequestEnd() override;
  void WaitProcessing(std::uint32_t ms) override;
  std::string RelaunchBase() override;

  bool EndRequested() const { return endRequested_; }
  // The GUI layer serves its event queue while waiting, and learns of an end request.
  std::function<void(std::uint32_t)> waitHook;
  std::function<void()> endHook;

 private:
  bool endRequested_ = false;
};

// The platform the module's operations use; SystemPlatform unless a test installs another.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);  // nullptr restores the system platform

inline constexpr std::string_view kTempName = "temp0a0.exe";
inline constexpr std::string_view kTempNameUpper = "TEMP0A0.EXE";
inline constexpr std::string_view kDelTemp = "deltemp";
inline constexpr char kScrambleKey = static_cast<char>(0xA7);
// How long the retry loops of the restart protocol keep trying before they give up.
inline constexpr int kRetryLimitMs = 5000;

// The in-memory copy of the running executable; empty until first needed.
std::string& ExeImage();
void LoadExeImage();
std::string GetSection(std::string_view name);
void DeleteSection(std::string_view name, std::string& image);
void AppendSection(std::string_view name, std::string_view data, std::string& image);
void SetSection(std::string_view name, std::string_view data);
void CommitExeImage();
void SaveTextToFile(std::string_view text, const std::string& fileName, bool executable = false);
void SaveExeImage(const std::string& fileName);
std::string ReadFileText(const std::string& fileName);
void WriteTextToStream(std::string_view text, std::iostream& stream);
std::string ScrambleText(std::string_view text);
// Problems the start-up step met and worked around (a temporary copy that could not be
// deleted); the caller reports them.
std::vector<std::string> StartupStep();

// Pure forms over a given image, shared by the program and the branding command.
std::string SectionOf(std::string_view image, std::string_view name);
std::string StartMarker(std::string_view name);
std::string EndMarker(std::string_view name);

// The program's folder (ending in '/') and file name, from Platform::ExePath.
std::string ProgramFolder();
std::string ProgramFileName();
// Where a read-only program relaunches from: <RelaunchBase>/<name>/<name>.
std::string RelaunchPath();

}  // namespace runtime
