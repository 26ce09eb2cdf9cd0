#include "cli/watch/folder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include "convert/refusal.h"

namespace kvl::cli {

namespace {

// A picture is ready when its writer closes it or when it is moved in whole;
// a hard link made in the folder is only created. A folder made or moved in
// is watched too (with -r), and a watched folder moved away is let go.
// IN_Q_OVERFLOW, IN_IGNORED and IN_UNMOUNT come without being asked for.
constexpr std::uint32_t kWatchedEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder where only arrivals of folders matter (the output folder's
// parent), added to what it is watched for already.
constexpr std::uint32_t kArrivalEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;
constexpr std::uint32_t kWatchEnded = IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED;

// The last wait between two tries of a lease refused for a writer, in
// milliseconds: all of them together (1 + 2 + ... + 128) take a quarter of
// a second, longer than a closing writer's flush of a picture takes.
constexpr int kMaxLeaseWaitMs = 128;

std::string SystemText(int error) { return std::strerror(error); }

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// poll(2) that sleeps through being stopped and continued.
int PollAgain(pollfd* fds, nfds_t count, int timeout) {
  int ready;
  do ready = ::poll(fds, count, timeout);
  while (ready < 0 && errno == EINTR);
  return ready;
}

NameEvent::Kind KindOf(std::uint32_t mask) {
  if (mask & IN_ISDIR) return NameEvent::Kind::kFolderArrived;
  return (mask & IN_CREATE) ? NameEvent::Kind::kCreated : NameEvent::Kind::kFinished;
}

}  // namespace

FolderWatch::FolderWatch() {
  const sigset_t signals = StopSignals();
  if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0)
    throw Refusal("cannot hold back the stop signals: " + SystemText(error));
  signals_.Reset(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (signals_.get() < 0) throw Refusal("cannot read the stop signals: " + SystemText(errno));
  inotify_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify_.get() < 0) throw Refusal("cannot watch folders: " + SystemText(errno));
  wakeups_.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wakeups_.get() < 0) throw Refusal("cannot wait for conversions: " + SystemText(errno));
}

int FolderWatch::Add(const std::string& folder, bool followLink) {
  const int watch = ::inotify_add_watch(inotify_.get(), folder.c_str(),
                                        kWatchedEvents | (followLink ? 0 : IN_DONT_FOLLOW));
  return watch >= 0 ? watch : -errno;
}

int FolderWatch::AddArrivals(const std::string& folder) {
  const int watch = ::inotify_add_watch(inotify_.get(), folder.c_str(), kArrivalEvents);
  return watch >= 0 ? watch : -errno;
}

void FolderWatch::Remove(int folder) { ::inotify_rm_watch(inotify_.get(), folder); }

void FolderWatch::Wake() {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then a wakeup is due anyway.
  (void)!::write(wakeups_.get(), &one, sizeof one);
}

FolderEvents FolderWatch::Next(bool wait, int timeoutMs) {
  FolderEvents events;
  pollfd fds[] = {
      {signals_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}, {wakeups_.get(), POLLIN, 0}};
  if (PollAgain(fds, std::size(fds), wait ? timeoutMs : 0) < 0) {
    // None of the descriptors can fail to be polled; should it happen all
    // the same, the watch cannot go on.
    events.failed = true;
    return events;
  }
  if (fds[0].revents != 0) {
    signalfd_siginfo info{};
    while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      events.stop = true;
  }
  if (fds[1].revents != 0) ReadFolderEvents(events);
  if (fds[2].revents != 0) {
    std::uint64_t count = 0;
    (void)!::read(wakeups_.get(), &count, sizeof count);
  }
  return events;
}

void FolderWatch::ReadFolderEvents(FolderEvents& events) {
  // Room for many events at once; one event with the longest name fits.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EAGAIN: all read
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) events.overflowed = true;
      if (event->mask & kWatchEnded) events.foldersEnded.push_back(event->wd);
      if (event->mask & IN_MOVE_SELF) events.foldersLeft.push_back(event->wd);
      if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE)) && event->len > 0)
        events.names.push_back({event->wd, KindOf(event->mask),
                                std::string(event->name, ::strnlen(event->name, event->len))});
    }
  }
}

ReadHold::ReadHold(const std::string& path, Wait wait) {
  // A writer's open breaks the lease with SIGIO, whose default ends the
  // process; the lease goes when the conversion ends, so the notice is not
  // needed.
  static const bool ignoringLeaseBreaks = std::signal(SIGIO, SIG_IGN) != SIG_ERR;
  (void)ignoringLeaseBreaks;

  // O_NONBLOCK: a FIFO moved in must not hang the watch.
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd_.get() < 0) return;
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  // The kernel reports a close before the closing writer lets go of its
  // write access, with the file system's own closing work in between (ext4
  // flushes a file that was truncated and written again), so a lease tried
  // right after the close may still be refused for that writer. After a
  // reported close it is tried again a few times, in steps that double,
  // before the file is taken to be open for writing; a writer that really
  // has it open brings it back with its own close. A file found any other
  // way is tried once: waiting for a writer would only read it before the
  // close that brings it again.
  const int lastWait = wait == Wait::kForClosingWriter ? kMaxLeaseWaitMs : 0;
  for (int pause = 1;; pause *= 2) {
    if (::fcntl(fd_.get(), F_SETLEASE, F_RDLCK) == 0) {
      leased_ = true;
      readable_ = true;
      return;
    }
    // Any refusal but EAGAIN says only that leases cannot be had here.
    if (errno != EAGAIN) {
      readable_ = true;
      return;
    }
    if (pause > lastWait) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
}

ReadHold::~ReadHold() {
  if (leased_) ::fcntl(fd_.get(), F_SETLEASE, F_UNLCK);
}

}  // namespace kvl::cli
