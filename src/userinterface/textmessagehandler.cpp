/*
 * Keeps a ring of recent text messages for one view and delivers new ones to the views of the
 * avatars they concern. The team, everyone and quick-chat text senders walk the scene's avatars
 * and end in AddPlayerMessage, which finds the ring through the avatar's camera and display;
 * AddMessage then writes the slot. Quick chat adds a table indexed by message id, from which the
 * shown line and the speech alias are built, and MayHear decides for both who gets them. Messages
 * expire only through UpdateMessages.
 */
#include "userinterface/textmessagehandler.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "corelib/crc32.h"
#include "display/camera.h"
#include "game_logic/mputilities.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "sound/soundaliasevent.h"
#include "userinterface/headsupdisplay.h"

namespace {

constexpr CColor kSquadColour = {128, 64, 64, 255};
constexpr CColor kDefaultColour = {255, 255, 255, 255};
constexpr CColor kUnusedColour = {0, 0, 0, 255};

struct CommMessage {
  const char* text;
  const char* audioPart;
  const char* menuLabel;
};

// By message id.
constexpr CommMessage kCommMessages[] = {
    {"Taking fire!", "TakingFire", "Taking Fire!"},
    {"Follow me!", "FollowMe", "Follow Me"},
    {"Cover me!", "CoverMe", "Cover Me"},
    {"I need backup!", "NeedBackup", "Need Backup"},
    {"I'm on defense", "ImOnDefense", "I'm on defense"},
    {"I'm on offense", "ImOnOffense", "I'm on offense"},
    {"Affirmative", "Affirmative", "Affirmative"},
    {"No", "No", "No"},
    {"Enemy spotted!", "EnemySpotted", "Enemy Spotted"},
    {"Target in sight", "TargetInSight", "Target in sight"},
    {"Sniper!", "Sniper", "Sniper!"},
    {"Fire in the hole!", "FireInTheHole", "Fire in the Hole!"},
    {"Take Cover!", "TakeCover", "Take Cover"},
    {"Area clear", "AreaClear", "Area Clear"},
    {"On my way", "OnMyWay", "On my way"},
    {"Hello all!", "HelloAll", "Hello All!"},
    {"Good game!", "GoodGame", "Good Game!"},
    {"Nice shot!", "GoodShot", "Nice Shot!"},
    {"Wouhou!", "Cheer", "Cheer"},
    {"Sorry!", "Sorry", "Sorry"},
    {"Thanks!", "Thanks", "Thanks"},
    {"Leaving the game...", "LeavingGame", "Leaving the game"},
};
// Catches a message added on one side only. The order is not checked, yet the rows must follow
// MHMessageID because the id is the index.
static_assert(std::size(kCommMessages) == TextMessageHandler::MH_NUM_MESSAGES);

// By GetNationality(); any other value speaks as "US".
constexpr const char* kNationalities[] = {"US", "UK", "RU", "GE"};
// By GetCurrentMPClass(); any other value speaks as "INFANTRY".
constexpr const char* kClasses[] = {"INFANTRY", "SNIPER", "HEAVYWEAPONS", "RIFLEMAN", "GENERAL"};

template <size_t N>
const char* NameOrFirst(const char* const (&names)[N], int index) {
  // Negative indexes and those past the end fall back to entry 0, so the result is a valid name
  // for any value.
  return index > 0 && size_t(index) < N ? names[index] : names[0];
}

const CommMessage* FindComm(TextMessageHandler::MHMessageID id) {
  return id >= 0 && id < TextMessageHandler::MH_NUM_MESSAGES ? &kCommMessages[id] : nullptr;
}

// Team messages reach the speaker's team and players without a team; the others reach everyone.
bool MayHear(TextMessageHandler::MHMessageID id, ETeam speakerTeam, ETeam listenerTeam) {
  // Callers index kCommMessages directly once this has answered true, so the range check has to
  // come first.
  if (!FindComm(id)) return false;
  return id > TextMessageHandler::kLastTeamMessage || listenerTeam == TEAM_NONE || listenerTeam == speakerTeam;
}

CColor ColourOf(TextMessageHandler::MHType type) {
  return type == TextMessageHandler::MH_SQUAD ? kSquadColour : kDefaultColour;
}

}  // namespace

TextMessageHandler::TextMessageHandler() { Init(); }

void TextMessageHandler::Init() {
  for (Message& m : m_messages) {
    m.text[0] = '\0';
    m.active = 0;
    m.lifetime = 0.0f;
    m.colour = kUnusedColour;
    m.id = 0;
  }
  m_nextIndex = 0;
}

void TextMessageHandler::AddMessage(MHType type, const char* text, unsigned id) {
  // Id 0 never counts as active, so anonymous messages with the same text can stand in the ring
  // side by side.
  if (!text || IsMessageActive(id)) return;
  // Messages all start with the same lifetime, so the slot at m_nextIndex is the oldest and is
  // still active only when all 50 are.
  Message& m = m_messages[m_nextIndex];
  std::snprintf(m.text, sizeof m.text, "%s", text);
  m.active = 1;
  m.lifetime = kLifetime;
  m.colour = ColourOf(type);
  m.id = id;
  m_nextIndex = (m_nextIndex + 1) % kNumMessages;
}

