// Finding the processes a test started indirectly (through a desktop entry, the launcher or the
// restart protocol), so that none outlives the test.
#pragma once

#include <sys/types.h>

#include <QString>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace processtest {

// The processes running an executable file, wherever they were started from.
inline std::vector<pid_t> RunningFrom(const QString& exe) {
  namespace fs = std::filesystem;
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const fs::path target = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && target == fs::path(exe.toStdString())) pids.push_back(pid_t(std::stoi(name)));
  }
  return pids;
}

}  // namespace processtest
