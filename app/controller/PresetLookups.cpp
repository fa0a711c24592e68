// Display names, style emoji and the category colour table.
#include "app/controller/PresetLookups.h"

#include <map>

#include "model/ModuleCatalog.h"

namespace nimbral {

// Turns module, style and category identifiers into what the cards show: words, a glyph or a
// colour. The functions change no shared state, and unknown input gets a fallback instead of an
// error. Module colours go through the catalogue to a category number and then through
// categoryColor.
std::string moduleDisplayName(const std::string& moduleId) {
  if (moduleId == "paulstretch") return "Dreamtime";
  std::string name = moduleId;
  bool capitalise = true;
  for (char& c : name) {
    if (c == '_') c = ' ';
    // Only ASCII letters use up the pending capital: "ring_mod" becomes "Ring Mod", and "3band"
    // becomes "3Band" because the digit leaves the flag set. A hyphen does not set it again, so
    // "lo-fi" gives "Lo-fi".
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && capitalise) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      capitalise = false;
    } else if (c == ' ') {
      capitalise = true;
    }
  }
  return name;
}

std::string styleEmoji(const std::string& styleId) {
  static const std::map<std::string, std::string> glyphs = {
      {"choral", "\U0001F465"},    {"evolutif", "\u21BB"},      {"lumineux", "\u2600"},   {"resonant", "\U0001F509"},
      {"sombre", "\u263D"},        {"retro", "\U0001F4FA"},     {"chaud", "\U0001F525"},  {"brumeux", "\u2601"},
      {"spatial", "\u2728"},       {"pulsant", "\u2764"},       {"vintage", "\U0001F4FC"}, {"alien", "\U0001F4E1"},
      {"minimal", "\u25CB"},       {"nuage", "\u2601"},         {"aquatique", "\U0001F4A7"}, {"organique", "\U0001F343"},
      {"spectral", "\u223F"},      {"cristallin", "\U0001F48E"}, {"custom", "\u2699"},     {"random", "\U0001F3B2"},
  };
  const auto found = glyphs.find(styleId);
  return found == glyphs.end() ? std::string() : found->second;
}

QColor categoryColor(int category) {
  switch (category) {
    case 0: return QColor(0x8B, 0x5C, 0xF6);
    case 1:
    case 7: return QColor(0x38, 0xB2, 0xAC);
    case 2: return QColor(0x42, 0x99, 0xE1);
    case 3: return QColor(0xED, 0x89, 0x36);
    case 4: return QColor(0x48, 0xBB, 0x78);
    case 5: return QColor(0xEC, 0xC9, 0x4B);
    case 6: return QColor(0xF5, 0x65, 0x65);
    default: return QColor(0xA0, 0xAE, 0xC0);
  }
}

QColor moduleCategoryColor(const std::string& moduleId) {
  const ModuleDescriptor* descriptor = findModuleDescriptor(moduleId);
  // The fallback repeats categoryColor's default grey, so change both together if unknown modules
  // and unknown categories are to keep looking alike.
  return descriptor ? categoryColor(static_cast<int>(descriptor->category)) : QColor(0xA0, 0xAE, 0xC0);
}

}  // namespace nimbral
