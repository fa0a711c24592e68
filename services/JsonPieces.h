// Reading the JSON store files piece by piece, so that one damaged or hostile part costs only itself:
// an object's members and an array's elements are found by a plain scan that measures how deep each
// nests before anything is parsed, and each is then parsed on its own.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nimbral {

// Deeper than any value a version of the program writes; deeper pieces are set aside unparsed, so a
// hostile file can neither take minutes to read nor make a later write recurse without end.
inline constexpr int kMaxStoredJsonDepth = 16;
// A member this version does not know is written back only up to this size (pretty-printed it may
// grow a little, never by the square of its depth).
inline constexpr std::size_t kMaxUnknownMemberBytes = 64 * 1024;

struct RawJsonPiece {
    std::string key;          // the member's name; empty for an array element
    std::string_view text;    // the value's text as it stands in the file
    int depth = 0;            // 0 for a scalar, 1 for [] or {}, 2 for [[]] ...
    bool complete = true;     // false when the file ends inside the value
    std::string problem;      // why the member cannot be read at all (a key that is no string ...)
};

struct RawJsonPieces {
    bool container = false;             // the text is an object (or array) at all
    std::vector<RawJsonPiece> pieces;   // in file order
    std::vector<std::string> damage;    // stray bytes, missing separators or brackets around the pieces
};

// The members of the object that `text` holds, or its elements for splitArray. Never parses a value
// and never recurses; text that is not an object (array) gives container false. A UTF-8 byte-order
// mark before the text is skipped.
RawJsonPieces splitObject(std::string_view text);
RawJsonPieces splitArray(std::string_view text);

struct ParsedJsonPiece {
    nlohmann::json value;       // discarded when problem is not empty
    std::string problem;
    bool repairedUtf8 = false;  // invalid UTF-8 inside strings became U+FFFD
};

// Parses one piece found by the split, unless it nests deeper than maxDepth or is incomplete.
ParsedJsonPiece parsePiece(const RawJsonPiece& piece, int maxDepth);

// Whether a member is one this version does not know (not in `known`) and larger than
// kMaxUnknownMemberBytes: such a member is set aside without being parsed, and oversizedProblem says why.
bool isOversizedUnknownMember(const RawJsonPiece& piece, const std::set<std::string>& known);
std::string oversizedProblem();

struct TolerantObject {
    bool container = false;
    nlohmann::json members = nlohmann::json::object();  // the members that could be read
    std::vector<std::string> problems;                  // one line for each part set aside
    std::set<std::string> setAsideKeys;                 // the members left out
    bool brokenStructure = false;                       // stray text or missing separators: members may be lost
    bool repairedUtf8 = false;
};

// The keys that the pieces give more than once with different values (as a hand merge leaves them), in
// the order they are found. A reader keeps the last value, so a rewrite would lose the others.
std::vector<std::string> keysGivenTwice(const std::vector<RawJsonPiece>& pieces);
// What problems say of such a key.
std::string givenTwiceProblem(const std::string& key);

// Reads an object member by member: a member that (unless it is one of `known`) is larger than
// kMaxUnknownMemberBytes, does not parse or nests deeper than kMaxStoredJsonDepth is left out and
// named in problems. With rejectRepaired, a member whose strings held invalid UTF-8 is
// left out too instead of being kept with U+FFFD. A key given twice keeps its last value, and
// problems name it when its values differ (keysGivenTwice).
TolerantObject readObjectTolerantly(std::string_view text, const std::set<std::string>& known, bool rejectRepaired);

// A member of another version in a document about to be written, which may give way to keep the file
// within the size that its next load accepts.
struct RemovableMember {
    nlohmann::json* object;
    std::string key;
};

// The document as written (two-space indent, invalid UTF-8 as U+FFFD). While that is larger than
// maxBytes, the largest of `removable` is left out of doc and its key added to dropped. Nothing when
// it does not fit even without all of them.
std::optional<std::string> renderWithin(nlohmann::json& doc, std::size_t maxBytes, std::vector<RemovableMember> removable,
                                        std::vector<std::string>& dropped);

// Invalid UTF-8 sequences inside JSON strings become U+FFFD; everything else stays byte for byte.
// Returns how many were replaced.
std::size_t repairUtf8InStrings(std::string& text);

// Whether text (or what is left of it after a piece) holds nothing but white space.
bool onlyWhitespace(std::string_view text);

}  // namespace nimbral
