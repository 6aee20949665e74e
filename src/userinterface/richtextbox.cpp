#include "userinterface/richtextbox_local.h"

#include <algorithm>
#include <cstring>

#include "corelib/sysprint.h"
#include "input/inputmanager.h"
#include "userinterface/fontmanager.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/richtextobject.h"

namespace hud {

namespace {

struct Pair {
  uint32_t from;
  uint32_t to;
};

template <size_t N>
const Pair* Find(const Pair (&table)[N], uint32_t from) {
  for (const Pair& p : table)
    if (p.from == from) return &p;
  return nullptr;
}

// The tables hold one command a line, named where the markup's name is known.
// clang-format off

// Commands that stand for a key id of the controller definitions.
constexpr Pair kCommandKeys[] = {
    {0x05671cab, 0x557d2d67},
    {0x0925f3ee, 0x7b826e7e},  // "Aim"
    {0x282ed675, 0x063bf2a8},
    {0x3ead78d7, 0xf6948cb0},
    {0x406089a4, 0x312ef33a},  // "Action"
    {0x42078790, 0x55934314},
    {0x53fd645b, 0x80c3bed0},
    {0x8b578c85, 0xcd571f99},
    {0x8d4ecc9a, 0x5991f5ae},
    {0x9ccc17a1, 0xddd8ca68},
    {0xa15a488f, 0x5991f5ae},
    {0xa237db7c, 0xb9005a02},
    {0xb608caaa, 0x98cf0d72},
    {0xb8b06400, 0xf7fc9df1},
    {0xc45986b1, 0x810464ad},
    {0xf5f48854, 0xb414f855},
};

// The icon of a command that nothing is bound to.
constexpr Pair kFallbackIcons[] = {
    {0x05671cab, 0x586ac0b8},
    {0x0925f3ee, 0x1be8826f},  // "Aim"
    {0x0e2654a5, 0xf3009690},  // "Melee"
    {0x165bbde9, 0x3f23584a},  // "Pause"
    {0x1719d64a, 0x7fea1b8c},  // "Zoom"
    {0x18c9ac49, 0x0af904be},
    {0x282ed675, 0x9567858c},
    {0x3ead78d7, 0x20534658},
    {0x42078790, 0xd78c27dd},
    {0x49e25c76, 0x855d2461},
    {0x53fd645b, 0xd78c27dd},
    {0x5dec57a3, 0x7fea1b8c},
    {0x8b578c85, 0x586ac0b8},
    {0x8d4ecc9a, 0x0af904be},
    {0x9027dfdf, 0x65c91d69},
    {0xa15a488f, 0x0af904be},
    {0xa237db7c, 0xa34bcae5},
    {0xa514cb63, 0xf1651c6f},  // "Reload"
    {0xab5c91bf, 0x65c91d69},
    {0xabe0ec5b, 0xf8b7ad68},  // "Map"
    {0xb185d3ba, 0x7fea1b8c},  // "Shoot"
    {0xb8b06400, 0x855d2461},
    {0xc45986b1, 0xa36cd55c},
    {0xf5f48854, 0x59cd8512},
    {0xf82137e7, 0xd78c27dd},  // "cancel_button"
    {0xf8c1cb01, 0x0af904be},
    {0xfbc50cd3, 0xd8f9521c},  // "accept_button"
};

// clang-format on

// Analog controls by their pad-state byte.
constexpr Pair kAnalogIcons[] = {
    {0, 0x7fea1b8c}, {64, 0x7fea1b8c}, {15, 0x0af904be}, {16, 0xa36cd55c}, {17, 0x8dc62922}, {18, 0x65c91d69},
};

// Buttons by their bit in the button word.
constexpr Pair kDigitalIcons[] = {
    {2, 0xd78c27dd},   {4, 0x20534658},   {8, 0x855d2461},   {16, 0x9567858c},   {32, 0x1be8826f},
    {128, 0xa34bcae5}, {256, 0xf3009690}, {512, 0x586ac0b8}, {1024, 0xb09c5803},
};

constexpr uint32_t kUnknownCommandIcon = 0xc69700ee;
constexpr uint32_t kUnknownButtonIcon = 0xd8f9521c;

}  // namespace

uint32_t RichTextBox::LookupCommand(int command) {
  const Pair* keyed = Find(kCommandKeys, uint32_t(command));
  const uint32_t key = keyed ? keyed->to : uint32_t(command);
  const CGameControllerDef* def = g_inputMgr.GetCurrentControllerDefinition(0);
  const int button = def ? def->LookupKey(key) : -1;
  if (button == -1) {
    const Pair* fallback = Find(kFallbackIcons, uint32_t(command));
    return fallback ? fallback->to : kUnknownCommandIcon;
  }
  const uint32_t keyCrc = uint32_t(def->LookupXDDKeyCRC(key));
  const bool analog = CGameControllerDef::IsAnalog(keyCrc) || CGameControllerDef::IsAnalogAxis(keyCrc);
  const Pair* icon = analog ? Find(kAnalogIcons, uint32_t(button)) : Find(kDigitalIcons, uint32_t(button));
  return icon ? icon->to : kUnknownButtonIcon;
}

// ---- The box.

namespace {

constexpr unsigned kLineFace = CFontManager::kDefaultFace;
constexpr int kLineFontSize = 16;
constexpr int kIconSize = 32;
// Line 0 hangs centred under the box's top edge, every further line below the one before.
constexpr uint32_t kFirstLineAlign = HudObject::PARENT_HCENTRE | HudObject::PARENT_TOPS;
constexpr uint32_t kNextLineAlign = HudObject::PARENT_HCENTRE | HudObject::PARENT_BELOW;

// The nearer of two possible breaks; null when neither exists.
char* NearestBreak(char* blank, char* bar) {
  if (!blank) return bar;
  if (!bar) return blank;
  return std::min(blank, bar);
}

}  // namespace

void SetBoxText(RichTextObject* line, char* scratch, char* start, char* end, int max) {
  if (max <= 0) return;
  const size_t length = std::min<size_t>(size_t(end - start), size_t(max - 1));
  std::memcpy(scratch, start, length);
  scratch[length] = '\0';
  line->SetText(scratch);
  line->Update(0.0f, nullptr);
}

void RichTextBox::SetText(const char* text) {
  if (!text) return;
  const size_t length = strnlen(text, kTextCapacity - 1);
  std::memcpy(m_text, text, length);
  m_text[length] = '\0';
  ParseAndBuildRichTextObjects();
}

void RichTextBox::Clear() {
  SetVisibility(true, CHILDREN_TOO);
  for (RichTextObject* line : m_lines) {
    if (!line) continue;
    line->SetText("");
    line->SetVisibility(false, THIS_ONLY);
  }
}

void RichTextBox::BuildLines() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) {
    SysPrintMsg("HUD: rich-text box 0x%x has no display to make its lines in\n", unsigned(m_id));
    return;
  }
  CFont* font = nullptr;
  float scale = 1.0f;
  CFontManager::GetInstance()->FindFont(kLineFace, kLineFontSize, &font, &scale);
  HudManager& objects = hud->GetHudManager();
  for (int i = 0; i < kNumLines; ++i) {
    auto* line = new RichTextObject(unsigned(kFirstLineId + i));
    line->SetFont(font);
    line->SetFontScale(scale);
    line->SetColor(m_colour);
    line->SetIconWidth(kIconSize);
    line->SetIconHeight(kIconSize);
    objects.Add(line, HudManager::HUD_MODE_NORMAL);
    if (i == 0) {
      objects.Link(m_id, line->GetId(), int(kFirstLineAlign), 0);
    } else {
      line->SetOffset(CVector3(0.0f, 0.0f, 0.0f));
      objects.Link(m_lines[i - 1]->GetId(), line->GetId(), int(kNextLineAlign), 0);
    }
    m_lines[i] = line;
  }
  m_built = true;
  Update(0.0f, nullptr);
}

