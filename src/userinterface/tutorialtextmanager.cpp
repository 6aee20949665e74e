/*
 * Shows tutorial boxes over the paused game and keeps show-once requests that arrive meanwhile on
 * a small stack. A request passes the checks in ShowTutorialMessage; Show then pauses the game,
 * has Init build the HUD objects if they do not exist yet, and fills in the texts and the icon.
 * EndTutorialMessage closes the box and either shows a waiting request or hides everything. The
 * objects are reused from box to box until Forget drops the pointers, after which the next Show
 * builds them anew. Draw paints just the backdrop and the bar; the texts and the icon are HUD
 * objects of their own.
 */
#include "userinterface/tutorialtextmanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gfx/sprite.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "system/stringtable.h"
#include "userinterface/fontmanager.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"
#include "userinterface/richtextbox_local.h"
#include "userinterface/richtextobject.h"
#include "userinterface/spriteobject.h"

TutorialTextManager* TutorialTextManager::s_instance = nullptr;

namespace TutorialConstants {

constexpr CColor TUTORIAL_TEXT_COLOR = {255, 255, 255, 128};
constexpr QelGL::Colour TutorialBackdropColor = {255, 255, 255, 192};
const CVector3 IconOffset(0.0f, 0.0f, 0.0f);
const CVector3 TitleOffset(0.0f, 4.0f, 0.0f);
// The two prompts sit in opposite lower corners, so their offsets have opposite signs to move both
// 10 units inwards.
const CVector3 AcceptOffset(10.0f, 0.0f, 0.0f);
const CVector3 SkipOffset(-10.0f, 0.0f, 0.0f);
constexpr const char* TUTORIAL_SPRITE = "tutorial_icons";

struct Element {
  const char* name;
  int left, top, right, bottom;  // texels of the icon sheet
};

// The cells start 64 texels apart. A right edge such as 65 or 129 reaches one texel into the next
// cell, while in the last column it stops at 256.
constexpr Element elements[] = {
    {"tutorialicon_swapweapon", 0, 0, 65, 65},         {"tutorialicon_primaryobj", 64, 0, 129, 65},
    {"tutorialicon_secondaryobj", 128, 0, 193, 65},    {"tutorialicon_stance", 192, 0, 256, 65},
    {"tutorialicon_headshot", 0, 64, 65, 128},         {"tutorialicon_medkit", 64, 64, 129, 128},
    {"tutorialicon_rally", 128, 64, 193, 128},         {"tutorialicon_stopwatch", 192, 64, 256, 128},
    {"tutorialicon_squadmarker", 0, 128, 65, 192},     {"tutorialicon_squadicon", 64, 128, 129, 192},
    {"tutorialicon_revive", 128, 128, 193, 192},       {"tutorialicon_grenade", 192, 128, 256, 192},
    {"tutorialicon_pausemap", 0, 192, 65, 256},        {"tutorialicon_aiming", 64, 192, 129, 256},
    {"tutorialicon_walkietalkie", 192, 192, 256, 256},
};

// Tutorials that code starts by their text id: the health meter's, the rally meter's and two more.
constexpr TutorialTextManager::Request codeTutorials[] = {
    {0x5875e741, 0x3e3984e9, 0x4ae5cc70},
    {0x5bf4e0c3, 0x895ce79d, 0xf72fe338},
    {0xfe8907e1, 0xa1f6d03e, 0x71e03c49},
    {0x8f05459d, 0x7e6bfbe8, 0x6fe4f009},
};

}  // namespace TutorialConstants

