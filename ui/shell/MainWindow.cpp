// The main window's own behaviours that need no screen: the generating pulse timer, the trackers that turn
// changes of the mode and of the physical size into callbacks, and the window's keyboard shortcuts.
#include "ui/shell/MainWindow.h"

#include <QQmlEngine>

namespace nimbral::ui {

namespace {
constexpr int kGeneratingPulseMs = 1200;
}

MainWindow::MainWindow(QObject* parent) : QObject(parent), m_platform(new Platform(this)) {
  m_generatingTimer.setInterval(kGeneratingPulseMs);
  m_generatingTimer.setSingleShot(false);
  m_generatingTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_generatingTimer, &QTimer::timeout, this, [this] { setGeneratingPulse(!m_generatingPulse); });
  connect(this, &MainWindow::generatingChanged, this, &MainWindow::trackGenerating);
  // The mode tracker compares after the current event, so two changes that return to the value seen
  // last report nothing, and several that end elsewhere report the final value once.
  m_seenActiveMode = m_activeMode;
  connect(this, &MainWindow::activeModeChanged, this, &MainWindow::scheduleTrackerPass);
}

MainWindow::~MainWindow() = default;

void MainWindow::trackGenerating() {
  if (m_generating) {
    if (!m_generatingTimer.isActive()) m_generatingTimer.start();
  } else {
    m_generatingTimer.stop();
  }
}

void MainWindow::scheduleTrackerPass() {
  if (m_trackerPassPending) return;
  m_trackerPassPending = true;
  QMetaObject::invokeMethod(this, &MainWindow::runTrackerPass, Qt::QueuedConnection);
}

void MainWindow::runTrackerPass() {
  m_trackerPassPending = false;
  if (m_activeMode != m_seenActiveMode) {
    m_seenActiveMode = m_activeMode;
    invoke_mode_changed(m_activeMode);
  }
  if (m_reportedWidth != m_seenWidth || m_reportedHeight != m_seenHeight) {
    m_seenWidth = m_reportedWidth;
    m_seenHeight = m_reportedHeight;
    invoke_request_background_redraw();
  }
}

void MainWindow::reportContentSize(qreal physicalWidth, qreal physicalHeight) {
  if (m_seenWidth < 0 && m_seenHeight < 0) {
    // The first size is the one the window starts with: it needs no new backdrop.
    m_seenWidth = m_reportedWidth = physicalWidth;
    m_seenHeight = m_reportedHeight = physicalHeight;
    return;
  }
  m_reportedWidth = physicalWidth;
  m_reportedHeight = physicalHeight;
  scheduleTrackerPass();
}

QAbstractItemModel* MainWindow::moduleParamsAt(int index) const {
  const std::shared_ptr<ModuleParamModel>* params = m_chainItemParams->rowAt(index);
  if (!params || !*params) return nullptr;
  // An object handed out by a method call without a parent would otherwise belong to the QML engine,
  // which may delete it; the window's model of models owns it.
  QQmlEngine::setObjectOwnership(params->get(), QQmlEngine::CppOwnership);
  return params->get();
}

bool MainWindow::handleShortcutKey(int key, int modifiers) {
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  const bool inputReady = m_inputLoaded && !m_inputLoading && !m_generating;
  // The module picker covers the page: its keys never toggle the trim or the filter behind it.
  const bool pickerOpen = m_modulePickerOpen;
  if (control) {
    switch (key) {
      case Qt::Key_O:
        invoke_import_audio();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (m_activeMode != 0) {
          invoke_generate_custom();
        } else {
          invoke_generate_dreamscape();
        }
        return true;
      case Qt::Key_1:
        setActiveMode(0);
        return true;
      case Qt::Key_2:
        setActiveMode(1);
        return true;
      case Qt::Key_Comma:
        setSettingsOpen(!m_settingsOpen);
        return true;
      case Qt::Key_T:
        if (pickerOpen) return true;
        if (!inputReady) return false;
        invoke_toggle_selection();
        return true;
      case Qt::Key_F:
        if (pickerOpen) return true;
        if (!inputReady) return false;
        invoke_toggle_filter();
        return true;
      default:
        break;
    }
  }
  if (key == Qt::Key_Escape) {
    if (m_settingsOpen) {
      setSettingsOpen(false);
      return true;
    }
    if (m_seedDialogOpen) {
      setSeedDialogOpen(false);
      setSeedError(QString());
      return true;
    }
    // The preset dialogs ignore Escape, and nothing behind them may take it.
    if (m_savePresetDialogOpen || m_deletePresetDialogOpen) return true;
    if (pickerOpen) return true;
    if (m_selectionEnabled && !m_generating) {
      invoke_toggle_selection();
      return true;
    }
    if (m_filterEnabled && !m_generating) {
      invoke_toggle_filter();
      return true;
    }
  }
  return false;
}

}  // namespace nimbral::ui
