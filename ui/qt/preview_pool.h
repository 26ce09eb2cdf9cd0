#pragma once
// The threads that draw previews, apart from the conversions'. Neither pool
// is ever destroyed, so neither closing a window nor ending the program
// waits for a picture still being drawn: the library's reading of a
// progressive file's scans cannot be stopped from outside, and such work
// ends on its own with nobody to take it.

#include <functional>

class QThreadPool;

// The chooser's pane, on as many threads as there are cores (two at least).
QThreadPool& ChooserPreviewThreads();

// The batch window's list, on half as many (two at least), beside the
// conversions' own threads.
QThreadPool& BatchPreviewThreads();

// How long a preview waits for the one before it to give up, once told to:
// a decoder deaf to its stop (deep in a progressive JPEG's scans) is then
// left to end beside the next rather than hold up every preview after it.
inline constexpr int kPreviewPatienceMilliseconds = 1000;

// Runs `decode` as the chooser's previews take turns: one decodes at a time,
// so sweeping over a folder of huge pictures costs one picture's memory, not
// one per thread. It waits while another preview decodes, until that one
// ends or kPreviewPatienceMilliseconds have passed; when `cancelled` turns
// true meanwhile, it returns false without running `decode`.
bool RunPreviewDecodeInTurn(const std::function<bool()>& cancelled,
                            const std::function<void()>& decode);

// Gives the memory that a large decode has freed back to the system, which
// the allocator would otherwise keep for the process.
void GiveFreedMemoryBack();
