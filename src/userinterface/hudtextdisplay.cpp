/*
 * Copies the newest text messages of a view into stacked font objects. Init makes the lines and
 * links them under the element, and each Update picks a message handler and refreshes the lines
 * from it. Without a display in Init the lines stay null and Update passes over them.
 */
#include "userinterface/hudtextdisplay_local.h"

#include <cstdio>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "scene/iavatarcontext.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/textmessagehandler.h"

namespace hud {

namespace {

// Each line hangs centred under the element, top edges together.
constexpr uint32_t kLineAlign = HudObject::PARENT_HCENTRE | HudObject::PARENT_TOPS;
constexpr uint32_t kScreenAlign = HudObject::SCREEN_HCENTRE | HudObject::SCREEN_TOP;

}  // namespace

void HudTextDisplay::Init(const char* font, int size, const CVector3& offset) {
  SetOffset(offset);
  SetScreenAlign(kScreenAlign);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) {
    SysPrintMsg("HUD: text display 0x%x has no display to make its lines in\n", unsigned(m_id));
    return;
  }
  for (int i = 0; i < kNumLines; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "text%d", i);
    // The ids are the CRC32 of "text0", "text1" and "text2", and the lines sit 0, 20 and 40 units
    // down.
    auto* line = new FontObject(Qel::CRC32::CalcString(name));
    line->SetText("");
    line->SetOffset(CVector3(0.0f, kLineSpacing * float(i), 0.0f));
    line->SetFont(font, size);
    hud->AddHudObject(line, HudManager::HUD_MODE_NORMAL);
    hud->GetHudManager().Link(m_id, line->GetId(), int(kLineAlign), 0);
    m_lines[i] = line;
  }
}

// An avatar without a camera or display gives null and does not fall back to the shared display,
// so the lines keep their text.
const TextMessageHandler* HudTextDisplay::MessageSource(IAvatarContext* avatar) {
  CHeadsUpDisplay* hud = nullptr;
  if (avatar) {
    const CCamera* camera = avatar->GetCamera();
    hud = camera ? camera->GetHUD() : nullptr;
  } else {
    hud = CHeadsUpDisplay::ms_pMPGlobalHUD;
  }
  return hud ? &hud->GetTextMessageHandler() : nullptr;
}

void HudTextDisplay::Update(float dt, IAvatarContext* avatar) {
  if (const TextMessageHandler* messages = MessageSource(avatar)) {
    for (int i = 0; i < kNumLines; ++i) {
      const TextMessageHandler::Message* message = messages->GetNthCurrentMessage(unsigned(i + 1));
      if (!message || !m_lines[i]) continue;
      if (message->active) {
        m_lines[i]->SetText(message->text);
        m_lines[i]->SetColor(message->colour);
      } else {
        m_lines[i]->SetText("");
      }
    }
  }
  HudObject::Update(dt, avatar);
}

}  // namespace hud
