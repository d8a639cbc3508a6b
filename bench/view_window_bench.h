// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

#include "engine/recorded/recorded_layout.h"

// The viewer's chart on a recorded file at 1920 x 1080: how soon it shows
// the first picture, how long a redraw of the whole file takes, and a zoom
// to 10 s (its lines read back from the file). Needs a QApplication.

namespace voltrix {

struct ViewerWindowFigures {
    double firstPictureMs = 0;  // from opening the file to the first picture drawn
    double loadedMs = 0;        // from opening the file to its last line loaded
    double redrawMs = 0;        // best full redraw of the whole file
    double meanRedrawMs = 0;
    // Zooms to 10 s at places spread over the file, each read back and drawn.
    double meanZoomMs = 0;
    double slowestZoomMs = 0;
    int zooms = 0;
};

ViewerWindowFigures measureViewerWindow(const std::filesystem::path& path,
                                        const RecordedLayout& layout);

// The viewer's window on the file, zoomed to 10 s in its middle, and the
// mouse moved over the chart a pixel at a time: what the readout costs.
struct CursorSweepFigures {
    int moves = 0;
    int readouts = 0;  // moves after which the readout showed a line
    double meanMoveMs = 0;
    std::uint64_t bytesReadBack = 0;  // the shown range's count over the sweep
    long long bytesReadBySystem = -1;  // this process's reads meanwhile (Linux's rchar)
};

CursorSweepFigures measureCursorSweep(const std::filesystem::path& path,
                                      const RecordedLayout& layout);

// The viewer's window opening a file as the operator does, at 1920 x 1080:
// when the chart first reaches the screen with lines in it (its paint, not a
// replot into its buffer), and how late the window's thread answered a
// posted event while the file was read.
struct FirstPaintFigures {
    double firstLinesMs = 0;    // from the open to the loader's first lines
    double firstReplotMs = 0;   // to the chart's first replot with lines, into its buffer
    double firstPaintMs = 0;    // from the open to the chart painted with lines
    double loadedMs = 0;        // from the open to the last line read
    double slowestAnswerMs = 0;  // the longest wait of an event posted every 10 ms
    double meanAnswerMs = 0;
    int answers = 0;
};

FirstPaintFigures measureFirstPaint(const std::filesystem::path& path,
                                    const RecordedLayout& layout);

// The viewer's window with the whole file loaded, saved as a picture.
bool saveViewerPicture(const std::filesystem::path& path, const RecordedLayout& layout,
                       const char* picture);

}  // namespace voltrix
