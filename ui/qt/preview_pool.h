#pragma once
// The threads that draw previews, apart from the conversions'. Neither pool
// is ever destroyed, so neither closing a window nor ending the program
// waits for a picture still being drawn: the library's reading of a
// progressive file's scans cannot be stopped from outside, and such work
// ends on its own with nobody to take it.

class QThreadPool;

// The chooser's pane: the user waits on it, so it may take every core.
QThreadPool& ChooserPreviewThreads();

// The batch window's list: half the cores, beside the conversions' own
// threads.
QThreadPool& BatchPreviewThreads();