namespace {

using namespace TutorialConstants;

constexpr int kTitleFontSize = 24;
constexpr int kPromptFontSize = 16;
constexpr int kPromptIconSize = 24;
constexpr int kIconSize = 64;
constexpr float kBodyWidthShare = 0.98f;
// The bar across the box's foot: 28 scaled units above its bottom, 4 units high.
constexpr float kBarRise = 28.0f;
constexpr float kBarHeight = 4.0f;
constexpr float kBoxDepth = 1.0f;

// Alignments against the parent: centred with top edges together, centred below, and the two
// lower corners inside; the inset object sits in the top-left corner.
constexpr int kAlignCentreTop = 0x48;
constexpr int kAlignCentreBelow = 0x44;
constexpr int kAlignBottomLeftInside = 0x110;
constexpr int kAlignBottomRightInside = 0x210;
constexpr int kAlignTopLeftInside = 0x108;
constexpr uint32_t kScreenTopCentre = 0x21;

constexpr const char* kMissingBody = "zzzCouldn't find Lexora alias %x";
constexpr const char* kMissingTitle = "zzzTITLE";
constexpr const char* kMissingAccept = "zzzPress [>accept_button] to continue";
constexpr const char* kMissingSkip = "zzzPress [>cancel_button] to skip all.";

const char* Text(uint32_t id, const char* fallback) {
  return System::StringTable::FindWithDefault(int32_t(id), fallback);
}

// The first avatar, when it is alive.
bool PlayerCanRead() {
  const IAvatarContext* player = CScene::GetAvatar(0);
  // Without a first avatar, or with one at 0 health, the answer is false and no box opens.
  return player && player->GetHealth() > 0.0f;
}

RichTextObject* MakePrompt(int id, CFont* font, float scale, const CVector3& offset) {
  auto* prompt = new RichTextObject(unsigned(id));
  prompt->SetFont(font);
  prompt->SetFontScale(scale);
  prompt->SetColor(TUTORIAL_TEXT_COLOR);
  prompt->SetOffset(offset);
  prompt->SetIconWidth(kPromptIconSize);
  prompt->SetIconHeight(kPromptIconSize);
  return prompt;
}

}  // namespace

// Created on first use. IsShowing and RestartClass test the pointer instead, so calling them does
// not create the manager.
TutorialTextManager* TutorialTextManager::GetSingleton() {
  if (!s_instance) s_instance = new TutorialTextManager;
  return s_instance;
}

void TutorialTextManager::ShutdownClass() {
  delete s_instance;
  s_instance = nullptr;
}

void TutorialTextManager::RestartClass() {
  if (s_instance) s_instance->Forget();
}

bool TutorialTextManager::IsShowing() { return s_instance && s_instance->m_showing; }

// Drops the pointers without deleting the objects. m_initialised must fall with them, or Show
// would go on without a box. Emptying m_shown lets show-once tutorials appear again.
void TutorialTextManager::Forget() {
  m_background = nullptr;
  m_boxSprite = nullptr;
  m_icon = nullptr;
  m_title = nullptr;
  m_accept = m_skip = nullptr;
  m_shown.clear();
  m_initialised = false;
  m_showing = false;
}

