/*
 * Keeps one global link to the player's current squad and passes his orders on to it. Attaching
 * replaces any earlier squad, and from then on Update measures the distance to the player and
 * sends a recall through SendSquadCommand, the same path that explicit orders take. Each order is
 * translated by a small table, and a squad member may voice it. Soldiers are not stored here but
 * looked up from the squad's members on each call, so without a squad the queries find nobody and
 * orders do nothing.
 */
#include "player/playersquad.h"

#include <cstddef>
#include <iterator>

#include "ai/aiobject.h"
#include "ai/dialoguemanager.h"
#include "ai/gpsmanager.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "scene/scene.h"

namespace {

// What each order sends: the squad's command code and the squad mate's voice call.
struct SquadOrder {
  PlayerSquad::SquadCommand command;
  Gps::SquadCommand squadCommand;
  // When false, the squad receives the origin in place of the caller's position.
  bool passesPosition;
  int32_t voiceCall;
};
// SendSquadCommand drops any order that has no row here.
constexpr SquadOrder kSquadOrders[] = {
    {PlayerSquad::kCommandPlayerOrder, Gps::kCommandPlayerOrder, false, 35},
    {PlayerSquad::kCommandMoveTo, Gps::kCommandMoveTo, true, 34},
    {PlayerSquad::kCommandComeBack, Gps::kCommandComeBack, false, 36},
};

const SquadOrder* FindOrder(PlayerSquad::SquadCommand c) {
  for (const SquadOrder& order : kSquadOrders)
    if (order.command == c) return &order;
  return nullptr;
}

// The translation is the fourth row of the local-to-world matrix.
CVector3 PsqPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Follows member, AI object and scene node to the soldier; a gap at any step gives null.
CSoldierObject* SoldierOf(const GpsMemberController* member) {
  AI::IAIObject* ai = member ? member->GetMember() : nullptr;
  SceneNode* node = ai ? ai->GetGameObject() : nullptr;
  return node ? node->AsSoldierObject() : nullptr;
}

}  // namespace

// Only forgets the squad. Unlike detaching, it does not call into the squad or clear the soldiers'
// HUD fields.
void PlayerSquad::Reset() {
  PlayerSquad& squad = Instance();
  squad.m_squad = nullptr;
  squad.m_controlEnabled = 1;
  squad.m_squadFar = 0;
  squad.m_recallTimer = 0.0f;
}

PlayerSquad g_PlayerSquad;

PlayerSquad& PlayerSquad::Instance() { return g_PlayerSquad; }

int PlayerSquad::GetNumSoldiersInSquad() const { return m_squad ? m_squad->GetNumMembers() : 0; }

CSoldierObject* PlayerSquad::operator[](int i) const { return m_squad ? SoldierOf(m_squad->GetMember(i)) : nullptr; }

bool PlayerSquad::IsSoldierInSquad(const CSoldierObject* soldier) const {
  if (!soldier || !m_squad) return false;
  const AI::IAIObject* ai = soldier->GetAIObject();
  if (!ai) return false;
  for (int i = 0; i < m_squad->GetNumMembers(); ++i)
    if (m_squad->GetMember(i)->GetMember() == ai) return true;
  return false;
}

CSoldierObject* PlayerSquad::GetClosestSquadMemberToPosition(const CVector3& p) const {
  CSoldierObject* closest = nullptr;
  float best = 0.0f;
  for (int i = 0; i < GetNumSoldiersInSquad(); ++i) {
    CSoldierObject* soldier = (*this)[i];
    if (!soldier) continue;
    const CVector3 at = PsqPosition(*soldier);
    const float dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
    const float d = dx * dx + dy * dy + dz * dz;
    // The first soldier found is accepted whatever his distance, since best holds no real value
    // yet.
    if (!closest || d < best) {
      closest = soldier;
      best = d;
    }
  }
  return closest;
}

void PlayerSquad::AttachPlayerToSquad(Gps* s) {
  if (s == m_squad) return;
  if (m_squad) DetachPlayerFromSquad(m_squad);
  m_squad = s;
  if (m_squad) m_squad->RegisterPlayer(CScene::GetAvatarPlayer(0));
  // Must follow the assignment of m_squad, because the order goes to the current squad. With a
  // null squad it does nothing.
  SendSquadCommand(kCommandComeBack, kSilent, CVector3(0.0f, 0.0f, 0.0f));
  m_squadFar = 1;
}

void PlayerSquad::DetachPlayerFromSquad(Gps* s) {
  if (s) {
    for (int i = 0; i < s->GetNumMembers(); ++i) {
      if (CSoldierObject* soldier = SoldierOf(s->GetMember(i))) {
        soldier->m_hudIconWanted = 0;
        soldier->m_hudDrawStatus = 0;
      }
    }
    s->RegisterPlayer(nullptr);
  }
  m_squad = nullptr;
}

void PlayerSquad::SendSquadCommand(SquadCommand c, PlayAIDState v, const CVector3& p) {
  if (!m_squad) return;
  const SquadOrder* order = FindOrder(c);
  if (!order) return;
  // The speaker is the member nearest the squad's own position, not the player's, and is chosen
  // before the order is carried out.
  CSoldierObject* speaker = GetClosestSquadMemberToPosition(m_squad->GetCurrentPosition());
  m_squad->HandlePlayerSquadCommand(order->squadCommand, order->passesPosition ? p : CVector3(0.0f, 0.0f, 0.0f));
  if (v == kSpeak && speaker) AI::DialogueManager::PlayAID(order->voiceCall, speaker);
}

void PlayerSquad::Update(float dt, Player* player) {
  if (!m_squad || !player) return;
  const bool farBefore = m_squadFar != 0;
  m_recallTimer += dt;
  const CVector3 squadAt = m_squad->GetCurrentPosition();
  const CVector3 playerAt = PsqPosition(*player);
  const float dx = squadAt.x - playerAt.x, dy = squadAt.y - playerAt.y, dz = squadAt.z - playerAt.z;
  // Exactly 20 units away is already far: offsets of 12, 16 and 0 give 144 + 256 = 400.
  m_squadFar = dx * dx + dy * dy + dz * dz >= kFarDistanceSquared ? 1 : 0;
  if (!m_squadFar || GetNumSoldiersInSquad() == 0) return;
  // A squad that has just become far is recalled at once, whatever the timer says. One that stays
  // far waits until 10 seconds have passed since the last recall.
  if (farBefore && m_recallTimer < kRecallSeconds) return;
  m_recallTimer = 0.0f;
  SendSquadCommand(kCommandComeBack, kSpeak, playerAt);
}
