#pragma once
// Scripted pad input (the host program's --input FILE), internal to the pad layer. The text
// format is described in pad_script.cpp and in docs/input-format.md.

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/types.h"

// What one port holds: raw controller values, before the clamp the game applies.
struct PadPortState {
  bool connected = false;
  u16 buttons = 0;  // PAD_BUTTON_* bits
  s8 stickX = 0;
  s8 stickY = 0;
  s8 substickX = 0;
  s8 substickY = 0;
  u8 triggerL = 0;
  u8 triggerR = 0;

  bool operator==(const PadPortState&) const = default;
};

struct PadScriptLine {
  u32 frame;
  s32 port;
  PadPortState state;
};

class PadScript {
 public:
  // Reads a whole script. False with `error` set to "line N: what is wrong" on the first bad
  // line; the script is then empty.
  bool Parse(std::string_view text, std::string* error);

  // Changes in file order (frames never decrease).
  const std::vector<PadScriptLine>& Lines() const { return m_lines; }

 private:
  std::vector<PadScriptLine> m_lines;
};
