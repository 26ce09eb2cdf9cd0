#pragma once
// What `kvl watch` waits on: the files a folder's writers finish and the
// signals that stop it, in one poll(2) with no time-out, so an idle watch
// takes no CPU time at all. And the one check that keeps a picture that is
// still being written from being read half-way.

#include <string>
#include <vector>

#include "base/descriptor.h"

namespace kvl::cli {

// What one look at the folder found, in the order the kernel gave it.
struct FolderEvents {
  std::vector<std::string> names;  // files closed after writing or moved in (names only)
  bool overflowed = false;         // the kernel's queue overflowed: some events are lost
  bool gone = false;               // the folder was deleted, moved away or unmounted
  bool stop = false;               // SIGINT or SIGTERM arrived
};

class FolderWatch {
 public:
  // Blocks SIGINT and SIGTERM in this thread (to be read here instead, so
  // no stop cuts a conversion short; they stay blocked until the process
  // ends) and watches the top level of `folder`. A Refusal, its whole
  // message without the folder, when the folder cannot be watched.
  explicit FolderWatch(const std::string& folder);

  // What happened since the last call: with `wait`, blocks until there is
  // something; without, returns at once (nothing at all when nothing came).
  FolderEvents Next(bool wait);

 private:
  void ReadFolderEvents(FolderEvents& events);

  Descriptor signals_;  // signalfd of SIGINT and SIGTERM
  Descriptor inotify_;
};

// A regular file held so that nobody opens it for writing while it is read:
// a read lease on it, let go when this ends. A writer that opens it in that
// time waits for the lease to go. Where leases cannot be had (a file of
// another owner, a file system without them) the file is read without one.
class ReadHold {
 public:
  explicit ReadHold(const std::string& path);
  ~ReadHold();

  // False when the file is open for writing now (its writer's close brings
  // it back), is not a regular file, or cannot be opened.
  bool Readable() const { return readable_; }

 private:
  Descriptor fd_;
  bool leased_ = false;
  bool readable_ = false;
};

}  // namespace kvl::cli
