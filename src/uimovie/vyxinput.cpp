// The scheduler's input half: queued input words become clip key events, button key-press
// actions and key-listener calls, and the four directions move the focus between buttons, where
// the movie says (_left, _right, _up, _down) or by the grid in the buttons' names.

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxkey_local.h"
#include "uimovie/vyxscriptfunction.h"

namespace {

// Splits queued input words into a type and a state and offers them in turn to clip key events,
// button key-press actions, key listeners and focus movement. A direction press first asks the
// script for a destination; without one, a grid search walks the clips around the focused button.
// The stages share the pool's slot tables and focusButton, which owns one counted reference. A
// destination passes from the script lookup to the focus change as a counted reference that
// ProcessVyxInput releases. Changing focus runs script at once, so clips used after that must be
// held first.
enum InputType : int { kLeft = 1, kRight = 2, kUp = 14, kDown = 15, kFirstStick = 501, kSecondStick = 502 };
enum InputState : int { kPressed = 0, kReleased = 1 };

// Button conditions: idle to over-up (roll over), over-up to idle (roll out).
constexpr uint32_t kConditionRollOver = 0x1;
constexpr uint32_t kConditionRollOut = 0x2;
// The key code occupies bits 9 to 15 of an action's condition word: 0x1A00 >> 9 gives 13. The low
// bits hold the transitions, so one word can carry both.
constexpr uint32_t kKeyCodeShift = 9;
constexpr uint32_t kKeyCodeMask = 0x7f;

struct ConditionEvent {
  uint32_t condition;
  uint32_t eventFlag;
};
// _ActionConditionFlagToActionEventFlags
constexpr ConditionEvent kConditionEvents[] = {
    {0x1, kVyxEventRollOver}, {0x2, kVyxEventRollOut},   {0x4, kVyxEventPress},           {0x8, kVyxEventRelease},
    {0x10, kVyxEventDragOut}, {0x20, kVyxEventDragOver}, {0x40, kVyxEventReleaseOutside},
};

// The handler name is looked up among the members of the button's parent, not on the button
// itself.
struct InputFlag {
  uint32_t eventFlag;
  const char* handler;
  uint32_t state;  // of the input word the handler is queued with
};
// _aInputFlags
constexpr InputFlag kInputFlags[] = {
    {kVyxEventRelease, "onRelease", 1},
    {kVyxEventPress, "onPress", 0},
    {kVyxEventReleaseOutside, "onReleaseOutside", 1},
    {kVyxEventRollOver, "onRollOver", 1},
    {kVyxEventRollOut, "onRollOut", 1},
    {kVyxEventDragOver, "onDragOver", 0},
    {kVyxEventDragOut, "onDragOut", 0},
};

struct ListenerEvent {
  uint32_t eventFlag;
  const char* handler;
};
// _aListenerEvents
constexpr ListenerEvent kListenerEvents[] = {
    {kVyxEventKeyUp, "onKeyUp"},     {kVyxEventKeyDown, "onKeyDown"},     {kVyxEventMouseDown, "onMouseDown"},
    {kVyxEventMouseUp, "onMouseUp"}, {kVyxEventMouseMove, "onMouseMove"}, {kVyxEventMouseWheel, "onMouseWheel"},
};

// The focus button's member that names where each direction goes.
const char* DirectionMember(int type) {
  // Null doubles as the answer "not a direction", which IsDirection and HandleFocusButton rely on.
  switch (type) {
    case kLeft:
      return "_left";
    case kRight:
      return "_right";
    case kUp:
      return "_up";
    case kDown:
      return "_down";
    default:
      return nullptr;
  }
}

// The sounds of the button-sound record by condition: over-up to idle, idle to over-up,
// over-up to over-down, over-down to over-up.
constexpr uint32_t kSoundConditions[kVyxButtonSoundCount] = {0x2, 0x1, 0x4, 0x8};

// A candidate must score strictly below this to be chosen, so it has to stay above the scores that
// real grid distances give.
constexpr float kNoScore = 1000000000.0f;
// _getBestButton's walk: states (scope, current) it may pass through before it gives up.
constexpr int kMaxSearchSteps = 64;

bool IsDirection(int type) { return DirectionMember(type) != nullptr; }

// Null and undefined are rejected before the type is read, so lookup results can be passed in
// directly and cast after a true answer.
bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

bool IsClip(const VyxValue* v) { return IsDefinedOfType(v, kVyxTypeCIHSprite) || IsDefinedOfType(v, kVyxTypeCIHMovie); }

bool IsClipOrButton(const VyxValue* v) { return IsClip(v) || IsDefinedOfType(v, kVyxTypeCIHButton); }

// Several condition bits give the union of their flags: 0x3 yields roll over and roll out
// together. Bits outside the table, such as the key code, add nothing.
uint32_t EventFlagsOf(uint32_t condition) {
  uint32_t flags = 0;
  for (const ConditionEvent& entry : kConditionEvents) {
    if (condition & entry.condition) flags |= entry.eventFlag;
  }
  return flags;
}

const VyxButtonCharacter* ButtonCharacterOf(const VyxCIH* button) {
  return VyxCharacterAs<VyxButtonCharacter>(button->getCharacter(), kVyxCharButton);
}

// The count becomes nonzero only when the records resolve, so a loop bounded by it never indexes a
// null array.
const VyxButtonAction* ButtonActions(const VyxButtonCharacter* button, uint32_t* count) {
  *count = 0;
  if (!button) return nullptr;
  const auto* actions = VyxRecordAt<VyxButtonAction>(button->actions.get(), button->actionCount);
  if (actions) *count = button->actionCount;
  return actions;
}

// The condition is compared as a whole, not bit by bit: 0x1 starts the sound in slot 1, while a
// combined 0x3 matches no slot and stays silent.
void StartButtonSound(const VyxButtonCharacter* button, uint32_t condition) {
  const auto* sounds = button ? VyxRecordAt<Ptr32<VyxCharacter>>(button->sounds.get(), kVyxButtonSoundCount) : nullptr;
  if (!sounds || !gVyxFuncs.startSound) return;
  for (uint32_t i = 0; i < kVyxButtonSoundCount; ++i) {
    if (kSoundConditions[i] != condition) continue;
    if (const auto* sound = VyxCharacterAs<VyxSoundRecord>(sounds[i].get(), kVyxCharSound)) {
      gVyxFuncs.startSound(sound->handle.get(), nullptr);
    }
  }
}

bool GridPosition(const QelStringC& name, int* column, int* row) {
  return VyxAnimationPoolData::_getCharacterGridPosition(name.c_str(), column, row) == 1;
}

// Drops a counted pointer.
void ReleaseHeld(VyxCIH*& held) {
  // The pointer is cleared before the release, so code reached through the release finds null and
  // not an object that is going away.
  VyxCIH* holder = held;
  held = nullptr;
  if (holder) holder->Release();
}

}  // namespace

