// The offscreen platform's one screen is 800 x 600 unless it is told otherwise. The window tests run on the
// screen the window is made for, a 1920 x 1080 desktop, where it opens at its full 1400 x 900 (on the
// smaller screen the window would fit itself to the screen's room). Beside it lies a laptop's screen as
// a desktop leaves it to windows, 1366 x 698 (768 px less a top bar and a title bar), for the tests that
// move the window there. Set up before the GUI application.
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

namespace nimbral::test {

class OffscreenDesktop {
public:
  OffscreenDesktop() {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !screens_.open()) return;
    screens_.write(R"({"screens": [
        {"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "laptop", "x": 1920, "y": 0, "width": 1366, "height": 698,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    screens_.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens_.fileName().toLocal8Bit());
  }

private:
  QTemporaryFile screens_;
};

}  // namespace nimbral::test
