// Which dropped file the window imports: the first one with an audio extension, in drag order.
#pragma once

#include <string>
#include <vector>

namespace nimbral {

// wav, mp3, flac, aiff, aif, ogg, m4a after the last ".", in any letter case.
bool hasAudioExtension(const std::string& name);
// Empty when no path qualifies.
std::string firstDroppedAudioFile(const std::vector<std::string>& paths);

}  // namespace nimbral

#include <QObject>

#include <functional>

class QWindow;

namespace nimbral {

// Takes file drags at the window itself, before the screens see them: a drag is accepted when it
// carries a local file with an audio extension; hover changes and the dropped file are handed on.
class WindowDropTarget : public QObject {
 public:
  WindowDropTarget(QWindow* window, std::function<void(const std::string&)> onFileDropped,
                   std::function<void(bool)> onHover);
  ~WindowDropTarget() override;
  bool hovering() const { return hovering_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWindow* window_;
  std::function<void(const std::string&)> onFileDropped_;
  std::function<void(bool)> onHover_;
  bool hovering_ = false;
  bool accept_ = false;
};

}  // namespace nimbral
