// Extension test and choice of the dropped file to import.
#include "app/controller/DropTarget.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace nimbral {

// Chooses the file to import from a drag and answers the window's drag events accordingly.
// Entering the window decides acceptance by looking for a local path with an accepted extension,
// and moves repeat that stored answer. A drop resets the state, ends the hover and reads the paths
// afresh before handing one on. These drag events are consumed here, while other events continue
// to the window.
bool hasAudioExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  // For "take.one.WAV" this is "WAV", lowered to "wav" on the next line. A name ending in a dot
  // gives an empty text, which matches nothing.
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<const char*, 7> accepted = {"wav", "mp3", "flac", "aiff", "aif", "ogg", "m4a"};
  return std::any_of(accepted.begin(), accepted.end(), [&](const char* a) { return ext == a; });
}

std::string firstDroppedAudioFile(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!path.empty() && hasAudioExtension(path)) return path;
  }
  return {};
}

}  // namespace nimbral

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

namespace nimbral {

namespace {
std::vector<std::string> localFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}
}  // namespace

WindowDropTarget::WindowDropTarget(QWindow* window, std::function<void(const std::string&)> onFileDropped,
                                   std::function<void(bool)> onHover)
    : window_(window), onFileDropped_(std::move(onFileDropped)), onHover_(std::move(onHover)) {
  if (window_) window_->installEventFilter(this);
}

WindowDropTarget::~WindowDropTarget() {
  // The window must outlive this object, since window_ is a plain pointer that does not become
  // null when the window is destroyed.
  if (window_) window_->removeEventFilter(this);
}

bool WindowDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      hovering_ = true;
      accept_ = !firstDroppedAudioFile(localFiles(drag->mimeData())).empty();
      // A refused drag still counts as hovering, but onHover_ is not told of it.
      if (accept_) {
        if (onHover_) onHover_(true);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (accept_) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      accept_ = false;
      hovering_ = false;
      // Also called after a refused drag, so the receiver can get false without a true before it.
      if (onHover_) onHover_(false);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      hovering_ = false;
      accept_ = false;
      if (onHover_) onHover_(false);
      const std::string path = firstDroppedAudioFile(localFiles(drop->mimeData()));
      if (!path.empty() && onFileDropped_) onFileDropped_(path);
      if (path.empty()) {
        drop->ignore();
      } else {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace nimbral
