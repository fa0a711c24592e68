// The frame a window manager draws around a top-level window (title bar, borders), as the room in device
// pixels that the window's place must leave beside and above its content for the whole window to lie on its
// screen.
#pragma once

#include <QMargins>
#include <QSize>

#include <optional>

class QWindow;

namespace nimbral::ui {

// The allowance where the real frame cannot be had: no window manager frames the window, the platform does
// not say what surrounds a window (Wayland), or the window is not shown yet. It is the frame of a window
// with a title bar and a menu bar on a common desktop, more than the usual Linux window managers draw.
inline constexpr QSize kWindowFrameAllowance(16, 64);

// The frame given by margins read from a shown window (logical pixels at the window's scale): their sums in
// device pixels, rounded up. Nothing when every margin is zero: the window is not framed, or not yet.
std::optional<QSize> frameFromMargins(const QMargins& margins, double scale);

// The frame the window manager gave the shown window, or nothing while it cannot be had (see above).
std::optional<QSize> shownWindowFrame(const QWindow* window);

// Whether the window's frame is as known as it will be: the window is shown (a window manager frames a
// window before it maps it, so the margins are there with the first exposure), or the platform never
// tells it.
bool windowFrameSettled(const QWindow* window);

}  // namespace nimbral::ui
