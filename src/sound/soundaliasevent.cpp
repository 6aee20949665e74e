/*
 * Turns an alias CRC into playing sound and works out where a listener hears it from. An event
 * collects the alias's entries from SoundMan, stamps them with emitter, callback, pitch and vocal
 * flag, and adds them as one sound under one id. The script variants hang their work on the start
 * and end notices: subtitles, the level object's end event, the speaker's vocal and the dialogue
 * bus. The entry lists are static and refilled by each lookup, so nothing in them should be kept
 * after the call that filled them.
 */
#include "sound/soundaliasevent.h"

#include <cmath>

#include "ai_script/bsobject.h"
#include "corelib/crc32.h"
#include "corelib/math_matrix.h"
#include "object/animobject.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "sound/busslots.h"
#include "sound/gamesound.h"
#include "sound/npcvocalman.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"
#include "userinterface/subtitlehandler.h"

Velmora::SoundEntryPool SoundAliasEvent::s_entries;
znk::list<Velmora::SoundEntry*> ScriptSoundAliasEvent::s_entries;
znk::list<Velmora::SoundEntry*> ScriptDialogSoundAliasEvent::s_entries;

namespace {

constexpr size_t kScriptLineEntries = 16;
// 0.159155 is 1 / (2 pi), so a quarter turn of pi / 2 radians becomes about 16384 steps.
constexpr float kAzimuthPerRadian = 0.159155f * 65536.0f;  // a turn (2 pi) is 65536 steps
constexpr uintptr_t kNoScriptEvent = uintptr_t(-1);
constexpr int kEndBit = Velmora::SOUND_CB_END;
constexpr int kStartBit = Velmora::SOUND_CB_START;
constexpr int kDialogueCategory = 2;
// Categories of a speaker's lines: the ones the vocal bookkeeping keeps.
constexpr int kFirstVocalCategory = 1;
constexpr int kLastVocalCategory = 5;

bool SoundDisabled() { return Velmora::SoundMan::Instance().IsSoundDisabled(); }

// Empties a script line list; its nodes are taken once, not again at every level start.
void ReserveEntries(znk::list<Velmora::SoundEntry*>& list) {
  list.clear();
  // Only the shortfall is asked for: with 10 free nodes 6 more, with 16 or more none.
  if (list.free_nodes() < kScriptLineEntries) list.reserve(kScriptLineEntries - list.free_nodes());
}

// Only sets the flag; for a point inside the volume, or with no active volume, m_occluded keeps
// the value it had.
void MarkOccludedOutside(Velmora::SoundEmitter& emitter, const CVector3& p) {
  if (GetSoundOcclusionVol().active && !IsEmitterInOcclusionBox(p)) emitter.m_occluded = 1;
}

// Fires the line's end event for the level object in callback data 0, if it wants one.
void TriggerScriptEnd(const Velmora::SoundEntry& entry) {
  const uintptr_t object = entry.GetCallbackData(0);
  const uintptr_t event = entry.GetCallbackData(1);
  if (object != 0 && event != kNoScriptEvent)
    BSObjectTriggerEvent(reinterpret_cast<BSObject*>(object), int(intptr_t(event)), nullptr, nullptr);
}

}  // namespace

// For a listener at the origin with unrotated axes, the point (10, 0, 0) gives right 10 and front
// 0, an angle of pi / 2 and so about 16384. Height plays no part in the angle.
unsigned short CalculateAzimuth(const CVector3& position, const SceneNode* listener) {
  if (!listener) return 0;
  const CMatrix& world = listener->GetTMLocalToWorld();
  CMatrix toListener;
  toListener.FastInverse(world);
  const CVector3 d(position.x - world.m[3][0], position.y - world.m[3][1], position.z - world.m[3][2]);
  // Rotation part only: the offset turned into the listener's right and front axes.
  const float right = d.x * toListener.m[0][0] + d.y * toListener.m[1][0] + d.z * toListener.m[2][0];
  const float front = d.x * toListener.m[0][1] + d.y * toListener.m[1][1] + d.z * toListener.m[2][1];
  // The limit is on the squared length, so a point within 0.01 units of the vertical axis counts
  // as having no direction.
  if (right * right + front * front <= 0.0001f) return 0;
  // The step through int matters: a negative float has no defined conversion to an unsigned type,
  // while a negative int wraps modulo 65536. A point to the left gives about -16384, which becomes
  // 49152.
  return static_cast<unsigned short>(int(std::atan2(right, front) * kAzimuthPerRadian));
}

