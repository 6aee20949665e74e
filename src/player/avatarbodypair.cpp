/*
 * Makes a multiplayer player's two pooled bodies, keeps them on the same class and skin, and
 * passes the player's calls to whichever one is current. Alloc fills both entries and notes the
 * pool slot each came from; Release checks those notes before handing anything back. Class and
 * skin changes go to both bodies, while pose, weapon, flag and event calls go through
 * GetCurrentBody and do nothing when it is null. Respawn is the one place where the current index
 * moves.
 */
#include "object/animobjectfactory.h"
#include "object/gameobjectfactory.h"
#include "player/avatarbody.h"
#include "player/avatarbodypair_local.h"
#include "player/player_local.h"

namespace {

// The singleton is dereferenced unchecked, so it must exist whenever a body is made, re-skinned or
// released.
IAnimObjectFactory& Factory() { return *IAnimObjectFactory::GetSingleton(); }

CAvatarBody* AllocateBody(uint32_t definition) {
  CAnimObject* object = Factory().AllocateObject(definition, IAnimObjectFactory::OBJECT_CLASS_ANIM_3RD_PERSON, nullptr);
  return object ? object->AsAvatarBody() : nullptr;
}

// The serial of the live slot holding `object`; 0 when none does. Only the pool is read.
uint32_t LiveSerial(GameObjectFactory& pool, const IGameObject* object) {
  // A linear scan that compares addresses and never follows `object`, so a pointer whose body is
  // already gone may be passed in. Slots with serial 0 are skipped, which leaves 0 free to mean
  // "not found".
  for (auto it = pool.Begin(); !it.IsDone(); ++it)
    if (it->serial != 0 && it->object == object) return it->serial;
  return 0;
}

}  // namespace

CAvatarBodyPair::~CAvatarBodyPair() { Release(); }

bool CAvatarBodyPair::Alloc(int mpClass, unsigned char /*side*/, uint32_t skin) {
  // Bodies still held from before would never go back to the pool.
  Release();
  // The player's own skin is kept even when the class is General, because SetMPClass needs it to
  // build the ordinary body later.
  m_skin = skin;
  const uint32_t definition = mpClass == kClassGeneral ? kGeneralSkin : skin;
  m_bodies[0] = AllocateBody(definition);
  if (!m_bodies[0]) return false;
  m_bodies[1] = AllocateBody(definition);
  for (int i = 0; i < kNumBodies; ++i) {
    // Pool, base pointer and serial are taken now, while the body surely exists; Release may run
    // when it no longer does.
    const IGameObject* object = m_bodies[i];
    GameObjectFactory* pool = object ? object->GetFactory() : nullptr;
    m_madeIn[i] = {pool, object, pool ? LiveSerial(*pool, object) : 0};
  }
  // The bodies know their class from the start, so that leaving the General re-skins them.
  for (CAvatarBody* body : m_bodies)
    if (body) body->SetMultiplayerClass(mpClass);
  return true;
}

void CAvatarBodyPair::Release() {
  for (int i = 0; i < kNumBodies; ++i) {
    // The liveness test comes first because a body its pool has taken back must not be released a
    // second time.
    if (m_bodies[i] && IsStillLive(i)) Factory().ReleaseObject(m_bodies[i]);
    m_bodies[i] = nullptr;
    m_madeIn[i] = {};
  }
}

bool CAvatarBodyPair::IsStillLive(int index) const {
  const MadeIn& made = m_madeIn[index];
  // Without a pool there is no serial to compare, so the body counts as live and Release hands it
  // back.
  if (!made.pool) return true;
  // If the body was made under serial 7 and its slot now holds a new object with serial 9, the
  // address matches but the serials differ, so the newcomer is left alone.
  return made.serial != 0 && LiveSerial(*made.pool, made.object) == made.serial;
}

void CAvatarBodyPair::InitSkin(IAvatarContext* avatar, int playerIndex) {
  for (CAvatarBody* body : m_bodies)
    if (body) body->InitSkin(avatar, playerIndex);
}