void VyxAnimationPoolData::ProcessInputs() {
  // Only the words queued before this frame's delivery are handed on; any queued while it runs
  // go with the emptied queue.
  const int count = m_inputCount;
  // The second test covers a delivery that shortens the queue; each word is passed by value, so
  // later changes to its slot do not affect it.
  for (int i = 0; i < count && i < m_inputCount; ++i) ProcessVyxInput(m_inputs[i]);
  m_inputCount = 0;
}

// The order matters: key events and listeners see the word before the focus moves, so what they
// queue belongs to the state before the move.
void VyxAnimationPoolData::ProcessVyxInput(uint32_t word) {
  const int type = int(VyxInputTypeOf(word));
  const int state = int(VyxInputStateOf(word));
  ProcessInputSet(type, state, word);
  ProcessListenerEvents(type, state, word);
  VyxCIH* target = nullptr;
  // A result of 1 means a script function took the direction without naming a clip, and no focus
  // move follows. With 0 the move goes on, to the target if there is one and otherwise by the
  // grid.
  if (HandleFocusButton(type, state, &target) == 0) HandleAutoNav(target, type, state);
  if (target) target->Release();
}

void VyxAnimationPoolData::ProcessInputSet(int type, int state, uint32_t word) {
  bool pressTaken = false;
  // Slots may be empty, so the walk counts usable entries and ends early once it has met
  // m_keyEventCount of them. Masked holders are not counted and get no events.
  for (int slot = 0, seen = 0; slot < kSetSlots && seen < m_keyEventCount; ++slot) {
    VyxCIH* holder = m_keyEventSet[slot];
    if (!holder || isInputMasked(holder)) continue;
    ++seen;
    if (state == kPressed) {
      holder->queueClipEvents(kVyxEventKeyDown, word, false);
      // Key down goes to each unmasked holder, but key press is offered only until one holder
      // takes it. The two stick types get key down without key press.
      if (type != kFirstStick && type != kSecondStick && !pressTaken) {
        pressTaken = holder->queueClipEvents(kVyxEventKeyPress, word, true);
      }
    } else if (state == kReleased) {
      holder->queueClipEvents(kVyxEventKeyUp, word, false);
    }
  }
  // Buttons see only presses that no clip has taken; releases never reach them.
  if (state != kPressed || pressTaken) return;
  for (int slot = 0, seen = 0; slot < kSetSlots && seen < m_buttonCount; ++slot) {
    VyxCIH* button = m_buttonSet[slot];
    if (!button || isInputMasked(button)) continue;
    ++seen;
    uint32_t count = 0;
    const VyxButtonAction* actions = ButtonActions(ButtonCharacterOf(button), &count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t code = (actions[i].condition >> kKeyCodeShift) & kKeyCodeMask;
      // Code 0 marks an action without a key. Codes have 7 bits, so types above 127, such as the
      // sticks' 501 and 502, can never match.
      if (code == 0 || int(code) != type) continue;
      // The action is queued with the button's parent as its context. The first matching record
      // ends the search over the remaining buttons too.
      if (button->getParent() && actions[i].stream) addActionBack(actions[i].stream.get(), button->getParent(), 0);
      return;
    }
  }
}

