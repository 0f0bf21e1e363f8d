/*
 * Builds previews by running a normal run as a dry run that captures each changed file's content.
 * Applies them later by re-reading each target, comparing its hash with the one taken at preview
 * time, and rewriting it atomically, recording each file in the journal when one is given.
 */
#include "Preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileIo.h"
#include "UnifiedDiff.h"

namespace swapcore {

// Strips root plus a slash from the front of path: with root /srv/site or /srv/site/,
// /srv/site/a.txt gives a.txt, while /srv/sitex/a.txt, and any path under an empty root, come back
// unchanged.
std::string PathInsideRoot(const std::string& path, const std::string& root) {
  std::string prefix = root;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  if (!prefix.empty() && path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
  return path;
}

PreviewResult Preview(const RunOptions& options, const RunEvents& events) {
  PreviewResult result;
  RunOptions dry = options;
  dry.dryRun = true;
  RunEvents seen = events;
  // Replaces any onContent the caller set; it runs only inside the Run call below, which is why
  // capturing result by reference is enough.
  seen.onContent = [&](const FileContent& c) {
    const std::string name = PathInsideRoot(c.path, options.root);
    result.files.push_back(PreviewFile{c.path, c.target, c.replacements,
                                       UnifiedDiff(c.before, c.after, "a/" + name, "b/" + name),
                                       std::string(c.after), Sha256Of(c.before)});
  };
  result.outcome = Run(dry, seen);
  return result;
}

ApplyReport ApplyPreview(const std::vector<PreviewFile>& files, JournalRecorder* journal) {
  ApplyReport report;
  for (const PreviewFile& f : files) {
    try {
      // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check below then
      // refuses.
      const fileio::Fd in(open(f.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      if (!in.Valid()) fileio::FailErrno(f.path, errno);
      struct stat st;
      if (fstat(in.Get(), &st) != 0) fileio::FailErrno(f.path, errno);
      if (!S_ISREG(st.st_mode)) fileio::Fail(f.path, "it is not a regular file");
      const std::string before = fileio::ReadWhole(in.Get(), f.path, fileio::kInputLimit);
      if (Sha256Of(before) != f.before) {
        report.refused.emplace_back(f.path, "it changed since the preview");
        continue;
      }
      const fileio::Fd dir = fileio::OpenFolder(fileio::FolderOf(f.target));
      const std::string leaf = fileio::LeafOf(f.target);
      fileio::CheckWritable(st, dir.Get(), leaf, f.path);
      fileio::Rewrite out(dir.Get(), leaf, f.path, fileio::Rewrite::Keep::Of(st));
      out.Write(f.after);
      out.Seal();
      // The original is kept before Commit puts the new content in place; if keeping it throws,
      // the rewrite is never committed and the file is refused.
      if (journal) journal->Keep(f.path, f.target, before, st.st_mode, Sha256Of(f.after));
      out.Commit();
      if (journal) journal->Rewritten(f.path);
      report.rewritten.push_back(f.path);
    } catch (const fileio::FileError& e) {
      report.refused.emplace_back(f.path, e.Reason().empty() ? e.what() : e.Reason());
    }
  }
  return report;
}

}  // namespace swapcore
