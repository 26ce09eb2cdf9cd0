#pragma once
// Replacing a file as a whole: slides and exported pictures alike.

#include <cstdint>
#include <span>
#include <string>

namespace kvl {

// Writes `bytes` to `path` so that a reader, a crash or a kill sees either
// the old file or the whole new one:
// - The kernel follows any link in `path` by its own rules (a link another
//   user planted in a sticky folder is refused under fs.protected_symlinks),
//   and everything below is decided on the one file it opened.
// - The new data goes to an unnamed file in the target's folder (a named
//   temporary where the file system cannot make unnamed ones), every write
//   checked, fsync; a new file is linked to its name, an existing one is
//   replaced by a rename from a temporary name of ours; the folder is synced.
//   Temporary names left by a writer that was killed are removed first; a
//   stop signal (SIGINT, SIGTERM, SIGHUP) removes those held at that moment.
// - A replaced file keeps its permission bits, and its owner and group where
//   the process may set them; a read-only file is refused.
// - A symbolic link stays: the file it points to is replaced, in its folder.
// - An existing output that is not a regular file (a device, a FIFO) is
//   written directly, never replaced.
// - A file we may write that cannot be replaced (its folder takes no new
//   file, or a sticky folder keeps us from renaming over another user's
//   file) is rewritten in place; should that fail, it gets its old bytes
//   back or, where even that fails, is left empty, never a mix of two.
//   Not in a sticky folder when the file is neither ours nor the folder
//   owner's (access denied, as the kernel's fs.protected_regular has it
//   for a shell), nor when the file has more than one name (ELinkedFile):
//   both are refused before a byte is written.
// On failure EInOutError (or ELinkedFile) carries the first failure;
// outside the in-place case an existing file is untouched and no temporary
// file remains.
// At most three descriptors are open at once per call.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kvl