void VyxAnimationPoolData::ProcessListenerEvents(int, int state, uint32_t word) {
  if (state != kPressed && state != kReleased) return;
  const uint32_t flags = state == kPressed ? kVyxEventKeyDown : kVyxEventKeyUp;
  for (int slot = 0, seen = 0; slot < kListenerSlots && seen < m_keyListenerCount; ++slot) {
    VyxValue* listener = m_keyListenerSet[slot];
    if (!listener) continue;
    ++seen;
    AddListenerToQueue(listener, flags, word);
  }
}

// Only handlers whose flag is set are looked up: a press arrives with the key-down flag and so
// looks for onKeyDown alone. A member that is no script function is passed over.
void VyxAnimationPoolData::AddListenerToQueue(VyxValue* listener, uint32_t flags, uint32_t word) {
  for (const ListenerEvent& event : kListenerEvents) {
    if (!(event.eventFlag & flags)) continue;
    const QelStringC name(event.handler);
    VyxValue* member = listener->findChild(&name);
    if (!IsDefinedOfType(member, kVyxTypeScriptFunction)) continue;
    auto* function = static_cast<VyxScriptFunctionBase*>(member);
    VyxValue* called = function;
    // A clip listener runs a handler defined elsewhere as its own, in its own context; a
    // listener that is no clip has no context to lend, and the handler runs where it was made.
    VyxCIH* clip = VyxCIH::FromValue(listener);
    // A handler that already belongs to the clip is queued as it is, without a copy.
    if (clip && function->GetHolder() != clip) {
      VyxScriptFunctionBase* bound = function->Duplicate(clip->getCharacter(), clip);
      if (!bound) continue;
      bound->ReplaceRoot(function->GetHolder());
      bound->setGCRoot(1);
      called = bound;
    }
    addFunctionBack(listener, called, 0, word);
  }
}

