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

// The frame allowance where the window manager's own frame cannot be had (no window manager frames the
// window, Wayland, or the window is not shown yet): the fixed 16 x 64, whatever the DPI.
QSize windowFrameExtra(int dpi);
// The saved placement when its outer rectangle (with the frame) lies wholly in one of the work areas.
bool savedPlacementFits(const QRect& saved, const QSize& frame, const std::vector<QRect>& workAreas);
// At most 1400 x 900 logical pixels, centred with its frame in the primary work area.
WindowPlacement defaultPlacement(const QRect& workArea, double scale, const QSize& frame);

// Restores the saved placement, or the default one, with the frame the window manager draws around the
// window. Called before the window has its frame, it restores a saved placement that fits without one and
// judges it again once the window is shown with its frame (the default placement too is then recentred).
void restoreWindowPlacement(QWindow* window, const AppSettings& settings);
void saveWindowPlacement(QWindow* window, AppSettings& settings);

}  // namespace nimbral