void CAvatarBodyPair::SetMPClass(int mpClass) {
  if (!m_bodies[0]) return;
  // Body 0 speaks for both, since Alloc and this method give them the same class.
  const int previous = m_bodies[0]->GetMultiplayerClass();
  if (mpClass == previous) return;
  const bool leavingGeneral = previous == kClassGeneral;
  if (leavingGeneral || mpClass == kClassGeneral) {
    // Going from class 2 to 4 picks kGeneralSkin, and from 4 to 1 picks m_skin; going from 1 to 2
    // skips this block and changes only the class.
    const uint32_t definition = leavingGeneral ? m_skin : kGeneralSkin;
    for (CAvatarBody* body : m_bodies)
      if (body) Factory().ChangeAvatarSkin(body, definition);
  }
  for (CAvatarBody* body : m_bodies)
    if (body) body->SetMultiplayerClass(mpClass);
}

uint32_t CAvatarBodyPair::GetSkin() const {
  return m_bodies[0] && m_bodies[0]->GetMultiplayerClass() == kClassGeneral ? kGeneralSkin : m_skin;
}

void CAvatarBodyPair::Respawn() {
  // The hands and flag are cleared before the index can move, as DetachFlag also acts on the
  // current body and would otherwise reach the wrong one.
  if (CAvatarBody* current = GetCurrentBody()) {
    current->DetachObject(kRightHandJoint);
    DetachFlag();
    current->SetAvatarWeapon(static_cast<CWeapon*>(nullptr));
  }
  // A pool that ran out may have given one body only: the pair then stays on the one it has.
  CAvatarBody* current = GetCurrentBody();
  const int other = 1 - m_currentIndex;
  // With index 0 dead, `other` is 1 and is taken if that body exists; a current body that isn't
  // dead is respawned in place.
  if ((!current || current->m_dead) && m_bodies[other]) m_currentIndex = other;
  if (CAvatarBody* body = GetCurrentBody()) body->Respawn();
}

CAvatarBody* CAvatarBodyPair::GetBody(int index) const {
  return index >= 0 && index < kNumBodies ? m_bodies[index] : nullptr;
}

int CAvatarBodyPair::GetMPClass() const {
  const CAvatarBody* body = GetCurrentBody();
  return body ? body->GetMultiplayerClass() : -1;
}

// As with the forwarders below, the other body isn't told, so a value set here does not follow a
// switch of index.
void CAvatarBodyPair::SetAimTarget(const CVector3& target) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAimTarget(target);
}

void CAvatarBodyPair::SetAvatarTMLocalToWorld(const CMatrix& m) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarTMLocalToWorld(m);
}

void CAvatarBodyPair::TriggerEvent(int event) {
  if (CAvatarBody* body = GetCurrentBody()) body->TriggerEvent(CAvatarBody::AvatarEvent(event));
}

void CAvatarBodyPair::SetAvatarWeapon(CWeapon* weapon) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarWeapon(weapon);
}

void CAvatarBodyPair::SetAvatarStance(int stance) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarStance(Player::EStance(stance));
}

void CAvatarBodyPair::SetAvatarJumping(bool jumping) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarJumping(jumping);
}

void CAvatarBodyPair::SetAvatarIronSights(bool on) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarIronSights(on);
}

void CAvatarBodyPair::SetAvatarPeekLean(float peek, float lean) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarPeekLean(peek, lean);
}

void CAvatarBodyPair::SetAvatarDamageEvent(const DamageEvent& event) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetAvatarDamageEvent(event);
}

void CAvatarBodyPair::AvatarEjectHelmet(const CVector3& direction) {
  if (CAvatarBody* body = GetCurrentBody()) body->AvatarEjectHelmet(direction);
}

void CAvatarBodyPair::SetStaticCameraInUse(bool on) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetStaticCameraInUse(on);
}

void CAvatarBodyPair::AttachFlag(unsigned int model) {
  if (CAvatarBody* body = GetCurrentBody()) body->AttachFlag(model);
}

void CAvatarBodyPair::DetachFlag() {
  if (CAvatarBody* body = GetCurrentBody()) body->DetachFlag();
}

void CAvatarBodyPair::SetPenetrationFadeValue(float fade) {
  if (CAvatarBody* body = GetCurrentBody()) body->SetPenetrationFadeValue(fade);
}

bool CAvatarBodyPair::GetWorldThoracicJointPosition(CVector3& out) const {
  CAvatarBody* body = GetCurrentBody();
  if (!body) return false;
  body->GetWorldThoracicJointPosition(out);
  return true;
}
