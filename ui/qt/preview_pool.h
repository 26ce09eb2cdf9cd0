#pragma once
// The threads that draw previews, apart from the conversions'. Neither pool
// is ever destroyed, so neither closing a window nor ending the program
// waits for a picture still being drawn: the library's reading of a
// progressive file's scans cannot be stopped from outside, and such work
// ends on its own with nobody to take it.

class QThreadPool;

// The chooser's pane, on as many threads as there are cores (two at least).
QThreadPool& ChooserPreviewThreads();

// The batch window's list, on half as many (two at least), beside the
// conversions' own threads.
QThreadPool& BatchPreviewThreads();
