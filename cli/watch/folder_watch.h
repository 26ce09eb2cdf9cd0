#pragma once
// What `kvl watch` waits on: the files its folders' writers finish, the
// signals that stop it and its workers' finished conversions, in one
// poll(2) with no time-out, so an idle watch takes no CPU time at all. And
// the one check that keeps a picture that is still being written from
// being read half-way.

#include <cstdint>
#include <string>
#include <vector>

#include "base/descriptor.h"

namespace kvl::cli {

// One name that came up in a watched folder.
struct NameEvent {
  enum class Kind {
    kFinished,       // a file closed after writing, or moved in
    kCreated,        // a file made there (a hard link among them)
    kFolderArrived,  // a folder made there or moved in
  };
  int folder;  // the watch's number for the folder, as Add gave it
  Kind kind;
  std::string name;
};

// What one look at the folders found, in the order the kernel gave it.
struct FolderEvents {
  std::vector<NameEvent> names;
  std::vector<int> foldersLeft;   // watched folders moved away (or within the tree)
  std::vector<int> foldersEnded;  // watches the kernel ended: folder removed or unmounted
  bool overflowed = false;        // the kernel's queue overflowed: some events are lost
  bool stop = false;              // SIGINT or SIGTERM arrived
  bool failed = false;            // the descriptors could not be polled
};

class FolderWatch {
 public:
  // Blocks SIGINT and SIGTERM in this thread (to be read here instead, so
  // no stop cuts a conversion short; they stay blocked until the process
  // ends, and threads started later inherit that). A Refusal, its whole
  // message, when the watch cannot be set up.
  FolderWatch();

  // Watches `folder` for finished and created files and arriving folders
  // (a link to a folder only when `followLink`); its number, or -errno.
  // Watching one folder again gives its number again.
  int Add(const std::string& folder, bool followLink);
  // Watches `folder` only for folders made or moved into it, besides
  // whatever it is watched for already; its number, or -errno.
  int AddArrivals(const std::string& folder);
  void Remove(int folder);

  // What happened since the last call: with `wait`, blocks until there is
  // something (a Wake() counts) or, when `timeoutMs` is not negative, that
  // many milliseconds have gone; without, returns at once.
  FolderEvents Next(bool wait, int timeoutMs = -1);

  // Ends a wait of Next from any thread.
  void Wake();

 private:
  void ReadFolderEvents(FolderEvents& events);

  Descriptor signals_;  // signalfd of SIGINT and SIGTERM
  Descriptor inotify_;
  Descriptor wakeups_;  // eventfd
};

// A regular file held so that nobody opens it for writing while it is read:
// a read lease on it, let go when this ends. A writer that opens it in that
// time waits for the lease to go. Where leases cannot be had (a file of
// another owner, a file system without them) the file is read without one.
class ReadHold {
 public:
  // How long a writer is waited for.
  enum class Wait {
    // The file's close was just reported: its writer may still hold it a
    // moment longer.
    kForClosingWriter,
    // Not at all: a writer that has it open brings it back with its close.
    kNone,
  };

  ReadHold(const std::string& path, Wait wait);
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
