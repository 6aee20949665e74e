/*
 * Runs a mesh prop in the scene: its motion, drawing, contacts, bullet hits, fading, saving and
 * removal. Each frame BeginUpdate counts down the removal timer and advances the fader and mesh,
 * then PostUpdate takes the transform from the physics body and hands it on to the bounding
 * volume, light, render node and phantom. The render node may be missing, so code that uses it
 * tests for null first. Dropped items, marked by the dump flag, share this path but add a
 * multiplayer spin, a lowest height and removal once faded out.
 */
#include "object/staticobject.h"

#include <cmath>
#include <new>

#include "ai/damageevent.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "ai_script/triggerobject.h"
#include "display/light.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/profile.h"
#include "object/motiondatascenenode.h"
#include "object/staticobjectfactory.h"
#include "scene/bullet.h"
#include "scene/destructorqueue.h"
#include "scene/iavatarcontext.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "statemachine/eventreceiver.h"
#include "staticmesh/staticmesh.h"
#include "volume/collision.h"
#include "volume/volume.h"

namespace {

// The physics kit's key-framed motion: the body follows where it is put.
constexpr int kMotionKeyFramed = 6;
constexpr EClsnId kPhantomFilter = EClsnId(16);
constexpr float kSecondsPerTick = 0.016666668f;
// A projectile's push on a prop's body: its velocity this many times, and a lift.
constexpr float kBulletPushScale = 10.0f;
constexpr float kBulletPushLift = 100.0f;

// Core is tested first, so with no core settings the game counts as single player.
bool IsMultiplayer() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

// The offset runs along the matrix's own axes, so an attached light swings round with its object
// when that turns.
CMatrix OffsetMatrix(const CMatrix& world, const CVector3& offset) {
  CMatrix m = world;
  m.PreTranslate(offset);
  return m;
}

}  // namespace

CStaticObject::CStaticObject() {
  // The allocator returns the general node type. One that turns out not to be a rigid node goes
  // straight back, and the object carries on without a render node.
  if (CRenderNode* node = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode)) {
    m_pRenderNode = node->AsRigidRenderNode();
    if (!m_pRenderNode) RenderNodeFactory::DeallocateRenderNode(node);
  }
}

CStaticObject::~CStaticObject() {
  m_collision.Destroy();
  m_phantom.Destroy();
  if (m_pRenderNode) RenderNodeFactory::DeallocateRenderNode(m_pRenderNode);
  m_pRenderNode = nullptr;
  m_light.Reset();
}

void CStaticObject::MarkForDestruction(int frames) {
  // An expired timer stays at 0 and may ask again on a later update; an object already queued is
  // left as it is.
  if (CDestructorQueue::IsQueued(this)) return;
  UnRegisterProximityTracker(&m_proximityTracker);
  SceneNode::MarkForDestruction(frames);
  if (m_pScript) m_pScript->m_id = -1;
}

// Exactly one release path runs. A script's owner comes first, even for a dropped item, then the
// dump flag decides between the dump and factory routes.
void CStaticObject::Destroy() {
  if (m_pScript && m_pScript->m_pOwner) {
    m_pScript->m_pOwner->Destroy();
  } else if (m_flags & kFlagDumpObject) {
    DestroyDumpObject(this);
  } else {
    StaticObjectFactory::DeallocateStaticObject(this);
  }
}

void CStaticObject::Init() {
  m_flags |= kFlagDrawEnabled;
  m_flags &= ~kFlagCollisionDamage;
  m_vVelocity = CVector3(0.0f, 0.0f, 0.0f);
  // Applies only to a body that already exists, so one created after Init does not get the
  // key-framed type from here.
  if (m_collision.GetBody()) m_collision.SetMotionType(kMotionKeyFramed);
  m_proximityTracker.Set(this, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&m_proximityTracker);
}

// A null mesh leaves the earlier centre and basis in place, though the render node is still
// initialised with the null.
void CStaticObject::InitMotionProperties(CStaticMesh* mesh, int, int, MotionData* motion) {
  m_pMesh = mesh;
  m_pMotionData = motion;
  if (mesh) {
    mesh->GetCenter(m_vMeshCenter);
    mesh->GetBasis(m_vMeshBasis[0], m_vMeshBasis[1], m_vMeshBasis[2]);
  }
  if (m_pRenderNode) m_pRenderNode->Init(mesh);
}

