/*
 * Runs a character's per-update work on top of the animated object: fading, the team icon, the aim
 * frame and the props in its attachment slots. BeginUpdate advances the fade, UpdateAI moves the
 * aim frame, and PostUpdate reacts to the fade, updates the icon and places the props. Attaching
 * checks the object and joint here, then leaves the slot's contents to the attachment slot
 * functions. The two team sprites are shared by all characters and made on first request.
 */
#include "object/characterobject.h"

#include <new>

#include "ai_script/dumpobject.h"
#include "anim/control/gamelua.h"
#include "corelib/crc32.h"
#include "display/light.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/sprite.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "physics/characterproxy.h"
#include "scene/skinnedrendernode.h"
#include "volume/volume.h"

namespace {

CSprite* s_pAlliedSprite = nullptr;
CSprite* s_pAxisSprite = nullptr;

// The sprite is taken by reference so that a new one stays in the shared variable. Once it exists
// the shape file is ignored; with no shape file or a failed allocation it stays null, and the next
// call tries again.
CSprite* SpriteOf(CSprite*& sprite, void* shapeFile) {
  if (!sprite && shapeFile) sprite = new (std::nothrow) CSprite(static_cast<ShapeFile*>(shapeFile));
  return sprite;
}

CVector3 Scaled(const CVector3& v, float s) { return CVector3(v.x * s, v.y * s, v.z * s); }

CVector3 Add(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }

void SetRow(CMatrix& m, int row, const CVector3& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
}

}  // namespace

void CCharacterObject::Startup() {
  s_pAlliedSprite = nullptr;
  s_pAxisSprite = nullptr;
}

void CCharacterObject::Shutdown() {
  delete s_pAlliedSprite;
  delete s_pAxisSprite;
  // Nulls the deleted pointers, so the next request builds new sprites.
  Startup();
}

CSprite* CCharacterObject::GetAlliedTeamSprite() {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  return SpriteOf(s_pAlliedSprite, level ? level->m_alliedIcon : nullptr);
}

CSprite* CCharacterObject::GetAxisTeamSprite() {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  return SpriteOf(s_pAxisSprite, level ? level->m_axisIcon : nullptr);
}

CSprite* CCharacterObject::GetTeamSprite(ETeam team) {
  return team == TEAM_AXIS ? GetAxisTeamSprite() : GetAlliedTeamSprite();
}

CCharacterObject::CCharacterObject() = default;

CCharacterObject::~CCharacterObject() {
  DeInitCollision();
  const int helmet = GetAttachPoint("JO_helmet");
  if (helmet >= 0 && m_slots[helmet].m_pObject) m_slots[helmet].m_pObject->MarkForDestruction(1);
}

void CCharacterObject::DeInitCollision() {
  delete m_pProxy;
  m_pProxy = nullptr;
}

bool CCharacterObject::Init() {
  // When the base fails, nothing below runs: slots, icon, aim frame and joint indices stay as they
  // were.
  if (!CAnimObject::Init()) return false;
  for (AttachmentSlot& slot : m_slots) slot = AttachmentSlot{};
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) m_icon.Init(node, s_pAlliedSprite, -1);
  const CMatrix& world = GetTMLocalToWorld();
  m_aimFrame = world;
  PlaceAimFrame();
  m_rightHandJoint = GetSkeleton()->FindJoint(kRightHandObjectJointCrc);
  m_chestJoint = GetSkeleton()->FindJoint(kChestJointCrc);
  InitializeAiming();
  InitializeHeadTracking();
  return true;
}

// The aim frame keeps its axes; its position is the object's moved along them by the offsets.
void CCharacterObject::PlaceAimFrame() {
  CVector3 position;
  // Starts from the object's current position on each call, so the offsets never add up over
  // updates. With unit axes, position (10, 0, 0) and offsets 1, 0, 2, the frame ends at (11, 0,
  // 2).
  GetPosition(position);
  position = Add(position, Scaled(m_aimFrame.GetRow(0), m_aimOffsets[0]));
  position = Add(position, Scaled(m_aimFrame.GetRow(1), m_aimOffsets[1]));
  position = Add(position, Scaled(m_aimFrame.GetRow(2), m_aimOffsets[2]));
  SetRow(m_aimFrame, 3, position);
}

void CCharacterObject::UpdateLocalBoundingVolume(const CVector3& min, const CVector3& max) {
  if (CVolBox* box = GetLocalBox()) box->SetCorners(min, max);
}

void CCharacterObject::BeginUpdate(float ticks) {
  CAnimObject::BeginUpdate(ticks);
  // Without a proxy the last surface type is kept.
  if (m_pProxy) m_groundSurfaceType = int16_t(m_pProxy->GetSurfaceSoundIndex());
  m_fader.Update(ticks * kSecondsPerTick);
}

