// Puts the main window back where the user left it when that place is still on a screen, else centres it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <vector>

class QWindow;

namespace nimbral {

class AppSettings;

struct WindowPlacement {
  QSizeF logicalSize;
  QPoint physicalPosition;
};

// The frame a window adds around its client area. Qt places the frame itself, so the allowance is
// the conservative fixed one (16 x 64) the window also keeps free when it fits itself to its screen.
QSize windowFrameExtra(int dpi);
// The saved placement when its outer rectangle (with the frame) lies wholly in one of the work areas.
bool savedPlacementFits(const QRect& saved, const QSize& frame, const std::vector<QRect>& workAreas);
// At most 1400 x 900 logical pixels, centred with its frame in the primary work area.
WindowPlacement defaultPlacement(const QRect& workArea, double scale, const QSize& frame);

void restoreWindowPlacement(QWindow* window, const AppSettings& settings);
void saveWindowPlacement(QWindow* window, AppSettings& settings);

}  // namespace nimbral