void CStaticObject::InitAim(bool flag, float value) {
  m_aim = value;
  if (flag)
    m_flags |= kFlagAim;
  else
    m_flags &= ~kFlagAim;
}

// A positive timer falls by elapsed ticks, a negative one climbs by 1 per update whatever the tick
// length. With 1 tick per update, both 2 and -2 reach 0 on the second update, and the third marks
// the object and returns true. The off value has to be tested first because it lives in the same
// field.
bool CStaticObject::RunDestructionTimer(float ticks) {
  if (m_destructionTimer == kTimerOff) return false;
  // Reaching 0 only arms the timer: the object goes at the update that finds it at 0.
  if (m_destructionTimer == 0.0f) {
    MarkForDestruction(1);
    return true;
  }
  if (m_destructionTimer > 0.0f) {
    m_destructionTimer -= ticks;
    if (m_destructionTimer <= 0.0f) m_destructionTimer = 0.0f;
  } else {
    m_destructionTimer += 1.0f;
    if (m_destructionTimer >= 0.0f) m_destructionTimer = 0.0f;
  }
  return false;
}

void CStaticObject::BeginUpdate(float ticks) {
  QPROFILE("StaticObject");
  SceneNode::BeginUpdate(ticks);
  // Once the object is marked, the rest of its update is skipped.
  if (RunDestructionTimer(ticks)) return;
  if (m_pRenderNode) {
    m_pRenderNode->UpdateLightVolumeRn(ticks);
    m_pRenderNode->UpdateFader(ticks * kSecondsPerTick);
  }
  // Only the step is worked out here; PostUpdate applies it.
  if ((m_flags & kFlagDumpObject) && IsMultiplayer()) m_spinStep = ticks * kDumpSpinPerFrame;
  if (m_pMesh) m_pMesh->Update(ticks);
}

// With a mesh centre of (0, 0, 50) and an unrotated body at height 150, the object's origin lands
// at height 100. Without a body the transform stays as it was set.
void CStaticObject::FollowBody() {
  if (!m_collision.GetBody()) return;
  CMatrix body;
  m_collision.GetTransform(body);
  // The body sits on the mesh centre; the object's origin lies that centre back along the body's
  // own axes, so a tumbling body keeps its mesh on it.
  body.PreTranslate(CVector3(-m_vMeshCenter.x, -m_vMeshCenter.y, -m_vMeshCenter.z));
  SetTMLocalToWorld(body);
}

void CStaticObject::UpdateAttachedLight() {
  if (CLight* light = m_light.Get()) light->SetTMLocalToWorld(OffsetMatrix(GetTMLocalToWorld(), m_vLightOffset));
}

void CStaticObject::UpdateDumpObject() {
  CVector3 position = GetTMLocalToWorld().GetRow(3);
  // The floor holds for every dropped item, with or without a phantom: a body falling through the
  // world would otherwise fall for ever.
  if (position.z <= kLowestDumpHeight) {
    position.z = kLowestDumpHeight;
    // This moves the body, not the node; FollowBody brings the node along at the next PostUpdate.
    m_collision.SetPosition(position);
  }
  if (m_phantom.GetPhantom()) m_phantom.SetPosition(position);
  // FadeValue is also 0 without a render node, so an item that has none is marked at its first
  // update.
  if (FadeValue() <= 0.0f) MarkDumpObjectForDestruction(this);
}

void CStaticObject::PostUpdate(float ticks) {
  QPROFILE("StaticObject");
  SceneNode::PostUpdate(ticks);
  // The body's transform must come first, since the volume, light and render node below all read
  // the result.
  FollowBody();
  if (m_pWorldVolume && m_pLocalVolume) m_pWorldVolume->TransformedCopy(*m_pLocalVolume, GetTMLocalToWorld());
  UpdateAttachedLight();
  const bool dump = (m_flags & kFlagDumpObject) != 0;
  // Turning before FollowBody would be lost, because that replaces the whole matrix with the
  // body's.
  if (dump && IsMultiplayer()) Yaw(m_spinStep);
  if (m_pRenderNode) m_pRenderNode->m_TM = GetTMLocalToWorld();
  if (dump) UpdateDumpObject();
}