void CCharacterObject::UpdateAI(float /*ticks*/) { PlaceAimFrame(); }

void CCharacterObject::PostUpdate(float ticks) {
  CAnimObject::PostUpdate(ticks);
  // A fade spans many updates; m_dropped makes sure the item is dropped and the weapons are
  // removed only at the first of them.
  if (m_fader.AreFading() && !m_dropped) {
    DropDumpObject();
    RemoveAndDestroyWeapons();
    m_dropped = 1;
  }
  // The cheat wins over m_iconShown. A hidden icon keeps its old matrix, which is refreshed as
  // soon as it shows again.
  if (g_cheats.m_switch[CShippingCheats::NumberedWord(kCheatHideIcons)] != 0 || m_iconShown == 0) {
    m_icon.m_bDrawEnabled = 0;
  } else {
    m_icon.m_bDrawEnabled = 1;
    m_icon.m_TM = GetTMLocalToWorld();
  }
  // Placing the props on every update makes them follow their joint matrices and picks up any
  // change to a slot's hidden bit.
  for (const AttachmentSlot& slot : m_slots) slot.Place();
}

void CCharacterObject::SetCollisionId(EClsnId id) {
  CAnimObject::SetCollisionId(id);
  // The proxy holds a collision id of its own, which has to change together with the object's.
  if (m_pProxy) m_pProxy->SetCollisionId(id);
}

void CCharacterObject::SetAttachedLight(CLight* light, const CVector3& offset) {
  if (!light) return;
  CMatrix m = GetTMLocalToWorld();
  m.PreTranslate(offset);
  light->SetTMLocalToWorld(m);
}

void CCharacterObject::EnterLightVolume(unsigned short volume) {
  CAnimObject::EnterLightVolume(volume);
  for (const AttachmentSlot& slot : m_slots) {
    if (slot.m_pObject && !slot.IsHidden()) slot.m_pObject->EnterLightVolume(volume);
  }
}

void CCharacterObject::ExitLightVolume(unsigned short volume) {
  CAnimObject::ExitLightVolume(volume);
  for (const AttachmentSlot& slot : m_slots) {
    if (slot.m_pObject && !slot.IsHidden()) slot.m_pObject->ExitLightVolume(volume);
  }
}

int CCharacterObject::GetAttachPoint(const char* joint) const { return FindAttachmentSlot(m_slots, joint); }

int CCharacterObject::GetFreeAttachedObjectsSlot() const {
  for (int i = 0; i < kNumAttachmentSlots; ++i) {
    // A slot counts as free by its object pointer, while GetAttachPoint matches the joint CRC;
    // TakeOffJoint clears both to keep the two in agreement.
    if (!m_slots[i].m_pObject) return i;
  }
  return -1;
}

bool CCharacterObject::AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) {
  // The null tests come first because GetMesh and the joint lookup use these pointers. A joint
  // carries one prop at a time, so a second is refused until DetachObject frees the joint.
  if (!object || !joint || !object->GetMesh() || GetAttachPoint(joint) >= 0) return false;
  const int index = GetFreeAttachedObjectsSlot();
  if (index < 0) return false;
  return HangOnJoint(m_slots[index], *this, *GetSkeleton(), *object, joint, attachPointCrc);
}

bool CCharacterObject::AttachObject(int definitionCrc, const char* joint, int attachPointCrc) {
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(definitionCrc, 8, -1, nullptr, nullptr, -1);
  // A failed allocation needs no test of its own: the other overload refuses a null object, and
  // the check below skips handing it back.
  if (AttachObject(object, joint, attachPointCrc)) return true;
  // Refused (joint taken, no such joint or no mesh): the pool gets the object back.
  if (object) StaticObjectFactory::DeallocateStaticObject(object);
  return false;
}

CStaticObject* CCharacterObject::DetachObject(const char* joint) {
  const int index = GetAttachPoint(joint);
  // The object is only detached, not destroyed; what happens to it next is up to the caller.
  return index < 0 ? nullptr : TakeOffJoint(m_slots[index]);
}

void CCharacterObject::DropDumpObject() {
  if (m_dropItem == 0) return;
  CreateDumpObject(GetTMLocalToWorld(), int(m_dropItem), false, true, nullptr, 0, POWERUP_NONE, false, nullptr, true,
                   -1);
}

int32_t CCharacterObject::EvaluateScript(const char* text, unsigned length, const char* name) {
  // A length too large for int is passed as -1 instead of being converted to some other value; a
  // length of 12 goes through as 12.
  return LUAEvaluateState(this, text, length > unsigned(INT32_MAX) ? -1 : int(length), name);
}

float CCharacterObject::EvaluateExpr(LuaScript& expression, const char* name) {
  return LUAEvaluateExpr(this, expression, name);
}