// With sound disabled or no listener the outputs are left untouched, so the caller should set them
// beforehand. The distance has to stay below 65536 to fit its 16-bit result.
void GetAzimuthAndDistance(const CVector3& position, const SceneNode* listener, unsigned short* azimuth,
                           unsigned short* distance) {
  if (SoundDisabled() || !listener) return;
  if (distance) *distance = static_cast<unsigned short>(WorldPosition(*listener).Distance(position));
  if (azimuth) *azimuth = CalculateAzimuth(position, listener);
}

int GetAzimuth(const CVector3& position, const SceneNode* listener) {
  if (SoundDisabled()) return 0;
  return CalculateAzimuth(position, listener);
}

// ---- emitters

float PositionSoundEmitter::GetDistance() {
  const SceneNode* avatar = CScene::FindClosestAvatarNode(m_position);
  // Returns before the occlusion test, so without an avatar the flag is not touched either.
  if (!avatar) return 0.0f;
  const float distance = WorldPosition(*avatar).Distance(m_position);
  MarkOccludedOutside(*this, m_position);
  return distance;
}

int PositionSoundEmitter::GetAzimuth() const {
  return CalculateAzimuth(m_position, CScene::FindClosestAvatarNode(m_position));
}

float SceneNodeSoundEmitter::GetDistance() {
  const SceneNode* node = m_node.Get();
  if (!node || CScene::GetNumAvatars() == 0) return kNoListenerDistance;
  const CVector3 p = WorldPosition(*node);
  // The emitter's own position is tested against the volume, not the avatar's.
  MarkOccludedOutside(*this, p);
  const SceneNode* avatar = CScene::FindClosestAvatarNode(p);
  return avatar ? WorldPosition(*avatar).Distance(p) : kNoListenerDistance;
}

int SceneNodeSoundEmitter::GetAzimuth() const {
  const SceneNode* node = m_node.Get();
  if (!node || CScene::GetNumAvatars() == 0) return 0;
  const CVector3 p = WorldPosition(*node);
  return CalculateAzimuth(p, CScene::FindClosestAvatarNode(p));
}

const SNDFILTERDEF* SceneNodeSoundEmitter::GetFilterDef() const {
  const SceneNode* node = m_node.Get();
  const CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
  return soldier ? soldier->GetLipSyncFilterDef() : nullptr;
}

// ---- the generic alias event

uint32_t SoundAliasEvent::SendEvent() {
  // The pool is shared by the alias events, so entries left from an earlier send would otherwise
  // be sent again with this one.
  s_entries.Clear();
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  if (m_aliasCrc == 0 || man.GetSoundEntries(s_entries, m_aliasCrc) <= 0 || s_entries.Count() == 0) return 0;
  for (int i = 0; i < s_entries.Count(); ++i) {
    Velmora::SoundEntry* e = s_entries.At(i);
    e->SetEmitter(m_pEmitter);
    // Without a callback the event's callback data is not passed on, so an event that fills
    // m_callbackData must also set m_pNotifyCallback.
    if (m_pNotifyCallback) {
      e->SetNotifyCallback(m_pNotifyCallback, m_notifyMask);
      for (int k = 0; k < 3; ++k) e->SetCallbackData(k, m_callbackData[k]);
    }
    // Scales the pitch the entry already has, so a multiplier of 1.0 keeps the variation between
    // entries.
    e->SetPitch(ScaledPitch(e->GetPitch(), m_pitchMultiplier));
    e->SetIsVocal(m_isVocal != 0);
  }
  return man.AddSounds(s_entries);
}

int SoundAliasEvent::EndEvent(uint32_t id) {
  Velmora::SoundMan::Instance().RemoveSound(id);
  return 0;
}

void SoundAliasEventClearStaticEntries() { SoundAliasEvent::s_entries.Clear(); }

// ---- script lines

ScriptSoundAliasEvent::ScriptSoundAliasEvent(uint32_t alias, float pitchMultiplier, Velmora::SoundEmitter* emitter)
    : SoundAliasEvent(alias, pitchMultiplier, emitter) {
  m_pNotifyCallback = NotifyScriptCallback;
  m_notifyMask = kStartBit | kEndBit;
}

uint32_t ScriptSoundAliasEvent::SendEvent() {
  // Overwrites whatever the caller put in slot 2; slots 0 and 1 carry the level object and its
  // event. The dialogue variant calls SoundAliasEvent::SendEvent directly and so leaves slot 2
  // alone.
  m_callbackData[2] = kNoScriptEvent;
  return SoundAliasEvent::SendEvent();
}