void CStaticObject::DamageOnContact(SceneNode& other) {
  const IAvatarContext* avatar = other.AsAvatarContext();
  DamageEvent event;
  // The damage equals the avatar's entire current health: one with 80 left receives an event of
  // 80. A node that is not an avatar gets an event of 0.
  event.InitializeAsGenericDamage(this, &other, avatar ? avatar->GetHealth() : 0.0f);
  if (IEventReceiver* receiver = other.GetEventReceiver()) receiver->HandleEventOrMessage(event);
}

void CStaticObject::SendContactEvents(const CCollision& collision) {
  void* data = const_cast<CCollision*>(&collision);
  // One general event goes out per collision, then one more for each steep contact, so three
  // contacts of which two are steep give three events.
  BSObjectTriggerEvent(m_pScript, kEventContact, data, nullptr);
  for (const SClsnContact* contact = collision.m_pContacts; contact; contact = contact->m_pNext)
    if (std::fabs(contact->m_vNormal.z) < kSteepNormalZ)
      BSObjectTriggerEvent(m_pScript, kEventSteepContact, data, nullptr);
}

void CStaticObject::OnCollision(const CCollision& collision) {
  // This object may be on either side of the pair, so the partner is whichever node is not this
  // one.
  SceneNode* other = collision.m_pNodeA != this ? collision.m_pNodeA : collision.m_pNodeB;
  if (!other) return;
  if (m_flags & kFlagCollisionDamage) DamageOnContact(*other);
  if (other->AsStaticObject() || other->AsWorldObject()) SendContactEvents(collision);
}

void CStaticObject::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  SceneNode* firer = bullet.GetFiredBy();
  const bool own = firer == this;
  // A thrown object passes through the prop that threw it; other non-projectiles end here with
  // neither push nor damage.
  if (!bullet.AsProjectile()) {
    if (bullet.AsThrown() && own) bullet.Penetrate(collision);
    return;
  }
  // The push precedes the script and pass-through tests, so bullets that go on through still move
  // the body. A velocity of (30, 0, 0) gives a force of (300, 0, 100).
  if (m_collision.GetBody()) {
    CVector3 velocity;
    bullet.GetVelocity(velocity);
    m_collision.ApplyForce(CVector3(velocity.x * kBulletPushScale, velocity.y * kBulletPushScale,
                                    velocity.z * kBulletPushScale + kBulletPushLift));
  }
  // A prop without a script takes no damage and does not let the bullet through.
  if (!m_pScript) return;
  if (own || (m_bulletPass & kBulletsPass)) {
    bullet.Penetrate(collision);
    return;
  }
  DamageEvent event;
  event.InitializeAsBulletDamage(firer, this, bullet.GetDamage(), bullet, collision);
  if (IEventReceiver* receiver = GetEventReceiver()) receiver->HandleEventOrMessage(event);
}

// Returns 1 when the mesh has the attach point, else 0; without a mesh the output matrix is not
// written.
int CStaticObject::GetAttachPointMatrix(unsigned int crc, CMatrix& out) {
  return m_pMesh && m_pMesh->FindAttachPoint(crc, out) ? 1 : 0;
}

bool CStaticObject::IsVisible(CDrawContext& context) const {
  return m_pRenderNode && m_pRenderNode->IsRenderNodeVisible(context);
}

void CStaticObject::SetCollisionId(EClsnId id) {
  m_collisionId = id;
  m_collision.SetCollisionFilterInfo(id);
  // The phantom keeps its own filter whatever id the body gets, except that switching collision
  // off applies to both.
  m_phantom.SetCollisionFilterInfo(id == kNoCollision ? kNoCollision : kPhantomFilter);
}

void CStaticObject::SetAttachedLight(CLight* light, const CVector3& offset) {
  m_light.Set(light);
  // A null light detaches the current one and keeps the old offset. A new light is placed at once
  // instead of waiting for PostUpdate.
  if (!light) return;
  m_vLightOffset = offset;
  UpdateAttachedLight();
}

