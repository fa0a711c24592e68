// UTF-8 strings of the lower layers to and from the window's QString properties.
#pragma once

#include <QString>

#include <string>

namespace nimbral {

inline QString toQ(const std::string& text) { return QString::fromStdString(text); }
inline std::string toStd(const QString& text) { return text.toStdString(); }

}  // namespace nimbral
