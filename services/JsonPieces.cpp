// A flat scan over JSON text that finds where each member or element begins and ends (strings and
// brackets only, no recursion), and the parse of one piece at a time.
#include "services/JsonPieces.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "core/Utf8Text.h"

namespace nimbral {

namespace {

using Json = nlohmann::json;
constexpr std::size_t kNone = std::string_view::npos;

// Just the four characters JSON allows between tokens; isspace would accept more and depend on the
// locale.
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipWhitespace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isWhitespace(text[pos])) ++pos;
    return pos;
}

// The index just past the closing quote of the string that opens at pos; kNone when the text ends first.
std::size_t scanString(std::string_view text, std::size_t pos) {
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return kNone;
}

// depth counts nested containers: 0 for 12, 1 for [], 2 for [{}]. complete turns false only when a
// string or container runs off the end of the text; end is then the text's size.
struct ScannedValue {
    std::size_t end = 0;
    int depth = 0;
    bool complete = true;
};

// Where the value that starts at pos ends, and how deep it nests. Brackets are counted, not matched:
// a value with crossed brackets still ends somewhere and then fails its own parse.
ScannedValue scanValue(std::string_view text, std::size_t pos) {
    ScannedValue value;
    if (pos >= text.size()) {
        // Nothing follows, as after the colon in {"a": with no more text. The value is empty but
        // complete; parsePiece then calls it "no value", and the splitter notes the missing
        // bracket.
        value.end = pos;
        return value;
    }
    const char first = text[pos];
    if (first == '"') {
        const std::size_t end = scanString(text, pos);
        value.complete = end != kNone;
        value.end = value.complete ? end : text.size();
        return value;
    }
    if (first != '{' && first != '[') {
        // A number or literal runs to the next delimiter and is not checked here: tru passes and
        // fails in parsePiece. The run can be empty, as in {"a":,}.
        std::size_t i = pos;
        while (i < text.size() && !isWhitespace(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
        value.end = i;
        return value;
    }
    int depth = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = scanString(text, i);
            if (end == kNone) break;
            // Strings are stepped over whole, so brackets inside them are not counted. The index
            // goes to the closing quote because the loop adds one.
            i = end - 1;
        } else if (c == '{' || c == '[') {
            value.depth = std::max(value.depth, ++depth);
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                value.end = i + 1;
                return value;
            }
        }
    }
    value.complete = false;
    value.end = text.size();
    return value;
}

// Skips to the next separator or the closing bracket of the container being split, stepping over
// whole strings and nested values on the way.
std::size_t resync(std::string_view text, std::size_t pos, char close) {
    while (pos < text.size()) {
        const char c = text[pos];
        // The separator is left unconsumed, for splitContainer to handle in its own loop.
        if (c == ',' || c == close) return pos;
        if (c == '"' || c == '{' || c == '[') {
            const ScannedValue skipped = scanValue(text, pos);
            // Returning the end of the text makes the caller's next turn report the missing
            // closing bracket.
            if (!skipped.complete) return text.size();
            pos = skipped.end;
        } else {
            ++pos;
        }
    }
    return pos;
}

std::string at(std::size_t pos) { return " at byte " + std::to_string(pos); }

