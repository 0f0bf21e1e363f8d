// What a run would do, file by file, before it does it: the diff to show and the exact new
// content, with a hash of the bytes it was computed from, so that applying the preview writes
// what was shown and refuses a file that changed since.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Journal.h"
#include "Sha256.h"
#include "Swap.h"

namespace swapcore {

struct PreviewFile {
  std::string path;    // as the run reports it
  std::string target;  // the file that would be rewritten, absolute (a link's target)
  std::size_t replacements = 0;
  std::string diff;    // labelled a/NAME and b/NAME, NAME being path inside the root folder
  std::string after;   // the new content
  Digest before{};     // SHA-256 of the bytes the preview read
};

struct PreviewResult {
  RunOutcome outcome;
  std::vector<PreviewFile> files;  // in the order found
};

// A dry run over options that keeps, for every file that would change, its diff and new
// content. Such files are read whole (the file layer's limit). Throws as Run does.
PreviewResult Preview(const RunOptions& options, const RunEvents& events = {});

// The name a preview's diff gives a file: its path inside root, as typed.
std::string PathInsideRoot(const std::string& path, const std::string& root);

struct ApplyReport {
  std::vector<std::string> rewritten;                        // paths
  std::vector<std::pair<std::string, std::string>> refused;  // path and why
};

// Writes each file's previewed content through the atomic rewrite, keeping its permissions,
// when its bytes still hash to what the preview read; the others are refused with the reason
// ("it changed since the preview", or a file error's), and the rest go on. With a journal,
// each rewritten file is recorded in it (the caller finishes the journal).
ApplyReport ApplyPreview(const std::vector<PreviewFile>& files, JournalRecorder* journal = nullptr);

}  // namespace swapcore
