#include "userinterface/richtextbox.h"

#include "input/inputmanager.h"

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

}  // namespace hud
