// Scripted pad input. A plain text file, one change per line:
//
//   # comment (also after the state)
//   FRAME PORT STATE...
//
//   FRAME  the frame from which the line holds: 0 is the state before the first frame step;
//          decimal, never smaller than the frame of the line before.
//   PORT   0-3.
//   STATE  words, in any order, letters in any case:
//          A B X Y Z START UP DOWN LEFT RIGHT   buttons held
//          L R                                  triggers pressed fully (digital bit, analog 255)
//          stick=X,Y  cstick=X,Y                main and C stick, -128..127 each, up is positive
//          lt=N  rt=N                           analog triggers 0..255
//          aa=N  ab=N                           how far A and B are pressed, 0..255 (A or B
//                                               held without a value: 255)
//          none                                 nothing held, sticks centred
//          unplugged                            no controller in the port
//          error                                the port's sample of this frame fails (the
//                                               console's transfer error); the line's state
//                                               is read from the next frame on
//
// A line gives the whole state of the port (what it does not name is released or centred)
// and holds until the port's next line. Values are raw, as the controller reports them: the
// game clamps them (dead zone 15; sticks reach full deflection at 72, the C stick at 59).
//
//   0   0  none
//   10  0  stick=0,127          # walk forward from frame 10
//   70  0  stick=0,127 R        # and fire
//   90  0  START
//   91  0  none
//   200 1  unplugged

#include "platform/pad/pad_script_local.h"

#include <charconv>
#include <iterator>

#include "platform/pad/pad.h"

