// Small shared lookups of the cards: module display names, style emoji and category colours.
#pragma once

#include <QColor>

#include <string>

namespace nimbral {

// "paulstretch" shows as "Dreamtime"; other ids become words with capitals ("ring_mod" -> "Ring Mod").
std::string moduleDisplayName(const std::string& moduleId);
// One glyph per style id (UTF-8), empty for ids without one.
std::string styleEmoji(const std::string& styleId);
// The colour of a catalogue category (by its number).
QColor categoryColor(int category);
// The category colour of a module, grey for one outside the catalogue.
QColor moduleCategoryColor(const std::string& moduleId);

}  // namespace nimbral
