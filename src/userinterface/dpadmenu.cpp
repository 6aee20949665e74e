/*
 * Walks a tree of quick-chat pages from D-pad presses. SendDirectionPressed moves the current item
 * along the pressed slot until it reaches one that carries a message, while Update copies the
 * current page's slot names into the labels. Initialize looks the labels up by id, so the layout's
 * objects must exist before it runs.
 */
#include "userinterface/dpadmenu.h"

#include <cstdint>

#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "userinterface/compass.h"
#include "userinterface/compassbead_local.h"
#include "userinterface/fontobject.h"
#include "userinterface/hudmanager.h"
#include "userinterface/textmessagehandler.h"

namespace hud {

namespace {

// The sender's multiplayer name; "" for a body without one.
const char* SenderName(IAvatarContext* sender) {
  const SceneNode* node = sender->GetSceneNode();
  const char* name = node ? node->GetName() : nullptr;
  return name ? name : "";
}

constexpr CColor kFlashColour{255, 255, 255, 255};

}  // namespace

DPadMenu::~DPadMenu() { CommIntent::FreeMenuManager(m_menu); }

void DPadMenu::Initialize(HudManager& manager) {
  for (int i = 0; i < Direction::kNumDirections; ++i) {
    // A label the layout lacks is stored as null, and Update passes over it.
    HudObject* label = manager.GetObject(kLabelIds[i]);
    m_labels[i] = label ? label->AsFontObject() : nullptr;
  }
  // A second layout keeps the manager of the first.
  if (!m_menu) m_menu = CommIntent::AllocateMenuManager();
  Disable();
}

FontObject* DPadMenu::GetLabel(int direction) const {
  return direction >= 0 && direction < Direction::kNumDirections ? m_labels[direction] : nullptr;
}

void DPadMenu::Enable() {
  m_enabled = true;
  SetVisibility(true, CHILDREN_TOO);
}

void DPadMenu::Disable() {
  m_enabled = false;
  SetVisibility(false, CHILDREN_TOO);
  if (m_menu) m_menu->Reset();
}

void DPadMenu::SendDirectionPressed(Direction::Type direction, IAvatarContext* sender, bool& used) {
  // Cleared first, so every early return below reports the press as unused, including one that
  // only opened a page.
  used = false;
  if (!m_enabled || !m_menu || !m_menu->GetCurrent()) return;
  // A direction without an item leaves the current page in place.
  if (MenuSys::MenuItem<CommIntent::CSM>* next = m_menu->GetCurrent()->GetMenuItem(int(direction)))
    m_menu->SetCurrent(next);
  const CommIntent::CSM* command = m_menu->GetCurrent()->GetData();
  if (!command) return;
  if (sender && g_GameSettings.IsMultiplayer()) {
    const ETeam team = ETeam(sender->GetTeamEnum());
    TextMessageHandler::AddAllPlayersCommTextByID(command->GetMessage(), SenderName(sender), team);
    TextMessageHandler::PlayCommAudioByID(command->GetMessage(), sender);
  }
  // Outside multiplayer no text or voice line goes out, but the bead still flashes. Without a
  // sender neither happens, yet the menu closes and the press counts as used.
  if (sender)
    Compass::FlashTeamBead(sender->GetTeamEnum(), BeadIdOf(sender), kFlashSeconds, kFlashPeriodSeconds, kFlashColour,
                           sender);
  Disable();
  used = true;
}

void DPadMenu::Update(float dt, IAvatarContext* ctx) {
  if (m_enabled && m_menu && m_menu->GetCurrent()) {
    for (int i = 0; i < Direction::kNumDirections; ++i) {
      if (!m_labels[i]) continue;
      const char* label = m_menu->GetCurrent()->GetTransitionName(i);
      // The empty text clears what the previous page left in a slot that this page does not fill.
      m_labels[i]->SetText(label ? label : "");
    }
  }
  SpriteObject::Update(dt, ctx);
}

}  // namespace hud
