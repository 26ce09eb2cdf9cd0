#include "ui/qt/preview_pool.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QThread>
#include <QThreadPool>

namespace {

// Made on first use and left for the program's end to take.
QThreadPool* NeverDestroyedPool(int threads) {
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(std::max(2, threads));
  return pool;
}

// How often a waiting preview asks whether it is still wanted: the pane's
// cancel is a flag, which wakes no one.
constexpr std::chrono::milliseconds kCancelPoll{10};

struct DecodeTurns {
  std::mutex mutex;
  std::condition_variable ended;
  int decoding = 0;
};

DecodeTurns& Turns() {
  static DecodeTurns* const turns = new DecodeTurns;  // outlives every pool thread
  return *turns;
}

}  // namespace

QThreadPool& ChooserPreviewThreads() {
  static QThreadPool* const pool = NeverDestroyedPool(QThread::idealThreadCount());
  return *pool;
}

QThreadPool& BatchPreviewThreads() {
  static QThreadPool* const pool = NeverDestroyedPool(QThread::idealThreadCount() / 2);
  return *pool;
}

bool RunPreviewDecodeInTurn(const std::function<bool()>& cancelled,
                            const std::function<void()>& decode) {
  DecodeTurns& turns = Turns();
  {
    std::unique_lock lock(turns.mutex);
    const auto patience =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kPreviewPatienceMilliseconds);
    while (turns.decoding > 0 && std::chrono::steady_clock::now() < patience) {
      if (cancelled && cancelled()) return false;
      turns.ended.wait_for(lock, kCancelPoll);
    }
    if (cancelled && cancelled()) return false;
    ++turns.decoding;
  }
  struct EndTurn {
    DecodeTurns& turns;
    ~EndTurn() {
      {
        const std::lock_guard lock(turns.mutex);
        --turns.decoding;
      }
      turns.ended.notify_all();
    }
  } endTurn{turns};
  decode();
  return true;
}

void GiveFreedMemoryBack() { malloc_trim(0); }
