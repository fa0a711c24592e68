// The controller's clocks: generation progress poll, loading clock, pulses, start-up intro, springs and
// the first seconds' window set-up (dialog owner, hang watchdog).
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>

#include "app/controller/AppController.h"
#include "app/controller/FileDialogs.h"
#include "app/controller/MemoryLog.h"
#include "services/HangWatchdog.h"
#include "services/ThreadStack.h"

namespace nimbral {

namespace {
// Turns timer ticks and engine reports into window properties. For a generation,
// startProgressTimer resets the shared progress state, onEngineProgress writes to it under its
// mutex, and tickProgress copies it to the window every 100 ms, so the engine callback touches no
// window object. setupIntroTimers connects the intro, loading, spring and redraw timers, so it has
// to run before their ticks can do anything. The spring step, 0.032 s, equals the 32 ms interval
// that startSpringTimer uses; change both together or springs run at the wrong speed.
constexpr float kSpringStep = 0.032f;

// Steady clock, so a change of the system time cannot distort the differences taken from it.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void AppController::startTimer(QTimer& timer, int intervalMs, bool singleShot) {
  timer.setSingleShot(singleShot);
  timer.start(intervalMs);
}

void AppController::showToast(const QString& text, int kind) {
  root->setToastText(text);
  root->setToastKind(kind);
  root->setToastVisible(true);
}

// Progress must return to 0 here because onEngineProgress refuses lower values, and closed must be
// false or it would drop every report.
void AppController::startProgressTimer() {
  {
    std::lock_guard lock(progressState->mutex);
    progressState->closed = false;
    progressState->progress = 0.0f;
    progressState->stage.clear();
  }
  generationStartMs = lastMemoryLogMs = steadyMs();
  logMemoryStage(0.0, "Start");
  // The timer is reused between generations: without the disconnect, each new start would add one
  // more tickProgress call per timeout.
  if (!progressTimer.isActive()) {
    QObject::disconnect(&progressTimer, nullptr, nullptr, nullptr);
    QObject::connect(&progressTimer, &QTimer::timeout, [this] { tickProgress(); });
  }
  startTimer(progressTimer, 100, false);
}

void AppController::onEngineProgress(float progress, const char* stage, void* user) {
  auto* state = static_cast<ProgressState*>(user);
  std::lock_guard lock(state->mutex);
  // Once closed is set, late reports leave the state as it is.
  if (state->closed) return;
  // The bar never moves back: after 0.5, a report of 0.4 changes only the stage text, and only if
  // it has one.
  if (progress >= state->progress) {
    state->progress = progress;
    state->stage = stage ? stage : "";
  } else if (stage) {
    state->stage = stage;
  }
}

void AppController::tickProgress() {
  if (!generating.load()) return;
  std::string stage;
  {
    std::lock_guard lock(progressState->mutex);
    root->setGenerationProgress(progressState->progress);
    root->setGenerationStage(toQ(progressState->stage));
    // Copied so that the memory log below is written without holding the engine's lock.
    stage = progressState->stage;
  }
  const std::int64_t now = steadyMs();
  if (now - lastMemoryLogMs > 4999) {
    lastMemoryLogMs = now;
    logMemoryStage((now - generationStartMs) / 1000.0, stage.empty() ? "Render" : stage);
  }
}

// Call once: a second call would connect every timer twice, and two flips of fastPulse per tick
// would cancel out.
void AppController::setupIntroTimers() {
  root->setIntroLogoOpacity(1.0f);
  root->setIntroLogoSize(80.0f);
  QObject::connect(&fastPulseTimer, &QTimer::timeout, [this] { root->setFastPulse(!root->fastPulse()); });
  QObject::connect(&introReveal1Timer, &QTimer::timeout, [this] { root->setIntroTitleOpacity(1.0f); });
  QObject::connect(&introReveal2Timer, &QTimer::timeout, [this] { root->setIntroSubtitleOpacity(1.0f); });
  QObject::connect(&introOverlayTimer, &QTimer::timeout, [this] {
    root->setIntroOverlay(0.0f);
    fastPulseTimer.stop();
  });
  QObject::connect(&introPhaseTimer, &QTimer::timeout, [this] { root->setIntroPhase(false); });
  QObject::connect(&loadingClockTimer, &QTimer::timeout, [this] {
    const auto elapsed = std::chrono::steady_clock::now() - loadStartTime;
    root->setLoadingElapsed(static_cast<float>(std::chrono::duration<double>(elapsed).count()));
  });
  QObject::connect(&springTimer, &QTimer::timeout, [this] { tickSpringTimer(); });
  QObject::connect(&backgroundRedrawTimer, &QTimer::timeout, [this] { requestBackgroundRender(); });
  // The intro's clock starts with the window's first frame: on a slow start (a busy machine, a software
  // renderer compiling its shaders) the timers would otherwise run out before anything is drawn, and the
  // window would open on the page without its intro.
  const auto startIntro = [this] {
    // Times count from this call: title at 300 ms, subtitle at 600, overlay gone at 2000, phase
    // over at 3100. The pulse repeats every 1200 ms but flips just once, since the overlay's timer
    // stops it before 2400.
    startTimer(fastPulseTimer, 1200, false);
    startTimer(introReveal1Timer, 300, true);
    startTimer(introReveal2Timer, 600, true);
    startTimer(introOverlayTimer, 2000, true);
    startTimer(introPhaseTimer, 3100, true);
  };
  auto* quickWindow = qobject_cast<QQuickWindow*>(window);
  if (quickWindow && !quickWindow->isExposed()) {
    // Single-shot because frameSwapped comes with every frame and would keep restarting the
    // timers; queued because it can be emitted on the render thread, while the timers must start
    // on their own.
    QObject::connect(quickWindow, &QQuickWindow::frameSwapped, quickWindow, startIntro,
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  } else {
    startIntro();
  }
}

void AppController::tickWindowSetup() {
  // File drops arrive through the window's drop area, so no drop target needs registering; the timer
  // still hands the native window to the dialogs and the hang watchdog once it exists.
  if (!window || !window->handle()) {
    // Gives up on the 241st tick without a native window.
    if (++windowTicksWithoutHandle > 240) windowSetupTimer.stop();
    return;
  }
  setDialogOwnerWindow(window);
  HangWatchdogHooks hooks;
  // The hooks hold a weak token instead of this, so they can outlive the controller; windowAlive
  // turns false once the token expires.
  hooks.probe = makeEventLoopProbe(
      [token = WeakAliveToken(aliveToken)](std::function<void()> task) { postToUi(token, std::move(task)); });
  hooks.windowAlive = [token = WeakAliveToken(aliveToken)] { return !token.expired(); };
  hooks.captureUiStack = currentThreadStackCapturer();
  startHangWatchdog(std::move(hooks));
  // The set-up above is repeated on each tick with a handle, until the 21st.
  if (++windowTicksWithHandle > 20) windowSetupTimer.stop();
}

// Only registers the spring. Call startSpringTimer afterwards, as it does nothing while there are
// no springs.
void AppController::startSpring(const std::string& key, float from, float to, float period, float damping,
                                std::function<void(float)> onUpdate, std::function<void()> onDone) {
  springs.start(key, from, to, period, damping, std::move(onUpdate), std::move(onDone));
}

void AppController::startSpringTimer() {
  if (springTimer.isActive() || springs.empty()) return;
  std::fprintf(stderr, "[Nimbral:Spring] Timer START\n");
  startTimer(springTimer, 32, false);
}

void AppController::tickSpringTimer() {
  // The step is fixed, so a late tick slows the motion instead of making it jump.
  springs.tick(kSpringStep);
  if (springs.empty()) {
    std::fprintf(stderr, "[Nimbral:Spring] Timer STOP (all animations settled)\n");
    springTimer.stop();
  }
}

}  // namespace nimbral