// Leaves in target either null or a clip with a reference of its own, which the caller must
// release. Returns 1 only when the member is a function that gave back no clip; in the other cases
// it returns 0 and automatic navigation follows.
int VyxAnimationPoolData::HandleFocusButton(int type, int state, VyxCIH** target) {
  *target = nullptr;
  const char* direction = DirectionMember(type);
  if (!focusButton || state != kPressed || !direction) return 0;
  // The direction member is read from the focus button's parent: pressing left looks for "_left"
  // beside the button.
  VyxCIH* parent = focusButton->getParent();
  VyxNativeHash* members = parent ? parent->GetNativeHashVirtual() : nullptr;
  const QelStringC memberName(direction);
  VyxValue* member = members ? members->Lookup(&memberName) : nullptr;
  if (!member) return 0;
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;

  if (IsDefinedOfType(member, kVyxTypeString) || IsDefinedOfType(member, kVyxTypeStringObject)) {
    QelStringC path;
    member->toString(path);
    VyxValue* object = nullptr;
    QelStringC part;
    VyxActionInterpreter::getContext(parent, parent, &path, &object, part);
    // An empty remainder means the whole path led to an object. If that is neither a clip nor a
    // button, the target stays null and the grid decides.
    if (object && part.IsEmpty()) {
      if (IsClipOrButton(object)) {
        *target = static_cast<VyxCIH*>(object);
        (*target)->AddRef();
      }
      return 0;
    }
    // Otherwise the remainder is one more name to find in the object, which must be a clip. If the
    // name is missing, member stays the string and fails the tests below, leaving no target.
    if (!IsClip(object)) return 0;
    VyxNativeHash* objectMembers = object->GetNativeHashVirtual();
    VyxValue* named = objectMembers ? objectMembers->Lookup(&part) : nullptr;
    if (named) member = named;
  }

  // The function's result is held across the pops that could free it.
  VyxCIH* returned = nullptr;
  if (IsDefinedOfType(member, kVyxTypeScriptFunction)) {
    VyxActionSetup setup;
    const int saved = interpreter.PrepareForExecution(&setup);
    // The height before the call tells whether a result was left. When the this push is refused or
    // an exception unwinds the call, the height is unchanged and the result counts as none.
    const int before = interpreter.StackCount();
    if (interpreter.PushThis(parent)) {
      interpreter.callFunction(parent, member, 0);
      interpreter.PopThis();
    }
    interpreter.CleanupAfterExecution(saved, &setup);
    VyxValue* result = interpreter.StackCount() > before ? interpreter.Top() : nullptr;
    returned = VyxCIH::FromValue(result);
    if (returned && returned->isUndefined()) returned = nullptr;
    if (returned) returned->AddRef();
    while (interpreter.StackCount() > before) interpreter.Pop();
    // The function returned no clip, so the direction is treated as dealt with and the grid search
    // is skipped.
    if (!returned) return 1;
    member = returned;
  }
  // A masked destination is not taken, and the null target sends the caller back to the grid.
  if (IsClipOrButton(member) && !isInputMasked(static_cast<VyxCIH*>(member))) {
    *target = static_cast<VyxCIH*>(member);
    (*target)->AddRef();
  }
  // The target took its own reference above, so the temporary one can go.
  if (returned) returned->Release();
  return 0;
}

void VyxAnimationPoolData::HandleAutoNav(VyxCIH* target, int type, int state) {
  if (!IsDirection(type) || state != kPressed) return;
  // The focus must have a grid position before a search can start from it. This step may drop the
  // old focus, choose another and run its actions.
  setValidFocusButton();
  if (!focusButton) return;
  VyxCIH* best = nullptr;
  // Without a target the search starts among the focus button's siblings; a clip target is entered
  // as a menu to find its first grid button; a button target is taken as it is.
  if (!target) {
    best = _getBestButton(type, focusButton->getParent(), focusButton);
  } else if (IsClip(target)) {
    best = _getBestButton(type, target, nullptr);
  } else {
    best = target;
  }
  if (!best) return;
  // Both are held while the actions they start run: those may take either off its list.
  VyxCIH* old = focusButton;
  old->AddRef();
  best->AddRef();
  old->gotoState(VyxCharacterButtonInst::kUp);
  best->gotoState(VyxCharacterButtonInst::kOver);
  _doButtonActions(old, kConditionRollOut);
  _doButtonActions(best, kConditionRollOver);
  // The actions may have changed focusButton, so its present holder is released, which need not be
  // old. When best is the old button itself the counts still balance: two references taken, two
  // dropped.
  ReleaseHeld(focusButton);
  focusButton = best;  // keeps the reference taken above
  old->Release();
}

