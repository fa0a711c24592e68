// A private runtime folder for a test program's GUI application when the environment gives none: without
// one Qt warns on start (also while CTest lists the tests during the build), and the window tests fail on
// any warning.
#pragma once

#include <QFile>
#include <QTemporaryDir>

namespace nimbral::test {

class QtRuntimeDir {
public:
  QtRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !dir_.isValid()) return;
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
  }

private:
  QTemporaryDir dir_;
};

}  // namespace nimbral::test