void TextMessageHandler::UpdateMessages(float dt) {
  for (Message& m : m_messages) {
    if (!m.active) continue;
    m.lifetime -= dt;
    // The slot keeps its text and id after expiry; active alone tells whether it counts.
    if (!(m.lifetime > 0.0f)) m.active = 0;
  }
}

bool TextMessageHandler::IsMessageActive(unsigned id) const {
  if (id == 0) return false;
  for (const Message& m : m_messages)
    if (m.active && m.id == id) return true;
  return false;
}

const TextMessageHandler::Message* TextMessageHandler::GetNthCurrentMessage(unsigned n) const {
  if (n == 0 || n > unsigned(kNumMessages)) return nullptr;
  // Adding 50 before subtracting keeps the unsigned value from wrapping: with m_nextIndex at 0, n
  // = 1 gives slot 49. n = 50 gives slot m_nextIndex itself, the oldest.
  return &m_messages[(m_nextIndex + kNumMessages - n) % kNumMessages];
}

// ---- Senders.

void TextMessageHandler::AddPlayerMessage(IAvatarContext* who, MHType type, const char* text) {
  CCamera* camera = who ? who->GetCamera() : nullptr;
  CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
  if (hud) hud->GetTextMessageHandler().AddMessage(type, text, 0);
}

void TextMessageHandler::AddTeamMessage(ETeam team, MHType type, const char* text, IAvatarContext* except) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    // Null is tested here because the team is read from the avatar; AddAllPlayersMessage leaves
    // that test to AddPlayerMessage.
    if (avatar && avatar != except && avatar->GetTeamEnum() == team) AddPlayerMessage(avatar, type, text);
  }
}

void TextMessageHandler::AddAllPlayersMessage(MHType type, const char* text, IAvatarContext* except) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (avatar != except) AddPlayerMessage(avatar, type, text);
  }
}

void TextMessageHandler::AddStaticCamMessage(const char* text) {
  if (CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pMPGlobalHUD)
    hud->GetTextMessageHandler().AddMessage(MH_GENERAL, text, 0);
}

// ---- Quick chat.

const char* TextMessageHandler::GetCommTextByID(MHMessageID id, ETeam speakerTeam, ETeam listenerTeam) {
  return MayHear(id, speakerTeam, listenerTeam) ? kCommMessages[id].text : nullptr;
}

const char* TextMessageHandler::GetCommMenuLabel(MHMessageID id) {
  const CommMessage* message = FindComm(id);
  return message ? message->menuLabel : nullptr;
}

void TextMessageHandler::AddAllPlayersCommTextByID(MHMessageID id, const char* speakerName, ETeam speakerTeam) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (!avatar) continue;
    const char* text = GetCommTextByID(id, speakerTeam, ETeam(avatar->GetTeamEnum()));
    if (!text) continue;
    char line[kCommLineSize];
    // Holds 67 characters and the terminator, so a long speaker name shortens or pushes out the
    // text behind it. The local buffer is enough because AddMessage copies it into the slot.
    std::snprintf(line, sizeof line, "%s: %s", speakerName ? speakerName : "", text);
    AddPlayerMessage(avatar, MH_GENERAL, line);
  }
}

int TextMessageHandler::GetCommAudioAliasByID(char* out, size_t size, MHMessageID id, IAvatarContext* speaker,
                                              ETeam listenerTeam) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  if (!speaker || !MayHear(id, ETeam(speaker->GetTeamEnum()), listenerTeam)) return 0;
  // A speaker of nationality 0 and class 0 with MH_TAKING_FIRE gives "MP_US_INFANTRY_TakingFire".
  // The longest alias these tables can form has 32 characters, which kCommAliasSize holds.
  std::snprintf(out, size, "%s_%s_%s_%s", "MP", NameOrFirst(kNationalities, speaker->GetNationality()),
                NameOrFirst(kClasses, speaker->GetCurrentMPClass()), kCommMessages[id].audioPart);
  return 1;
}

void TextMessageHandler::PlayCommAudioByID(MHMessageID id, IAvatarContext* speaker) {
  char alias[kCommAliasSize];
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    SceneNode* node = CScene::GetAvatarNode(i);
    if (!avatar || !node || !node->AsPlayerMP()) continue;
    if (!GetCommAudioAliasByID(alias, sizeof alias, id, speaker, ETeam(avatar->GetTeamEnum()))) continue;
    SoundAliasEvent event(Qel::CRC32::CalcString(alias), 1.0f, nullptr);
    event.SendEvent();
    // The alias depends on the speaker and the message, not on the listener, so the first avatar
    // that may hear it is enough. Going on would send the same sound again for each further
    // listener.
    return;
  }
}
