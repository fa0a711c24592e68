// A private cache folder for a test program, removed when the program ends: Qt's caches (compiled QML,
// built shaders), fontconfig's per-user font cache and those of any program a test starts go there rather
// than into the person's home.
//
// Fontconfig fixes its cache folder once, at its first use in the process, from XDG_CACHE_HOME or else
// HOME, and writes a cache there whenever the system's cache is older than a font folder (as it is right
// after fonts are installed, for a user who cannot write the system's cache). A test that points HOME at a
// temporary folder of its own would otherwise have fontconfig write into it, during that test and in
// later tests of the same process, after the folder was removed. Set up before the GUI application.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace nimbral::test {

class PrivateCacheDir {
public:
  PrivateCacheDir() : dir_(QDir::tempPath() + QStringLiteral("/nimbral-test-cache-XXXXXX")) {
    if (dir_.isValid()) qputenv("XDG_CACHE_HOME", dir_.path().toLocal8Bit());
  }

private:
  QTemporaryDir dir_;
};

}  // namespace nimbral::test