int ScriptSoundAliasEvent::EndEvent(uint32_t id) {
  NPCVocalMan::RemoveVocal(id, 1);
  return 0;
}

// The code is a bit mask, so one call may carry both notices; the end is then handled before the
// start.
void ScriptSoundAliasEvent::NotifyScriptCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  if (!entry) return;
  if (code & kEndBit) TriggerScriptEnd(*entry);
  if (code & kStartBit) SubtitleHandler::DisplaySubtitle(entry->GetAliasCRC());
}

void ScriptSoundAliasEvent::DoScriptCallback(uint32_t id) {
  s_entries.clear();
  Velmora::SoundMan::Instance().GetSoundEntries(id, s_entries);
  // The first entry is enough, because SendEvent gave the same callback data to the entries of the
  // sound.
  if (!s_entries.empty()) TriggerScriptEnd(*s_entries.front());
  s_entries.clear();
}

void ScriptSoundAliasEvent::InitStaticData() { ReserveEntries(s_entries); }

ScriptDialogSoundAliasEvent::ScriptDialogSoundAliasEvent(uint32_t alias, float pitchMultiplier,
                                                         Velmora::SoundEmitter* emitter)
    : ScriptSoundAliasEvent(alias, pitchMultiplier, emitter) {
  // The base constructor has already stored its own callback and the start and end mask. The
  // callback is a static function with no virtual dispatch, so it has to be replaced by hand here;
  // the mask stays.
  m_pNotifyCallback = NotifyScriptCallback;
}

// The sound is added first because the vocal needs its id, and the category is read back from the
// entries playing under that id. Without a speaker the line is an ordinary sound and its id is
// returned as it is.
uint32_t ScriptDialogSoundAliasEvent::SendEvent() {
  const uint32_t id = SoundAliasEvent::SendEvent();
  SceneNode* speaker = m_pEmitter ? m_pEmitter->GetObjRef() : nullptr;
  if (id == 0 || !speaker) return id;
  s_entries.clear();
  Velmora::SoundMan::Instance().GetSoundEntries(id, s_entries);
  // No entries gives category 0, which lies outside 1 to 5, so the line is not registered as a
  // vocal but its id is still returned.
  const int category = s_entries.empty() ? 0 : s_entries.front()->GetCategory();
  if (category >= kFirstVocalCategory && category <= kLastVocalCategory) {
    for (Velmora::SoundEntry* e : s_entries) e->SetIsVocal(true);
    s_entries.clear();
    // A speaker that finds no room in the vocal list does not speak.
    if (!NPCVocalMan::AddOrReplaceVocal(NPCVocalData(speaker, id, 0.0f, NPCVocalMan::kScriptDialogue, 0))) return 0;
  }
  s_entries.clear();
  return id;
}

void ScriptDialogSoundAliasEvent::NotifyScriptCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  if (!entry) return;
  const bool dialogue = entry->GetCategory() == kDialogueCategory;
  if ((code & kStartBit) && dialogue && DefaultBusIsActive()) ActivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
  if (code & kEndBit) {
    NPCVocalMan::RemoveVocal(uint32_t(entry->GetSoundID()), 0);
    // Does not ask whether the default bus is active, so ducking begun at the start is ended even
    // if that bus has gone inactive since.
    if (dialogue) DeactivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
  }
  // Runs last, so the vocal is removed and the bus released before the level object hears that the
  // line ended.
  ScriptSoundAliasEvent::NotifyScriptCallback(entry, code);
}

void ScriptDialogSoundAliasEvent::InitStaticData() { ReserveEntries(s_entries); }

// ---- calls from code and animations

int PlayScriptedSoundFromCode(const char* name) {
  if (SoundDisabled()) return kSoundDisabledResult;
  SoundAliasEvent event(Qel::CRC32::CalcString(name ? name : ""), 1.0f, nullptr);
  return int(event.SendEvent());
}

uint32_t PlayAnimTriggeredSound(unsigned aliasCrc, CAnimObject* object) {
  if (SoundDisabled() || !object || !object->GetScriptObject()) return 0;
  SceneNodeSoundEmitter emitter(object);
  if (object->AsSoldierObject()) {
    ScriptDialogSoundAliasEvent line(aliasCrc, 1.0f, &emitter);
    return line.SendEvent();
  }
  SoundAliasEvent event(aliasCrc, 1.0f, &emitter);
  event.m_pNotifyCallback = NotifyScriptCallback;
  // Only the start notice is asked for, and no level object is put in the callback data, so this
  // sound fires no script event when it ends.
  event.m_notifyMask = kStartBit;
  return event.SendEvent();
}
