#pragma once
// A file rewritten in place (its folder takes no new file) is overwritten
// byte by byte, so a kill in the middle would leave a mix of the old and the
// new file. Before the first byte is written, the new bytes and the old ones
// go into a journal in the user's state folder ($XDG_STATE_HOME/kvl, else
// ~/.local/state/kvl), written and synced; it goes once the file is whole.
// Whoever meets the file next with a journal still there (a writer, or a
// reader of slides) finishes the rewrite: the file then holds the new bytes.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvl {

// The journal kept for the file `info` describes while it is rewritten.
class RewriteJournal {
 public:
  // Writes and syncs the journal of a rewrite of the file `info` describes
  // from `old` to `bytes`. Nothing when there is no state folder, or it
  // cannot be made or written: the rewrite then goes on without one.
  static std::optional<RewriteJournal> Begin(const struct stat& info,
                                             std::span<const std::uint8_t> old,
                                             std::span<const std::uint8_t> bytes);

  RewriteJournal(RewriteJournal&&) = default;
  RewriteJournal& operator=(RewriteJournal&&) = default;
  // A journal not ended stays, for the next one who meets the file.
  ~RewriteJournal() = default;

  // The file is whole again (the new bytes synced, or the old put back):
  // the journal goes.
  void End();

 private:
  explicit RewriteJournal(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The folder journals are kept in; empty when neither XDG_STATE_HOME nor
// HOME names one.
std::string JournalFolder();

// Finishes the rewrite a killed writer left of the file open as `fd` (for
// reading and writing), if a journal of it is there: where the file holds
// the old bytes, the new ones or a mix of the two, it gets the new bytes;
// where it holds anything else, someone wrote it since and the journal is
// stale. Either way the journal goes. Never raises: a file it cannot finish
// is left as it is.
void FinishInterruptedRewrite(int fd);

// The same for the file at `path`, opened only when a journal of it is
// there: for readers, before they read it.
void FinishInterruptedRewrite(const std::string& path);

// A journal of the file `info` describes is dropped without looking at it:
// the file has just been replaced by a whole new one.
void DropRewriteJournal(const struct stat& info);

}  // namespace kvl