// Both early returns come before anything is created, so after a call without a display or without
// the layout object the next Show can simply try again. Each new object is added to the manager
// before a link names it by id. The links form a chain, title on background, icon on title and
// body on icon, so each part is placed from the one above it.
void TutorialTextManager::Init() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (m_initialised || !hud) return;
  HudManager& objects = hud->GetHudManager();
  const HudObject* bottom = objects.GetObject(kBoxBottomId);
  if (!bottom) {
    SysPrintMsg("TutorialTextManager: the layout has no object %08x to size the box by\n", unsigned(kBoxBottomId));
    return;
  }

  const float x0 = std::floor(CScreen::m_2dXDisp + 0.5f);
  const float x1 =
      std::floor(float(CScreen::m_sWidth) / CScreen::m_sWidthScale * CScreen::m_2dXScale + CScreen::m_2dXDisp + 0.5f);
  const float y0 = std::floor(CScreen::m_2dYDisp + 0.5f);
  m_background = new SpriteObject(kBackgroundId);
  // Positions are in screen pixels and sizes in unscaled units, hence the division. With a height
  // scale of 2, y0 at 0 and the bottom object at 790, the height is (790 + 10) / 2 = 400, which
  // Draw scales back to 800.
  m_background->SetSize(int(x1 - x0), int((bottom->GetPosition().y + 10.0f) / CScreen::m_sHeightScale - y0));
  m_background->SetScreenAlign(kScreenTopCentre);
  m_background->SetOffset(CVector3(0.0f, 0.0f, 0.0f));
  objects.Add(m_background, HudManager::HUD_MODE_NORMAL);
  m_background->Update(0.0f, nullptr);

  // The frame art is looked up, not created here. If it is null, DrawBackground draws nothing and
  // Show leaves the title, prompts and icon unset.
  m_boxSprite = CHeadsUpDisplay::GetSprite(kBoxFrameId).sprite;

  CFont* font = nullptr;
  float scale = 1.0f;
  g_fontmanager.FindFont(CFontManager::kDefaultFace, kTitleFontSize, &font, &scale);
  m_title = new FontObject(unsigned(kTitleId));
  m_title->SetFont(font);
  m_title->SetFontScale(scale);
  m_title->SetColor(TUTORIAL_TEXT_COLOR);
  m_title->SetOffset(TitleOffset);
  objects.Add(m_title, HudManager::HUD_MODE_NORMAL);
  objects.Link(kBackgroundId, kTitleId, kAlignCentreTop, 0);

  m_icon = new SpriteObject(kIconId);
  m_icon->SetSize(kIconSize, kIconSize);
  m_icon->SetOffset(IconOffset);
  objects.Add(m_icon, HudManager::HUD_MODE_NORMAL);
  objects.Link(kTitleId, kIconId, kAlignCentreBelow, 0);

  // The body is a rich-text box the width of the box: its lines wrap the text.
  auto* body = new hud::RichTextBox(unsigned(kBodyId));
  body->SetColor(TUTORIAL_TEXT_COLOR);
  body->SetSize(int(m_background->GetWidth() * kBodyWidthShare), int(m_background->GetHeight()));
  objects.Add(body, HudManager::HUD_MODE_NORMAL);
  objects.Link(kIconId, kBodyId, kAlignCentreBelow, 0);

  // Reset because the title's lookup has used both variables; the prompts must not inherit its
  // font or scale if this lookup leaves them untouched.
  font = nullptr;
  scale = 1.0f;
  g_fontmanager.FindFont(CFontManager::kDefaultFace, kPromptFontSize, &font, &scale);
  m_accept = MakePrompt(kAcceptId, font, scale, AcceptOffset);
  objects.Add(m_accept, HudManager::HUD_MODE_NORMAL);
  objects.Link(kBackgroundId, kAcceptId, kAlignBottomLeftInside, 0);
  m_skip = MakePrompt(kSkipId, font, scale, SkipOffset);
  objects.Add(m_skip, HudManager::HUD_MODE_NORMAL);
  objects.Link(kBackgroundId, kSkipId, kAlignBottomRightInside, 0);

  CHeadsUpDisplay::CreateSprite(TUTORIAL_SPRITE, ESpriteLoadType(1), 0.0f, 0.0f, 1.0f, 1.0f);
  // The elements are attached through the CRC of the sheet's name, so this must be the same string
  // the sprite was created with.
  const int sheet = int(Qel::CRC32::CalcString(TUTORIAL_SPRITE));
  for (const Element& e : elements) CHeadsUpDisplay::AttachElement(sheet, e.name, e.left, e.top, e.right, e.bottom);
  m_initialised = true;
}

void TutorialTextManager::ShowTutorialMessage(unsigned int key) {
  if (m_disabled) return;
  // An id outside codeTutorials does nothing; a match supplies the title and the icon and goes on
  // as a show-once request.
  for (const Request& r : codeTutorials)
    if (r.textId == key) ShowTutorialMessage(r.textId, r.titleId, r.iconId, TUTORIAL_SHOW_ONCE);
}

bool TutorialTextManager::CanShow(uint32_t textId) const { return !m_disabled && textId != 0 && PlayerCanRead(); }

bool TutorialTextManager::WasShown(uint32_t textId) const {
  return std::find(m_shown.begin(), m_shown.end(), textId) != m_shown.end();
}

void TutorialTextManager::ShowTutorialMessage(unsigned int textId, unsigned int titleId, unsigned int iconId,
                                              TutorialRequestTYpe type) {
  if (!CanShow(textId)) return;
  const Request request{textId, titleId, iconId};
  // A request of another type is neither remembered nor made to wait: it takes over the box at
  // once, even while another tutorial is on screen.
  if (type == TUTORIAL_SHOW_ONCE) {
    if (WasShown(textId)) return;
    // Recorded before it is shown, so a repeat that arrives while this one still waits is refused
    // as well.
    m_shown.push_back(textId);
    if (m_showing) {
      // A fifth waiting request is dropped; it still counts as shown.
      if (m_top + 1 < kMaxPending) m_pending[++m_top] = request;
      return;
    }
  }
  Show(request);
}