// Keeps a focus whose name has a grid position. Otherwise the old button is rolled out and the
// first grid-named button in slot order is rolled over; if there is none, no new focus is set.
void VyxAnimationPoolData::setValidFocusButton() {
  int column = 0, row = 0;
  if (focusButton && GridPosition(focusButton->getName(), &column, &row)) return;
  if (focusButton) {
    VyxCIH* old = focusButton;
    old->AddRef();
    old->gotoState(VyxCharacterButtonInst::kUp);
    _doButtonActions(old, kConditionRollOut);
    // The roll-out actions may already have moved the focus, and a new one must not be dropped in
    // place of the old.
    if (focusButton == old) ReleaseHeld(focusButton);
    old->Release();
  }
  for (int slot = 0, seen = 0; slot < kSetSlots && seen < m_buttonCount; ++slot) {
    VyxCIH* button = m_buttonSet[slot];
    if (!button) continue;
    ++seen;
    if (button->isUndefined() || button->getName().IsEmpty() || !GridPosition(button->getName(), &column, &row)) {
      continue;
    }
    ReleaseHeld(focusButton);
    button->AddRef();
    focusButton = button;
    button->gotoState(VyxCharacterButtonInst::kOver);
    _doButtonActions(button, kConditionRollOver);
    // The walk must end here: the actions just run may have changed the button table.
    return;
  }
}

// Byte-code actions are queued for the parent, then matching handlers from the parent's members,
// and the sound is started before the queue runs. The queue runs before this returns, so callers
// hold what they use afterwards.
void VyxAnimationPoolData::_doButtonActions(VyxCIH* button, uint32_t condition) {
  if (!button || button->isUndefined()) return;
  const VyxButtonCharacter* character = ButtonCharacterOf(button);
  VyxCIH* parent = button->getParent();
  uint32_t count = 0;
  const VyxButtonAction* actions = ButtonActions(character, &count);
  for (uint32_t i = 0; parent && i < count; ++i) {
    if ((actions[i].condition & condition) && actions[i].stream) addActionBack(actions[i].stream.get(), parent, 0);
  }
  const uint32_t events = EventFlagsOf(condition);
  auto* instance = button->getVtblIndex() == kVyxTypeCIHButton
                       ? static_cast<VyxCharacterButtonInst*>(button->getInstance())
                       : nullptr;
  VyxNativeHash* members = parent ? parent->GetNativeHashVirtual() : nullptr;
  // The button's handler mask is tested first, so names are looked up only for transitions it has
  // registered.
  if (instance && members && (events & instance->m_buttonHandlers)) {
    for (const InputFlag& entry : kInputFlags) {
      if (!(entry.eventFlag & events)) continue;
      const QelStringC name(entry.handler);
      VyxValue* handler = members->Lookup(&name);
      if (!handler || handler->isUndefined()) continue;
      // The entry's state goes in above bit 9: roll over, with state 1, gives 0x405, and press,
      // with state 0, gives 5.
      addFunctionFront(button, handler, 0, entry.state << 10 | 5u);
    }
  }
  StartButtonSound(character, condition);
  runActions();
}