namespace {

struct ButtonWord {
  const char* word;
  u16 bits;
};

const ButtonWord kButtons[] = {
    {"a", PAD_BUTTON_A},   {"b", PAD_BUTTON_B},       {"x", PAD_BUTTON_X},       {"y", PAD_BUTTON_Y},
    {"z", PAD_TRIGGER_Z},  {"l", PAD_TRIGGER_L},      {"r", PAD_TRIGGER_R},      {"start", PAD_BUTTON_START},
    {"up", PAD_BUTTON_UP}, {"down", PAD_BUTTON_DOWN}, {"left", PAD_BUTTON_LEFT}, {"right", PAD_BUTTON_RIGHT},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ParseInt(std::string_view s, long lo, long hi, long* out) {
  long v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || p != end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParsePair(std::string_view s, s8* x, s8* y) {
  size_t comma = s.find(',');
  long a = 0, b = 0;
  if (comma == std::string_view::npos || !ParseInt(s.substr(0, comma), -128, 127, &a) ||
      !ParseInt(s.substr(comma + 1), -128, 127, &b)) {
    return false;
  }
  *x = static_cast<s8>(a);
  *y = static_cast<s8>(b);
  return true;
}

// Splits on blanks; stops at a comment.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The analog values a line may give. A value not given reads 255 while its button is held,
// as a trigger or button pressed all the way does, and 0 otherwise.
struct AnalogWord {
  const char* key;
  u8 PadPortState::*value;
  u16 button;
};

const AnalogWord kAnalogWords[] = {
    {"lt", &PadPortState::triggerL, PAD_TRIGGER_L},
    {"rt", &PadPortState::triggerR, PAD_TRIGGER_R},
    {"aa", &PadPortState::analogA, PAD_BUTTON_A},
    {"ab", &PadPortState::analogB, PAD_BUTTON_B},
};

struct LineWords {
  PadPortState state;
  bool given[std::size(kAnalogWords)] = {};
  bool error = false;
};

// One state word into `line`; false (with `why`) when it is not one.
bool ApplyWord(std::string_view word, LineWords* line, std::string* why) {
  std::string w = Lower(word);
  PadPortState* state = &line->state;
  for (const ButtonWord& b : kButtons) {
    if (w == b.word) {
      state->buttons |= b.bits;
      return true;
    }
  }
  if (w == "none") return true;
  if (w == "unplugged") {
    state->connected = false;
    return true;
  }
  if (w == "error") {
    line->error = true;
    return true;
  }
  size_t eq = w.find('=');
  std::string key = w.substr(0, eq);
  std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(w).substr(eq + 1);
  if (eq != std::string::npos && (key == "stick" || key == "cstick")) {
    bool ok = key == "stick" ? ParsePair(value, &state->stickX, &state->stickY)
                             : ParsePair(value, &state->substickX, &state->substickY);
    if (!ok) *why = std::string("\"").append(word) + "\" needs two values -128..127 (stick=X,Y)";
    return ok;
  }
  for (size_t i = 0; eq != std::string::npos && i < std::size(kAnalogWords); ++i) {
    if (key != kAnalogWords[i].key) continue;
    long v = 0;
    if (!ParseInt(value, 0, 255, &v)) {
      *why = std::string("\"").append(word) + "\" needs a value 0..255";
      return false;
    }
    state->*kAnalogWords[i].value = static_cast<u8>(v);
    line->given[i] = true;
    return true;
  }
  *why = "unknown word \"" + std::string(word) + "\"";
  return false;
}

bool ParseLine(std::string_view line, u32 lastFrame, PadScriptLine* out, bool* empty, std::string* why) {
  std::vector<std::string_view> words = Words(line);
  *empty = words.empty();
  if (words.empty()) return true;
  long frame = 0, port = 0;
  if (!ParseInt(words[0], 0, 0x7FFFFFFF, &frame)) {
    *why = "frame \"" + std::string(words[0]) + "\" is not a number 0..2147483647";
    return false;
  }
  if (static_cast<u32>(frame) < lastFrame) {
    *why = "frame " + std::to_string(frame) + " comes before frame " + std::to_string(lastFrame);
    return false;
  }
  if (words.size() < 2 || !ParseInt(words[1], 0, PAD_MAX_CONTROLLERS - 1, &port)) {
    *why = "port must be 0..3";
    return false;
  }
  LineWords parsed;
  parsed.state.connected = true;
  for (size_t i = 2; i < words.size(); ++i) {
    if (!ApplyWord(words[i], &parsed, why)) return false;
  }
  PadPortState& state = parsed.state;
  if (!state.connected) {
    // An empty port sends nothing that could fail.
    if (parsed.error) {
      *why = "\"error\" needs a controller in the port, not \"unplugged\"";
      return false;
    }
    state = PadPortState();
  } else {
    for (size_t i = 0; i < std::size(kAnalogWords); ++i) {
      if ((state.buttons & kAnalogWords[i].button) && !parsed.given[i]) state.*kAnalogWords[i].value = 255;
    }
  }
  *out = PadScriptLine{static_cast<u32>(frame), static_cast<s32>(port), state, parsed.error};
  return true;
}

}  // namespace

bool PadScript::AddLine(std::string_view line, std::string* error) {
  ++m_lineNumber;
  auto refuse = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(m_lineNumber) + ": " + why;
    return false;
  };
  if (line.size() > kMaxLineLength) return refuse("longer than " + std::to_string(kMaxLineLength) + " characters");
  // A NUL is no text: taken as the end of the line it would hide what follows it.
  if (line.find('\0') != std::string_view::npos) return refuse("holds a NUL byte");
  PadScriptLine parsed{};
  bool empty = false;
  std::string why;
  if (!ParseLine(line, m_lastFrame, &parsed, &empty, &why)) return refuse(why);
  if (empty) return true;
  if (m_lines.size() >= kMaxLines) return refuse("more than " + std::to_string(kMaxLines) + " changes");
  m_lastFrame = parsed.frame;
  m_lines.push_back(parsed);
  return true;
}

bool PadScript::Parse(std::string_view text, std::string* error) {
  *this = PadScript();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!AddLine(line, error)) {
      m_lines.clear();
      return false;
    }
  }
  return true;
}
