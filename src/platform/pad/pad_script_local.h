#pragma once
// Scripted pad input (the host program's --input FILE), internal to the pad layer. The text
// format is described in pad_script.cpp and in docs/input-format.md.

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/hostheap.h"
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
  u8 analogA = 0;  // how far A and B are pressed
  u8 analogB = 0;

  bool operator==(const PadPortState&) const = default;
};

struct PadScriptLine {
  u32 frame;
  s32 port;
  PadPortState state;
  // The port's sample of this frame fails to arrive; the state holds from the next frame.
  bool transferError;
};

// The script is host input, not game memory: its lines live in the C heap (HostHeapAllocator),
// so a long script takes nothing from the game's own heap.

class PadScript {
 public:
  // Longest line and most changes a script may hold; longer lines and longer scripts are
  // refused with a message.
  static constexpr size_t kMaxLineLength = 4096;
  static constexpr size_t kMaxLines = size_t{1} << 24;

  using LineList = std::vector<PadScriptLine, HostHeapAllocator<PadScriptLine>>;

  // Reads a whole script. False with `error` set to "line N: what is wrong" on the first bad
  // line; the script is then empty.
  bool Parse(std::string_view text, std::string* error);
  // Reads the next line of a script read line by line (without its line end). False with
  // `error` set as for Parse; the lines read so far stay.
  bool AddLine(std::string_view line, std::string* error);

  // Changes in file order (frames never decrease).
  const LineList& Lines() const { return m_lines; }

 private:
  LineList m_lines;
  u32 m_lastFrame = 0;
  size_t m_lineNumber = 0;
};
