// Holds only what start-up and the level and frame loops call so far.
#include "input/inputmanager.h"

#include "corelib/pad.h"

KEYMAP g_keymap = {0xffff, 0};
CInputManager g_inputMgr;

namespace {
// Every digital button and the start button.
constexpr uint32_t kAnyButton = 0x1f7f;
}  // namespace

void CInputManager::Init() {}
void CInputManager::SetKeymap(int /*pad*/, KEYMAP* /*keymap*/) {}
void CInputManager::Update(float /*dt*/) { PAD_update(); }
void CInputManager::Reset() {}
void CInputManager::SetBlockVibrations(bool /*block*/, int /*pad*/) {}
void CInputManager::SetFeedback(int /*pad*/, int /*effect*/, int /*motor*/, float /*strength*/, float /*duration*/) {}
bool CInputManager::GetInputAnyDevice() { return PAD_scan(kAnyButton) != 0; }
bool CInputManager::IsReady(int pad) { return PAD_active(pad) != 0; }
void CInputManager::Unload() {}
