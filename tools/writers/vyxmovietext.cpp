/*
 * Reads the movie text line by line into a movie description, and can pass that straight on to the
 * image builder. ParseScope runs once for the whole text and again for each nested block; it
 * splits a line into words and key=value pairs and hands it to the method for its keyword. The
 * methods share one line position: a block is entered with it on the opening line and left with it
 * on the closing "}". Action blocks are kept as raw text for the assembler, with the number of
 * their first line.
 */
#include "writers/vyxmovietext.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "writers/vyxsyntax.h"

namespace tools {

namespace {

// A line's words after its keyword: key=value pairs, and bare words in order.
struct Args {
  // The typed readers erase each key they accept, so anything still here after them is a key the
  // line does not know.
  std::map<std::string, std::string> values;
  std::vector<std::string> words;
  bool opens = false;  // the line ends with "{"
};

class MovieTextParser {
 public:
  MovieTextParser(std::string_view text, std::string* error) : m_error(error) {
    // The lines are copied, so the text need not outlive the constructor. The <= keeps the empty
    // line after a final newline, and gives an empty text one empty line.
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      m_lines.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  bool Parse(VyxMovieDef& movie);

 private:
  // Decides which keywords ParseScope accepts and what its owner pointer is: the button, the
  // static text or the vector of clip actions. Top and Sprite use the frames pointer instead.
  enum class Scope { Top, Sprite, Button, StaticText, ClipActions };

  // Reports the line the parser stands on, counted from 1. Methods that run off the end of the
  // text move m_index back to the opening line before calling this.
  bool Fail(const std::string& message) {
    if (m_error) *m_error = "line " + std::to_string(m_index + 1) + ": " + message;
    return false;
  }
  bool Split(const std::vector<std::string>& tokens, Args& args);
  bool ParseScope(Scope scope, VyxMovieDef& movie, VyxTimelineDef* frames, void* owner);
  bool TimelineItem(const std::string& keyword, Args& args, VyxTimelineDef& frames);
  bool Character(const std::string& keyword, Args& args, VyxMovieDef& movie);
  bool ActionBlock(VyxActionsDef& actions);
  bool Place(Args& args, VyxPlaceDef& place);

  // Typed values of key=value pairs; absent keys leave the target unchanged.
  bool Int(Args& args, const char* key, int32_t& out, int64_t low = INT32_MIN, int64_t high = UINT32_MAX);
  bool Float(Args& args, const char* key, float& out);
  bool Text(Args& args, const char* key, std::optional<std::string>& out);
  template <class T, size_t N>
  bool List(Args& args, const char* key, std::array<T, N>& out);
  bool Id(Args& args, int32_t& id);

  std::string* m_error;
  // Lets TimelineItem pass a movie to ParseScope for clip actions, as it gets none itself.
  VyxMovieDef* m_movie = nullptr;
  std::vector<std::string> m_lines;
  // Counted from 0. ParseScope's loop steps past the line it is left on, so a block reader must
  // stop on the "}" and not after it.
  size_t m_index = 0;
};

bool MovieTextParser::Split(const std::vector<std::string>& tokens, Args& args) {
  args = {};
  size_t count = tokens.size();
  // A line holding only "{" does not count as opening a block; the brace is then its keyword and
  // is refused as unknown.
  if (count > 1 && tokens.back() == "{") {
    args.opens = true;
    --count;
  }
  for (size_t i = 1; i < count; ++i) {
    const std::string& token = tokens[i];
    size_t eq = token.find('=');
    // The first "=" splits the token, so name="a=b" keeps its second one in the value. A token
    // that starts with a quote is a bare word whatever it contains, which lets a label hold "=".
    if (eq != std::string::npos && token[0] != '"') {
      if (!args.values.emplace(token.substr(0, eq), token.substr(eq + 1)).second) {
        return Fail("key given twice: " + token.substr(0, eq));
      }
    } else {
      args.words.push_back(token);
    }
  }
  return true;
}

// The default range covers both signed and unsigned 32-bit values, so flags and colours can be
// written either way. Callers whose value is truly signed, such as a depth, pass INT32_MAX as the
// upper limit.
bool MovieTextParser::Int(Args& args, const char* key, int32_t& out, int64_t low, int64_t high) {
  auto found = args.values.find(key);
  if (found == args.values.end()) return true;
  int64_t v;
  if (!VyxParseInt(found->second, v) || v < low || v > high) return Fail(std::string("bad integer for ") + key);
  // Going through uint32_t keeps the bits of values above INT32_MAX: 4294967295 is stored as -1,
  // and callers cast it back to the same unsigned value.
  out = int32_t(uint32_t(v));
  args.values.erase(found);
  return true;
}

bool MovieTextParser::Float(Args& args, const char* key, float& out) {
  auto found = args.values.find(key);
  if (found == args.values.end()) return true;
  if (!VyxParseFloat(found->second, out)) return Fail(std::string("bad float for ") + key);
  args.values.erase(found);
  return true;
}

bool MovieTextParser::Text(Args& args, const char* key, std::optional<std::string>& out) {
  auto found = args.values.find(key);
  if (found == args.values.end()) return true;
  // The bare word none clears the text, while "none" in quotes is kept as a text, because the
  // value still carries its quotes here.
  if (found->second == "none") {
    out.reset();
  } else {
    out = VyxUnquote(found->second);
    if (!out) return Fail(std::string("expected a quoted text for ") + key);
  }
  args.values.erase(found);
  return true;
}

template <class T, size_t N>
bool MovieTextParser::List(Args& args, const char* key, std::array<T, N>& out) {
  // An absent key leaves the array as it was, so the caller's initial value, such as an identity
  // matrix, is the default.
  auto found = args.values.find(key);
  if (found == args.values.end()) return true;
  std::vector<std::string> parts;
  std::string message;
  VyxTokenize(found->second, true, parts, &message);
  // The list must have exactly N values; a shorter one is not filled up with defaults.
  if (parts.size() != N) return Fail(std::string(key) + " takes " + std::to_string(N) + " values");
  for (size_t i = 0; i < N; ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!VyxParseFloat(parts[i], out[i])) return Fail(std::string("bad float in ") + key);
    } else {
      int64_t v;
      // The limits come from the element type, so a compact colour transform takes 0 to 255 and a
      // sound id the whole signed 32-bit range.
      if (!VyxParseInt(parts[i], v) || v < int64_t(std::numeric_limits<T>::min()) ||
          v > int64_t(std::numeric_limits<T>::max())) {
        return Fail(std::string("bad value in ") + key);
      }
      out[i] = T(v);
    }
  }
  args.values.erase(found);
  return true;
}

// Takes the id off the front of the words, so that any word left over can be reported as
// unexpected. 0 is refused because it stands for the movie itself.
bool MovieTextParser::Id(Args& args, int32_t& id) {
  int64_t v;
  if (args.words.empty() || !VyxParseInt(args.words[0], v) || v < 1 || v > 0xffff) {
    return Fail("expected a character id from 1 to 65535");
  }
  id = int32_t(v);
  args.words.erase(args.words.begin());
  return true;
}

// Collects the lines of an action block up to its closing "}" (nested blocks included).
bool MovieTextParser::ActionBlock(VyxActionsDef& actions) {
  size_t opening = m_index;
  actions.firstLine = int(m_index) + 2;
  actions.source.clear();
  int depth = 1;
  std::vector<std::string> tokens;
  std::string message;
  for (++m_index; m_index < m_lines.size(); ++m_index) {
    if (!VyxTokenize(m_lines[m_index], true, tokens, &message)) return Fail(message);
    // The closing brace is counted before an opening one on the same line, so inside a nested
    // block a line such as "} else {" goes down and up again and leaves the depth unchanged.
    if (!tokens.empty() && tokens[0] == "}") --depth;
    if (depth == 0) {
      if (tokens.size() != 1) return Fail("expected } to close the action block");
      return true;
    }
    if (!tokens.empty() && tokens.back() == "{") ++depth;
    // Lines are kept whole, blank ones included, so the assembler's line numbers stay in step with
    // the movie text.
    actions.source += m_lines[m_index];
    actions.source += '\n';
  }
  // Without this the message would name a line past the end of the text instead of the block that
  // was left open.
  m_index = opening;
  return Fail("action block not closed");
}

bool MovieTextParser::Place(Args& args, VyxPlaceDef& p) {
  if (!Int(args, "depth", p.depth, INT32_MIN, INT32_MAX)) return false;
  for (const std::string& word : args.words) {
    if (word != "move") return Fail("unknown place word " + word);
    p.move = true;
  }
  // Presence matters as well as value: an optional that is set makes the builder set the matching
  // flag bit. Each field is therefore filled only when its key is there, even if the value equals
  // the default.
  auto has = [&](const char* key) { return args.values.count(key) != 0; };
  if (has("char")) {
    // Gives the optional a value first, so that Int has something to write through.
    p.character = 0;
    if (!Int(args, "char", *p.character, INT32_MIN, INT32_MAX)) return false;
  }
  if (has("matrix")) {
    p.matrix.emplace();
    if (!List(args, "matrix", *p.matrix)) return false;
  }
  if (has("cxform")) {
    p.cxform.emplace();
    if (!List(args, "cxform", *p.cxform)) return false;
  }
  if (has("ratio")) {
    p.ratio = 0.0f;
    if (!Float(args, "ratio", *p.ratio)) return false;
  }
  // With name=none the optional stays empty, so the name flag is not set, just as if the key were
  // missing.
  if (has("name") && !Text(args, "name", p.name)) return false;
  if (has("clipdepth")) {
    p.clipDepth = 0;
    if (!Int(args, "clipdepth", *p.clipDepth, INT32_MIN, INT32_MAX)) return false;
  }
  if (has("flags")) {
    int32_t flags = 0;
    if (!Int(args, "flags", flags)) return false;
    // Replaces the whole flag word the builder would work out from the fields; it is not combined
    // with it.
    p.flags = uint32_t(flags);
  }
  return true;
}

bool MovieTextParser::TimelineItem(const std::string& keyword, Args& args, VyxTimelineDef& frames) {
  if (keyword == "frame") {
    frames.emplace_back();
    return true;
  }
  // The entry for item has type 0 only to reach the default case below, where the real type is
  // read from the line.
  static const std::map<std::string, uint32_t> kItems = {
      {"actions", kVyxItemActions},       {"label", kVyxItemLabel},
      {"place", kVyxItemPlace},           {"remove", kVyxItemRemove},
      {"background", kVyxItemBackground}, {"startsound", kVyxItemStartSound},
      {"init", kVyxItemInitAction},       {"item", 0},
  };
  auto kind = kItems.find(keyword);
  if (kind == kItems.end()) return Fail("unknown line " + keyword);
  if (frames.empty()) return Fail(keyword + " before the first frame line");
  VyxFrameItemDef item;
  item.type = kind->second;
  bool wantsBlock = item.type == kVyxItemActions || item.type == kVyxItemInitAction;
  // For a place line the block is optional, so whatever the line does is taken as right.
  if (item.type == kVyxItemPlace) wantsBlock = args.opens;
  if (args.opens != wantsBlock) return Fail(wantsBlock ? keyword + " needs a block" : "unexpected {");
  auto oneWord = [&](int64_t low, int64_t high, int32_t& out) {
    int64_t v;
    if (args.words.size() != 1 || !VyxParseInt(args.words[0], v) || v < low || v > high) {
      return Fail(keyword + " takes one integer");
    }
    out = int32_t(uint32_t(v));
    return true;
  };
  switch (item.type) {
    case kVyxItemActions:
      if (!args.words.empty()) return Fail("actions takes only its block");
      if (!ActionBlock(item.actions)) return false;
      break;
    case kVyxItemLabel: {
      auto text = args.words.size() == 1 ? VyxUnquote(args.words[0]) : std::nullopt;
      if (!text) return Fail("label takes one quoted text");
      item.label = *text;
      break;
    }
    case kVyxItemPlace:
      if (!Place(args, item.place)) return false;
      args.words.clear();
      if (args.opens) {
        // Set before the block is read, so that "place ... {" followed at once by "}" gives an
        // empty list and not a missing one. The builder writes the two differently.
        item.place.clipActions.emplace();
        if (!ParseScope(Scope::ClipActions, *m_movie, nullptr, &*item.place.clipActions)) return false;
      }
      break;
    case kVyxItemRemove:
    case kVyxItemStartSound:
      if (!oneWord(INT32_MIN, INT32_MAX, item.value)) return false;
      break;
    case kVyxItemBackground:
      // Colours use the unsigned range and are stored as the same bits in the signed value, which
      // the builder writes out unchanged.
      if (!oneWord(0, UINT32_MAX, item.value)) return false;
      break;
    case kVyxItemInitAction:
      if (!oneWord(INT32_MIN, INT32_MAX, item.value) || !ActionBlock(item.actions)) return false;
      break;
    default: {
      int32_t type;
      if (!oneWord(0, UINT32_MAX, type)) return false;
      item.type = uint32_t(type);
      // Types 1 to 6 and 8 have keywords of their own and carry data that this line could not
      // give. So item 3 is refused, while item 7 and item 9 are accepted and written as a type
      // word alone.
      if (item.type >= kVyxItemActions && item.type <= kVyxItemInitAction && item.type != 7) {
        return Fail("item takes a type without a line of its own");
      }
      break;
    }
  }
  if (!args.values.empty()) return Fail("unknown key " + args.values.begin()->first);
  // The item joins the frame only once its block has been read in full. Until then it is a local
  // value, and the clip action scope writes straight into it.
  frames.back().items.push_back(std::move(item));
  return true;
}

bool MovieTextParser::Character(const std::string& keyword, Args& args, VyxMovieDef& movie) {
  int32_t id = 0;
  if (!Id(args, id)) return false;
  if (movie.characters.count(id)) return Fail("character " + std::to_string(id) + " defined twice");
  VyxCharacterDef character;
  std::array<float, 4> bounds{};
  // Without a bounds key the rectangle is set from the zeroed array, so all four sides are 0.
  auto rect = [&](VyxRectDef& r) {
    if (!List(args, "bounds", bounds)) return false;
    r = {bounds[0], bounds[1], bounds[2], bounds[3]};
    return true;
  };
  bool blockAllowed = false;
  if (keyword == "shape") {
    VyxShapeDef shape;
    if (!rect(shape.bounds)) return false;
    character = shape;
  } else if (keyword == "edittext") {
    VyxEditTextDef t;
    int32_t align = 0, colour = 0;
    if (!rect(t.bounds) || !Int(args, "font", t.fontIndex) || !Int(args, "align", align) ||
        !Int(args, "color", colour) || !Float(args, "size", t.size) || !List(args, "words", t.words) ||
        !Text(args, "text", t.text) || !Text(args, "var", t.variable)) {
      return false;
    }
    t.align = uint32_t(align);
    t.colour = uint32_t(colour);
    character = t;
  } else if (keyword == "font") {
    VyxFontDef font;
    if (!Text(args, "name", font.name)) return false;
    auto glyphs = args.values.find("glyphs");
    if (glyphs != args.values.end()) {
      // A font may have any number of glyphs, so the list is read here and not through List, which
      // needs a fixed length.
      std::vector<std::string> parts;
      VyxTokenize(glyphs->second, true, parts, nullptr);
      for (const std::string& part : parts) {
        int64_t v;
        if (!VyxParseInt(part, v) || v < INT32_MIN || v > INT32_MAX) return Fail("bad glyph id " + part);
        font.glyphs.push_back(int32_t(v));
      }
      args.values.erase(glyphs);
    }
    character = font;
  } else if (keyword == "button") {
    character = VyxButtonDef{};
    blockAllowed = true;
  } else if (keyword == "sprite") {
    character = VyxSpriteDef{};
    blockAllowed = true;
  } else if (keyword == "sound") {
    character = VyxSoundDef{};
  } else if (keyword == "bitmap") {
    character = VyxBitmapDef{};
  } else if (keyword == "morph") {
    VyxMorphDef morph;
    if (!Int(args, "start", morph.start, INT32_MIN, INT32_MAX) || !Int(args, "end", morph.end, INT32_MIN, INT32_MAX)) {
      return false;
    }
    character = morph;
  } else {
    VyxStaticTextDef t;
    if (!rect(t.bounds) || !List(args, "matrix", t.matrix)) return false;
    character = t;
    blockAllowed = true;
  }
  if (!args.words.empty()) return Fail("unexpected " + args.words[0]);
  if (!args.values.empty()) return Fail("unknown key " + args.values.begin()->first);
  if (args.opens && !blockAllowed) return Fail("unexpected {");
  // Stored before the block is read, because the nested scope fills the character in place. Map
  // entries do not move when others are added, so the pointers passed below stay valid.
  auto& stored = movie.characters[id] = std::move(character);
  // The block may be left out: a button then has no records, and a sprite has no frames.
  if (!args.opens) return true;
  if (auto* sprite = std::get_if<VyxSpriteDef>(&stored))
    return ParseScope(Scope::Sprite, movie, &sprite->frames, nullptr);
  if (auto* button = std::get_if<VyxButtonDef>(&stored)) return ParseScope(Scope::Button, movie, nullptr, button);
  return ParseScope(Scope::StaticText, movie, nullptr, &std::get<VyxStaticTextDef>(stored));
}

// Lines up to the "}" closing this scope (to the end of the text at the top).
bool MovieTextParser::ParseScope(Scope scope, VyxMovieDef& movie, VyxTimelineDef* frames, void* owner) {
  std::vector<std::string> tokens;
  std::string message;
  bool top = scope == Scope::Top;
  size_t opening = m_index;
  // A nested scope starts one line on, since m_index is still on the line that opened it; the top
  // scope has no such line.
  for (m_index += top ? 0 : 1; m_index < m_lines.size(); ++m_index) {
    if (!VyxTokenize(m_lines[m_index], false, tokens, &message)) return Fail(message);
    if (tokens.empty()) continue;
    const std::string keyword = tokens[0];
    if (keyword == "}") {
      if (top) return Fail("} without an open block");
      if (tokens.size() != 1) return Fail("expected }");
      return true;
    }
    Args args;
    if (!Split(tokens, args)) return false;
    bool isTimeline = scope == Scope::Top || scope == Scope::Sprite;
    static const char* const kCharacters[] = {"shape", "edittext", "font",  "button", "sprite",
                                              "sound", "bitmap",   "morph", "stext"};
    // Looked at only in the top scope. Inside a sprite the same words go on to TimelineItem and
    // are refused there as unknown lines.
    bool isCharacter = std::find(std::begin(kCharacters), std::end(kCharacters), keyword) != std::end(kCharacters);
    if (top && keyword == "movie") {
      auto version = args.values.find("version");
      if (version != args.values.end()) {
        int64_t v;
        if (version->second == "none") {
          movie.version.reset();
        } else if (VyxParseInt(version->second, v) && v >= 0 && v <= 9) {
          movie.version = int(v);
        } else {
          return Fail("version takes a digit or none");
        }
        args.values.erase(version);
      }
      // The current values serve as defaults, so a movie line changes only the keys it gives. A
      // count of 0 leaves the builder to work it out from the ids.
      int32_t duration = int32_t(movie.frameDuration);
      if (!Int(args, "duration", duration) || !Int(args, "count", movie.characterCount, 0, 0xffff)) return false;
      movie.frameDuration = uint32_t(duration);
      if (!args.values.empty() || !args.words.empty() || args.opens)
        return Fail("movie [version=N] [duration=N] [count=N]");
    } else if (top && isCharacter) {
      if (!Character(keyword, args, movie)) return false;
    } else if (top && (keyword == "import" || keyword == "export")) {
      // Also the index of the id, which follows the texts: word 2 for an import, word 1 for an
      // export.
      size_t texts = keyword == "import" ? 2 : 1;
      int64_t id;
      if (args.words.size() != texts + 1 || !args.values.empty() || args.opens || !VyxParseInt(args.words[texts], id) ||
          id < 0 || id > 0xffff) {
        return Fail(keyword == "import" ? "import \"movie\" \"symbol\" id" : "export \"name\" id");
      }
      std::optional<std::string> first = VyxUnquote(args.words[0]), second;
      if (texts == 2) second = VyxUnquote(args.words[1]);
      if (!first || (texts == 2 && !second)) return Fail("expected quoted texts");
      if (texts == 2) {
        movie.imports.push_back({*first, *second, int32_t(id)});
      } else {
        movie.exports.push_back({*first, int32_t(id)});
      }
    } else if (isTimeline) {
      if (!TimelineItem(keyword, args, *frames)) return false;
    } else if (scope == Scope::Button && keyword == "record") {
      VyxButtonRecordDef r;
      // Int works on signed values, so the unsigned fields go through locals and are cast back
      // with their bits unchanged.
      int32_t states = int32_t(r.states), word = 0;
      if (!Int(args, "states", states) || !Int(args, "char", r.character, INT32_MIN, INT32_MAX) ||
          !Int(args, "word", word) || !List(args, "matrix", r.matrix) || !List(args, "cxform", r.cxform)) {
        return false;
      }
      r.states = uint32_t(states);
      r.word = uint32_t(word);
      if (!args.values.empty() || !args.words.empty() || args.opens) return Fail("bad record line");
      static_cast<VyxButtonDef*>(owner)->records.push_back(r);
    } else if (scope == Scope::Button && keyword == "action") {
      VyxButtonActionDef a;
      int32_t conditions = 0, key = 0;
      if (!Int(args, "cond", conditions) || !Int(args, "key", key, 0, 127)) return false;
      if (!args.values.empty() || !args.words.empty() || !args.opens) return Fail("action [cond=N] [key=N] {");
      // Bits 9 to 15 belong to the key code, which the builder merges in later. A condition of 512
      // would look like key 1, so it is refused here.
      if (uint32_t(conditions) & 0xfe00) return Fail("key codes go in key=, not in cond=");
      a.conditions = uint32_t(conditions);
      a.keyCode = uint32_t(key);
      if (!ActionBlock(a.actions)) return false;
      static_cast<VyxButtonDef*>(owner)->actions.push_back(std::move(a));
    } else if (scope == Scope::Button && keyword == "sounds") {
      std::array<int32_t, 4> ids{};
      // The four ids come as a bare word, so they are put among the values for List to read. List
      // erases the entry again, which lets the check for leftover keys below work as usual.
      args.values["sounds"] = args.words.size() == 1 ? args.words[0] : "";
      if (!List(args, "sounds", ids)) return false;
      if (args.words.size() != 1 || !args.values.empty() || args.opens) return Fail("sounds a,b,c,d");
      static_cast<VyxButtonDef*>(owner)->sounds = ids;
    } else if (scope == Scope::StaticText && keyword == "text") {
      VyxTextRecordDef r;
      if (!Int(args, "font", r.font, INT32_MIN, INT32_MAX) || !List(args, "cxform", r.cxform) ||
          !Float(args, "x", r.x) || !Float(args, "y", r.y) || !Float(args, "height", r.height)) {
        return false;
      }
      auto glyphs = args.values.find("glyphs");
      if (glyphs != args.values.end()) {
        std::vector<std::string> parts;
        VyxTokenize(glyphs->second, true, parts, nullptr);
        for (const std::string& part : parts) {
          // Each part is a pair such as 3:120, glyph index 3 and advance 120. Both must fit in 16
          // signed bits, the size the image stores.
          size_t colon = part.find(':');
          int64_t index, advance;
          if (colon == std::string::npos || !VyxParseInt(part.substr(0, colon), index) ||
              !VyxParseInt(part.substr(colon + 1), advance) || index < -32768 || index > 32767 || advance < -32768 ||
              advance > 32767) {
            return Fail("glyphs take index:advance pairs");
          }
          r.glyphs.push_back({int16_t(index), int16_t(advance)});
        }
        args.values.erase(glyphs);
      }
      if (!args.values.empty() || !args.words.empty() || args.opens) return Fail("bad text line");
      static_cast<VyxStaticTextDef*>(owner)->records.push_back(std::move(r));
    } else if (scope == Scope::ClipActions && keyword == "event") {
      VyxClipActionDef c;
      int64_t events;
      int32_t key = 0;
      // The event bits are a bare word and must be given, while the key is optional and stays 0.
      // The block is required, even if it is empty.
      if (args.words.size() != 1 || !VyxParseInt(args.words[0], events) || events < 0 || events > UINT32_MAX ||
          !Int(args, "key", key) || !args.values.empty() || !args.opens) {
        return Fail("event FLAGS [key=N] {");
      }
      c.events = uint32_t(events);
      c.keyCode = uint32_t(key);
      if (!ActionBlock(c.actions)) return false;
      static_cast<std::vector<VyxClipActionDef>*>(owner)->push_back(std::move(c));
    } else {
      return Fail("unknown line " + keyword);
    }
  }
  // Only the top scope may end with the text. A nested one goes back to its opening line so that
  // the message points at the block left open.
  if (!top) {
    m_index = opening;
    return Fail("block not closed");
  }
  return true;
}

// Starts from a cleared movie, so nothing from an earlier parse stays. After a failure it holds
// whatever was read before the bad line.
bool MovieTextParser::Parse(VyxMovieDef& movie) {
  movie = {};
  m_movie = &movie;
  m_index = 0;
  return ParseScope(Scope::Top, movie, &movie.frames, nullptr);
}

}  // namespace

bool ParseVyxMovieText(std::string_view text, VyxMovieDef& movie, std::string* error) {
  MovieTextParser parser(text, error);
  return parser.Parse(movie);
}

bool BuildVyxMovieText(std::string_view text, VyxMovieImage& out, std::string* error) {
  VyxMovieDef movie;
  // The builder runs only when the whole text has parsed, so a syntax error leaves out untouched.
  // The error comes from whichever step failed.
  return ParseVyxMovieText(text, movie, error) && BuildVyxMovie(movie, out, error);
}

}  // namespace tools