std::optional<std::string> decodeKey(std::string_view quoted) {
    std::string copy(quoted);
    repairUtf8InStrings(copy);
    try {
        const Json key = Json::parse(copy, nullptr, true, false);
        if (key.is_string()) return key.get<std::string>();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Cuts the top level of one container into raw pieces without parsing their values, so a bad entry
// costs only itself. Damage is noted and scanning resumes at the next separator; only the end of
// the text or the closing bracket stops it. When the first character is not the opening bracket,
// it returns before marking a container or noting any damage.
RawJsonPieces splitContainer(std::string_view text, char open, char close, bool withKeys) {
    RawJsonPieces out;
    // Some editors begin a file with a UTF-8 byte-order mark; JSON readers skip it, and so does this.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t pos = skipWhitespace(text, text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
    if (pos >= text.size() || text[pos] != open) return out;
    out.container = true;
    ++pos;
    // True at the start and after a comma. [1,,2] notes an empty entry at the second comma, while
    // [1,] notes nothing, because the closing bracket is accepted in either state.
    bool expectPiece = true;
    for (;;) {
        pos = skipWhitespace(text, pos);
        if (pos >= text.size()) {
            out.damage.push_back(std::string("the text ends before the closing '") + close + "'");
            return out;
        }
        const char c = text[pos];
        if (c == close) {
            ++pos;
            break;
        }
        if (c == ',') {
            if (expectPiece) out.damage.push_back("an empty entry" + at(pos));
            expectPiece = true;
            ++pos;
            continue;
        }
        // A value without a comma before it is dropped up to the next separator: [1 2, 3] notes
        // unexpected text at byte 3 and yields 1 and 3.
        if (!expectPiece) {
            out.damage.push_back("unexpected text" + at(pos));
            pos = resync(text, pos, close);
            continue;
        }
        RawJsonPiece piece;
        if (withKeys) {
            const std::size_t keyEnd = c == '"' ? scanString(text, pos) : kNone;
            if (keyEnd == kNone) {
                out.damage.push_back("unexpected text" + at(pos));
                pos = resync(text, pos, close);
                // resync stops at the comma itself; without this the comma would be reported again
                // as an empty entry.
                expectPiece = false;
                continue;
            }
            if (auto key = decodeKey(text.substr(pos, keyEnd - pos))) {
                piece.key = std::move(*key);
            } else {
                // The piece is kept so that its value is still stepped over as a whole; parsePiece
                // later refuses it with this problem.
                piece.problem = "its name cannot be read";
            }
            const std::size_t colon = skipWhitespace(text, keyEnd);
            if (colon >= text.size() || text[colon] != ':') {
                out.damage.push_back("a name without a value" + at(pos));
                pos = resync(text, colon, close);
                expectPiece = false;
                continue;
            }
            pos = skipWhitespace(text, colon + 1);
        }
        const ScannedValue value = scanValue(text, pos);
        piece.text = text.substr(pos, value.end - pos);
        piece.depth = value.depth;
        piece.complete = value.complete;
        out.pieces.push_back(std::move(piece));
        // The piece was stored even though it is cut off, so that a reader can name the member it
        // lost. pos still marks the value's first byte, which the message needs.
        if (!value.complete) {
            out.damage.push_back("the text ends inside a value that starts" + at(pos));
            return out;
        }
        pos = value.end;
        expectPiece = false;
    }
    if (!onlyWhitespace(text.substr(pos))) out.damage.push_back("more text after the end" + at(pos));
    return out;
}

}  // namespace

// An empty text counts as whitespace too, so nothing after the closing bracket is no damage.
bool onlyWhitespace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isWhitespace);
}

RawJsonPieces splitObject(std::string_view text) { return splitContainer(text, '{', '}', true); }

RawJsonPieces splitArray(std::string_view text) { return splitContainer(text, '[', ']', false); }

// Puts U+FFFD in place of each invalid byte inside quoted strings and returns how many it
// replaced. Bytes outside strings stay as they are, for the parser to reject. The text is rebuilt
// only when something was replaced.
std::size_t repairUtf8InStrings(std::string& text) {
    std::string repaired;
    std::size_t copiedUpTo = 0;
    std::size_t count = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            // Skips an escaped ASCII character, so that an escaped quote does not close the
            // string. A byte of 0x80 or more is left for the next turn, which checks it as UTF-8.
            if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x80) ++i;
        } else if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length > 0) {
                i += length - 1;
                continue;
            }
            // Copies the good run since the last repair, then the replacement. With the first bad
            // byte at index 5, bytes 0 to 4 are copied and the next run starts at 6. Only one byte
            // is passed over, so two bad bytes in a row give two replacements.
            repaired.append(text, copiedUpTo, i - copiedUpTo).append("\xEF\xBF\xBD");
            copiedUpTo = i + 1;
            ++count;
        }
    }
    if (count > 0) {
        repaired.append(text, copiedUpTo, std::string::npos);
        text = std::move(repaired);
    }
    return count;
}

// Parses one piece on its own; the first reason found against it becomes the problem, and the
// value then stays discarded. Nesting is tested before the parser sees the text: with maxDepth 2,
// [[1]] passes and [[[1]]] is refused.
ParsedJsonPiece parsePiece(const RawJsonPiece& piece, int maxDepth) {
    ParsedJsonPiece out;
    out.value = Json(Json::value_t::discarded);
    if (!piece.problem.empty()) {
        out.problem = piece.problem;
    } else if (!piece.complete) {
        out.problem = "the file ends inside it";
    } else if (piece.depth > maxDepth) {
        out.problem = "nested deeper than " + std::to_string(maxDepth) + " levels";
    } else if (piece.text.empty()) {
        out.problem = "no value";
    }
    if (!out.problem.empty()) return out;
    std::string text(piece.text);
    out.repairedUtf8 = repairUtf8InStrings(text) > 0;
    try {
        out.value = Json::parse(text, nullptr, true, false);
    } catch (const std::exception&) {
        out.value = Json(Json::value_t::discarded);
        out.problem = "not valid JSON";
    }
    return out;
}

