#include "ui/qt/preview_pool.h"

#include <algorithm>

#include <QThread>
#include <QThreadPool>

namespace {

// Made on first use and left for the program's end to take.
QThreadPool* NeverDestroyedPool(int threads) {
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(std::max(2, threads));
  return pool;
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