void TutorialTextManager::Show(const Request& request) {
  g_PauseScreen.PauseGame(kPauseType, 0);
  m_showing = true;
  Init();
  if (m_background) m_background->SetVisibility(true, HudObject::CHILDREN_TOO);

  char missing[64];
  std::snprintf(missing, sizeof missing, kMissingBody, request.textId);
  // The fallback text lives in a buffer local to this call, so the body is kept in a member.
  m_body = Text(request.textId, missing);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  HudObject* body = m_initialised && hud ? hud->GetHudManager().GetObject(kBodyId) : nullptr;
  // Before "::" only namespaces and types are looked up, so the local variable hud does not hide
  // the namespace hud. The cast gives null for a missing object or one of another class, and the
  // text is then not set.
  if (auto* box = dynamic_cast<hud::RichTextBox*>(body)) box->SetText(m_body.c_str());
  if (m_boxSprite) SetBoxTexts(request);
  if (m_initialised && hud) hud->GetHudManager().Link(kBackgroundId, kInsetId, kAlignTopLeftInside, 0);
}

// Needs m_boxSprite to be set. Init sets it on its way to creating the title, the prompts and the
// icon, so a non-null sprite means they exist too.
void TutorialTextManager::SetBoxTexts(const Request& request) {
  m_boxSprite->SetSnap(false, false);
  m_title->SetText(Text(request.titleId, kMissingTitle));
  m_accept->SetText(Text(uint32_t(kAcceptId), kMissingAccept));
  m_skip->SetText(Text(uint32_t(kSkipId), kMissingSkip));
  m_icon->AddSprite(CHeadsUpDisplay::GetSprite(int(request.iconId)), 0);
}

void TutorialTextManager::EndTutorialMessage(TutorialDoneType done) {
  if (done == TUTORIAL_SKIP_ALL) {
    m_disabled = true;
    // m_top is the index of the newest waiting request and -1 means none, so this empties the
    // stack.
    m_top = -1;
  }
  m_showing = false;
  // A waiting box passes the same checks as a new request: nobody reads it once the player died.
  if (m_top >= 0) {
    // The newest waiting request comes first: if B and then C arrived while A was showing, closing
    // A shows C, and closing C shows B.
    const Request next = m_pending[m_top--];
    if (CanShow(next.textId)) {
      Show(next);
      return;
    }
  }
  HideBox();
}

// Without a built box or an active display there is nothing to hide. The inset and the body are
// hidden by id, the rest as the background and its children.
void TutorialTextManager::HideBox() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!m_initialised || !hud) return;
  HudManager& objects = hud->GetHudManager();
  objects.SetObjectVisibility(kInsetId, HudManager::HUD_HIDE);
  if (HudObject* body = objects.GetObject(kBodyId)) body->SetVisibility(false);
  if (m_background) m_background->SetVisibility(false, HudObject::CHILDREN_TOO);
}

void TutorialTextManager::Draw() {
  if (!m_showing || !m_background) return;
  const CVector3& at = m_background->GetPosition();
  DrawBackground(at.x, at.y, at.x + m_background->GetWidth() * CScreen::m_sWidthScale,
                 at.y + m_background->GetHeight() * CScreen::m_sHeightScale);
}

// The lower-right quarter of the box art fills the box; a strip of its upper-left quarter makes
// the bar above the prompts.
void TutorialTextManager::DrawBackground(float x0, float y0, float x1, float y1) {
  if (!m_boxSprite) return;
  const auto quad = [this](float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
    const _spritepolyvert corners[4] = {
        {u0, v0, left, top, kBoxDepth, TutorialBackdropColor},
        {u1, v0, right, top, kBoxDepth, TutorialBackdropColor},
        {u1, v1, right, bottom, kBoxDepth, TutorialBackdropColor},
        {u0, v1, left, bottom, kBoxDepth, TutorialBackdropColor},
    };
    m_boxSprite->DrawPoly(corners, 4, CSprite::POLY_POLYGON);
  };
  quad(x0, y0, x1, y1, 0.5f, 0.5f, 1.0f, 1.0f);
  // With y1 at 800 and a height scale of 2 the bar starts at 800 - 28 * 2 = 744 and ends at 748.
  // It is drawn after the box because both have the same depth.
  const float barTop = y1 - kBarRise * CScreen::m_sHeightScale;
  quad(x0, barTop, x1, barTop + kBarHeight, 0.0f, 0.0f, 0.5f, 0.25f);
}