// Renders doc and, while it is too large, erases removable members, largest first. Keys that are
// absent are skipped. On failure too, doc stays without the erased members and dropped names them.
// No entry's object may lie inside another removable member, since erasing that one would leave
// the pointer dangling.
std::optional<std::string> renderWithin(Json& doc, std::size_t maxBytes, std::vector<RemovableMember> removable,
                                        std::vector<std::string>& dropped) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw.
    const auto render = [&] { return doc.dump(2, ' ', false, Json::error_handler_t::replace); };
    std::string text = render();
    if (text.size() <= maxBytes) return text;
    std::vector<std::pair<std::size_t, std::size_t>> bySize;  // compact size, index
    for (std::size_t i = 0; i < removable.size(); ++i) {
        const auto found = removable[i].object->find(removable[i].key);
        if (found != removable[i].object->end())
            bySize.emplace_back(found->dump(-1, ' ', false, Json::error_handler_t::replace).size(), i);
    }
    std::sort(bySize.begin(), bySize.end(), std::greater<>());
    // The few largest one at a time (usually one member is the cause), then all the others at once.
    constexpr std::size_t kOneByOne = 8;
    for (std::size_t rank = 0; rank < bySize.size(); ++rank) {
        const RemovableMember& member = removable[bySize[rank].second];
        member.object->erase(member.key);
        dropped.push_back(member.key);
        // Rendering the whole document is the costly step. With 20 members it runs after each of
        // the first 8 and once more after the last, so from the ninth on all of them go, even if
        // fewer would do.
        if (rank < kOneByOne || rank + 1 == bySize.size()) {
            text = render();
            if (text.size() <= maxBytes) return text;
        }
    }
    return std::nullopt;
}

// Known members pass at any size. The value is measured as written, including whitespace inside
// it, and a sum equal to the limit still passes.
bool isOversizedUnknownMember(const RawJsonPiece& piece, const std::set<std::string>& known) {
    return known.count(piece.key) == 0 && piece.key.size() + piece.text.size() > kMaxUnknownMemberBytes;
}

std::string oversizedProblem() { return "larger than " + std::to_string(kMaxUnknownMemberBytes) + " bytes"; }

std::vector<std::string> keysGivenTwice(const std::vector<RawJsonPiece>& pieces) {
    std::map<std::string, std::string_view> firstText;
    std::set<std::string> named;
    std::vector<std::string> keys;
    for (const RawJsonPiece& piece : pieces) {
        const auto [first, fresh] = firstText.try_emplace(piece.key, piece.text);
        // Compares the raw text with the key's first occurrence: an exact repeat is not reported,
        // but 1 and 1.0 differ. The insert comes last, so a key with several differing values is
        // listed once.
        if (!fresh && first->second != piece.text && named.insert(piece.key).second) keys.push_back(piece.key);
    }
    return keys;
}

std::string givenTwiceProblem(const std::string& key) { return "\"" + key + "\" given twice: only the last is read"; }

// Reads an object member by member, so an unreadable one is set aside with its reason while the
// others load. Text that is not an object returns with no problems listed, so callers must look at
// container.
TolerantObject readObjectTolerantly(std::string_view text, const std::set<std::string>& known, bool rejectRepaired) {
    TolerantObject out;
    RawJsonPieces raw = splitObject(text);
    out.container = raw.container;
    if (!raw.container) return out;
    // Must be taken before the damage is moved away on the next line. It reflects the splitter's
    // findings alone: a member that merely fails its own parse does not set it.
    out.brokenStructure = !raw.damage.empty();
    out.problems = std::move(raw.damage);
    for (const std::string& key : keysGivenTwice(raw.pieces)) out.problems.push_back(givenTwiceProblem(key));
    for (const RawJsonPiece& piece : raw.pieces) {
        const std::string label = "\"" + piece.key + "\"";
        // An over-large member is set aside unread: parsing megabytes only to drop them would stall the start.
        const bool oversized = isOversizedUnknownMember(piece, known);
        ParsedJsonPiece parsed;
        if (!oversized) parsed = parsePiece(piece, kMaxStoredJsonDepth);
        std::string problem = oversized ? oversizedProblem() : parsed.problem;
        // With rejectRepaired, a member whose text needed repair is set aside instead of being
        // kept with replacement characters.
        if (problem.empty() && parsed.repairedUtf8 && rejectRepaired) problem = "invalid UTF-8";
        if (!problem.empty()) {
            out.problems.push_back(label + " set aside: " + problem);
            out.setAsideKeys.insert(piece.key);
            continue;
        }
        if (parsed.repairedUtf8) {
            out.problems.push_back(label + ": invalid UTF-8 replaced");
            out.repairedUtf8 = true;
        }
        // Assignment rather than insertion, so the later of two readable members with the same
        // name wins.
        out.members[piece.key] = std::move(parsed.value);
    }
    return out;
}

}  // namespace nimbral