void CStaticObject::StartMotionPlayback(int, int, int) {
  if (!m_pMotionData) return;
  auto* node = new (std::nothrow) MotionDataSceneNode;
  if (!node) return;
  // The new node takes the object's transform before the two are joined, so keeping world
  // transforms causes no jump.
  node->SetTMLocalToWorld(GetTMLocalToWorld());
  CScene::Add(*node);
  node->GetMotionPlayer()->SetMotion(m_pMotionData, 0, 0, nullptr);
  Attach(*node, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::KEEP_WORLD);
}

void CStaticObject::SerializeSaveData() {
  CMatrix value = GetTMLocalToWorld();
  // When loading, or without a trigger, the reference is the current transform. A load therefore
  // has to run while the object still stands where the level put it. An object placed at x 100 and
  // saved at 130 stores a change of 30.
  CMatrix reference = GetTMLocalToWorld();
  // Saved positions are kept as changes from where the level placed the object.
  if (g_GameSettings.SerializingOut() && m_pScript && m_pScript->m_pTrigger)
    m_pScript->m_pTrigger->GetMatrix(reference);
  g_GameSettings.SerializeDelta(reference, value);
  SetTMLocalToWorld(value);
}

void CStaticObject::SetTMLocalToWorld(const CMatrix& world) {
  SceneNode::SetTMLocalToWorld(world);
  // The render node holds its own copy of the matrix, so both setters refresh it.
  if (m_pRenderNode) m_pRenderNode->m_TM = GetTMLocalToWorld();
}

void CStaticObject::SetTMLocalToParent(const CMatrix& local) {
  SceneNode::SetTMLocalToParent(local);
  if (m_pRenderNode) m_pRenderNode->m_TM = GetTMLocalToWorld();
}

void CStaticObject::EnterLightVolume(unsigned short volume) {
  if (m_pRenderNode) m_pRenderNode->EnterLightVolumeRn(volume);
}

void CStaticObject::ExitLightVolume(unsigned short volume) {
  if (m_pRenderNode) m_pRenderNode->ExitLightVolumeRn(volume);
}

CLightVolume* CStaticObject::GetLightVolume(const CVector3& position) {
  return m_pRenderNode ? m_pRenderNode->GetLightVolumeRn(position) : nullptr;
}

void CStaticObject::GetShadowDir(CVector3& out) {
  if (m_pRenderNode) m_pRenderNode->m_lightVolumes.GetShadowDir(out);
}

uint32_t CStaticObject::GetShadowColor() const {
  if (!m_pRenderNode) return 0;
  const CColor c = m_pRenderNode->m_lightVolumes.GetShadowColor();
  // Red goes in the top byte and alpha in the lowest: 0x10, 0x20, 0x30, 0xFF packs to 0x102030FF.
  return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | uint32_t(c.a);
}

void CStaticObject::SetLocalBoundingVolume(IVolume* volume) {
  m_pLocalVolume = volume;
  if (m_pRenderNode) m_pRenderNode->SetLocalVisualVolume(volume);
}

void CStaticObject::SetWorldBoundingVolume(IVolume* volume) {
  // PostUpdate rewrites this volume from the local one each frame, but only while both are set.
  m_pWorldVolume = volume;
  if (m_pRenderNode) m_pRenderNode->SetWorldVisualVolume(volume);
}

void CStaticObject::StaticObjectSetDrawEnabled(bool on) {
  if (on)
    m_flags |= kFlagDrawEnabled;
  else
    m_flags &= ~kFlagDrawEnabled;
  if (m_pRenderNode) m_pRenderNode->m_bDrawEnabled = on ? 1 : 0;
}

void CStaticObject::FadeOut(float duration, float delayFraction) {
  if (m_pRenderNode) m_pRenderNode->FadeOut(duration, delayFraction);
}

void CStaticObject::FadeIn(float duration, float delayFraction) {
  if (m_pRenderNode) m_pRenderNode->FadeIn(duration, delayFraction);
}

float CStaticObject::FadeValue() const { return m_pRenderNode ? m_pRenderNode->m_fader.FadeValue() : 0.0f; }

void CStaticObject::SetPenetrationFadeValue(float fade) {
  if (m_pRenderNode) m_pRenderNode->SetPenetrationFade(fade);
}

void CStaticObject::SetAlphaBase(float alpha) {
  // The object and its render node have separate faders, and both need the new base.
  m_fader.SetAlphaBase(alpha);
  if (m_pRenderNode) m_pRenderNode->m_fader.SetAlphaBase(alpha);
}