int RichTextBox::FinishLine(int line) {
  m_lines[line]->SetVisibility(true, THIS_ONLY);
  return line + 1;
}

void RichTextBox::ParseAndBuildRichTextObjects() {
  if (!m_built) BuildLines();
  if (!m_built) return;
  Clear();
  char scratch[kScratchSize];
  int line = 0;
  char* lineStart = m_text;
  char* cursor = m_text;
  // The end of the text the current line already holds: the last break that fitted.
  char* accepted = nullptr;
  while (*cursor != '\0' && line < kNumLines) {
    char* end = NearestBreak(std::strchr(cursor, ' '), std::strchr(cursor, '|'));
    if (!end) {
      // No break left: the rest of the text stays on the current line, fitting or not.
      SetBoxText(m_lines[line], scratch, lineStart, cursor + std::strlen(cursor), kScratchSize);
      FinishLine(line);
      return;
    }
    SetBoxText(m_lines[line], scratch, lineStart, end, kScratchSize);
    if (m_lines[line]->GetWidth() <= m_width) {
      if (*end == ' ') {
        accepted = end;
        cursor = end + 1;
        continue;
      }
      // "|" closes the line.
      line = FinishLine(line);
      lineStart = cursor = end + 1;
      accepted = nullptr;
      continue;
    }
    if (accepted) {
      SetBoxText(m_lines[line], scratch, lineStart, accepted, kScratchSize);
      line = FinishLine(line);
      lineStart = cursor = accepted + 1;
      accepted = nullptr;
      continue;
    }
    // One word wider than the box: it keeps a line of its own and the text moves on.
    line = FinishLine(line);
    lineStart = cursor = end + 1;
  }
  // A text that ends in a blank leaves its last line open.
  if (accepted && line < kNumLines) {
    SetBoxText(m_lines[line], scratch, lineStart, accepted, kScratchSize);
    FinishLine(line);
  }
}

}  // namespace hud