// Reads the name from its end: "btn_3_12" gives column 3 and row 12, and "3_12" works without a
// prefix. The row is stored before the column is checked, so "item7" returns 0 with row already 7;
// outputs count only when the result is 1.
int VyxAnimationPoolData::_getCharacterGridPosition(const char* name, int* column, int* row) {
  if (!name) return 0;
  int i = int(std::strlen(name)) - 1;
  if (i < 0 || !std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
  while (i >= 0 && std::isdigit(static_cast<unsigned char>(name[i]))) --i;
  *row = std::atoi(name + i + 1);
  if (i < 0 || name[i] != '_') return 0;
  --i;
  if (i < 0 || !std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
  while (i >= 0 && std::isdigit(static_cast<unsigned char>(name[i]))) --i;
  *column = std::atoi(name + i + 1);
  return 1;
}

// Lower is better, and -1 means the candidate does not lie in that direction. Distance off the
// axis weighs ten times: going right from column 1, row 1, a button at (4, 1) scores 3 and beats
// one at (2, 2), which scores 11.
float VyxAnimationPoolData::_getButtonScore(int type, int column, int row, int candidateColumn, int candidateRow) {
  const int dx = candidateColumn - column;
  const int dy = candidateRow - row;
  const float across = float(std::abs(dx));
  const float along = float(std::abs(dy));
  switch (type) {
    case kLeft:
      return dx < 0 ? along * 10 + across : -1;
    case kRight:
      return dx > 0 ? along * 10 + across : -1;
    case kUp:
      return dy < 0 ? across * 10 + along : -1;
    case kDown:
      return dy > 0 ? across * 10 + along : -1;
    default:
      return -1;
  }
}

VyxCIH* VyxAnimationPoolData::_getBestButton(int type, VyxCIH* scope, VyxCIH* current) {
  // A script can point a grid-named member at the scope itself or at an ancestor: the same
  // (scope, current) state seen again would repeat the walk for ever, so it ends it.
  struct State {
    VyxCIH* scope;
    VyxCIH* current;
  };
  State seen[kMaxSearchSteps];
  for (int step = 0; scope && step < kMaxSearchSteps; ++step) {
    for (int i = 0; i < step; ++i) {
      if (seen[i].scope == scope && seen[i].current == current) return nullptr;
    }
    seen[step] = {scope, current};
    int column = 0, row = 0;
    // A current clip without a grid name is measured from column 0.
    if (current) GridPosition(current->getName(), &column, &row);
    VyxNativeHash* members = scope->GetNativeHashVirtual();
    VyxCIH* choice = nullptr;
    float bestScore = kNoScore;
    // With a current clip the best score wins, and ties keep the item met first. Without one, the
    // first unmasked grid-named item is taken. The grid position comes from the member's key, not
    // from the clip's own name.
    for (VyxHashItem* item = members ? members->GetFirstItem() : nullptr; item; item = members->GetNextItem(item)) {
      VyxValue* value = item->GetValue();
      if (!IsClipOrButton(value) || value == current) continue;
      auto* candidate = static_cast<VyxCIH*>(value);
      int candidateColumn = 0, candidateRow = 0;
      if (isInputMasked(candidate) || !GridPosition(item->GetKey(), &candidateColumn, &candidateRow)) continue;
      if (!current) {
        choice = candidate;
        break;
      }
      const float score = _getButtonScore(type, column, row, candidateColumn, candidateRow);
      if (score < 0 || score >= bestScore) continue;
      bestScore = score;
      choice = candidate;
    }
    if (choice && choice->getVtblIndex() == kVyxTypeCIHButton) return choice;
    if (choice) {
      // A grid-named clip (a movie holder too) is a sub-menu: its first grid button is chosen.
      scope = choice;
      current = nullptr;
    } else {
      // Nothing lies that way in this scope, so the search climbs: the scope becomes the starting
      // point and its neighbours in the parent are scored. A null parent ends the walk.
      current = scope;
      scope = scope->getParent();
    }
  }
  return nullptr;
}

void VyxSetValidFocusButton() {
  if (VyxIsInitialized() && gpPool) gpPool->setValidFocusButton();
}

void VyxSetAnalogStickPosition(int stick, float x, float y) {
  if (!VyxIsInitialized() || !gpPool || (stick != 0 && stick != 1)) return;
  // Each stick owns two neighbouring floats: stick 0 uses entries 0 and 1, stick 1 entries 2 and
  // 3.
  gpPool->stickPositions[stick * 2] = x;
  gpPool->stickPositions[stick * 2 + 1] = y;
}
