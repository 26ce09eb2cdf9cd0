#pragma once
// Replacing a file as a whole: slides and exported pictures alike.

#include <cstdint>
#include <span>
#include <string>

namespace kvl {

// Writes `bytes` to `path` so that a reader, a crash or a kill sees either
// the old file or the whole new one:
// - The new data goes to an unnamed file in the target's folder (a named
//   temporary where the file system cannot make unnamed ones, removed again
//   on SIGINT, SIGTERM and SIGHUP), every write checked, fsync, then it takes
//   the target's name by a rename, and the folder is synced.
// - A replaced file keeps its permission bits, and its owner and group where
//   the process may set them.
// - A symbolic link stays: the file it points to is replaced, in its folder.
// - An existing output that is not a regular file (a device, a FIFO) is
//   written directly, never replaced.
// - When no file can be made in the folder but the existing file may be
//   written, it is rewritten in place.
// On failure EInOutError carries the code of the first failure; outside the
// in-place case an existing file is untouched and no temporary file remains.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` to the open descriptor `fd`, retrying short writes.
// EInOutError when a write fails or stores nothing.
void WriteAllTo(int fd, std::span<const std::uint8_t> bytes);

}  // namespace kvl
