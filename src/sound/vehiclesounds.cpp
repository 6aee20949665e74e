/*
 * Starts, changes and ends the sounds of vehicles: loops, one-shots and pass-bys. SendEvent starts
 * the sound from the caller's event, then copies that event into one of the manager's fixed
 * records under a new handle. UpdateEvent and EndEvent find the record by that handle, and the
 * caller's event then serves only to carry changes. While a sound plays, NotifyCallback finds the
 * record by sound id, and OnTick switches it between idle and move loops and sets the pitch. The
 * list s_entries is scratch shared by all events and is emptied again after use.
 */
#include "sound/vehiclesounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "object/staticobject.h"
#include "object/vehicle.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"

znk::list<Velmora::SoundEntry*> VehicleMvmtSoundEvent::s_entries;
VehicleMvmtSoundMan s_vehSoundMan;

namespace {

constexpr size_t kRecordEntries = 16;
// Ticks a vehicle stands still in its move loop before it falls back to idling.
constexpr float kIdleTicks = 15.0f;
// Loops ask for ticks because OnTick does their state and pitch work; a one-shot needs only its
// end, which lets the next one play.
constexpr unsigned kLoopMask = Velmora::SOUND_CB_END | Velmora::SOUND_CB_TICK;
constexpr unsigned kOneShotMask = Velmora::SOUND_CB_END;

// Types 0 and 4 share the name Tank and so the same aliases, yet their reference speeds in
// s_pitchAdjustTable differ (30 and 3).
const char* const s_pszVehicle[VehicleMvmtSoundEvent::kNumVehicleTypes] = {
    "Tank", "Jeep", "Truck", "Motorcycle", "Tank", "StaffCar", "Plane", "Boat", "Tankette", "Helicopter"};

// Indexed by m_state, so the order must follow the state values.
const char* const s_pszVehicleStates[VehicleMvmtSoundEvent::kNumStates] = {
    "Start", "Stop", "Move_LP", "Move_Accel_LP", "Move_Deccel_LP", "Idle_LP", "Skid", "Squeak", "Destroy"};

// Pass-by names by relative speed (after the speed factor): below 20, 48, 81, and the rest.
struct PassBy {
  float below;
  const char* name;
};
constexpr PassBy s_pszVehicleDoppler[] = {
    {20.0f, "Slow_By"}, {48.0f, "Med_By"}, {81.0f, "Fast_By"}, {0.0f, "Swift_By"}};
constexpr float kNoPassBySpeed = 10.0f;

// Per vehicle type: how far the Doppler pitch swings (percent) and the speed at which it is the
// loop's own pitch.
struct PitchAdjust {
  int rangePercent;
  int referenceSpeed;
};
constexpr PitchAdjust s_pitchAdjustTable[] = {{40, 30}, {40, 30}, {40, 8},  {40, 40}, {40, 3},
                                              {40, 30}, {40, 40}, {40, 15}, {40, 20}, {40, 20}};
constexpr int s_iNumPitchAdjust = int(std::size(s_pitchAdjustTable));

int FillPool(Velmora::SoundEntryPool& pool, const char* name) {
  // Emptying the pool first makes the count speak for this name alone; GetSoundEntries takes 0 as
  // the sign to try another name.
  pool.Clear();
  Man().GetSoundEntries(pool, Qel::CRC32::CalcString(name));
  return pool.Count();
}

const CVehicle* VehicleOf(const SceneNode* node) { return node ? node->AsVehicle() : nullptr; }

}  // namespace

// ---- the event

VehicleMvmtSoundEvent::VehicleMvmtSoundEvent() { m_pEmitter = &m_nodeEmitter; }

VehicleMvmtSoundEvent::VehicleMvmtSoundEvent(const VehicleMvmtSoundEvent& other) : Qrv3SoundEvent(other) {
  CopyFrom(other);
}

VehicleMvmtSoundEvent& VehicleMvmtSoundEvent::operator=(const VehicleMvmtSoundEvent& other) {
  if (this != &other) {
    Qrv3SoundEvent::operator=(other);
    CopyFrom(other);
  }
  return *this;
}

void VehicleMvmtSoundEvent::CopyFrom(const VehicleMvmtSoundEvent& other) {
  m_state = other.m_state;
  m_vehicleType = other.m_vehicleType;
  m_loopGate = other.m_loopGate;
  m_oneShot = other.m_oneShot;
  m_noPassBy = other.m_noPassBy;
  m_changeMask = other.m_changeMask;
  m_averagePitch = other.m_averagePitch;
  m_lastSpeed = other.m_lastSpeed;
  m_lastRpm = other.m_lastRpm;
  m_idleThreshold = other.m_idleThreshold;
  m_handle = other.m_handle;
  m_soundId = other.m_soundId;
  m_idleTimer = other.m_idleTimer;
  m_oneShotPlaying = other.m_oneShotPlaying;
  std::memcpy(m_aliasHeader, other.m_aliasHeader, sizeof m_aliasHeader);
  m_nodeEmitter.SetSceneNode(other.GetVehicle());
  // The copy must use its own emitter. With the source's pointer, a record would depend on the
  // caller's event, which may be gone sooner.
  m_pEmitter = &m_nodeEmitter;
}

void VehicleMvmtSoundEvent::SetEmitter(Velmora::SoundEmitter* emitter) {
  // Only the scene node is taken over, so the caller's emitter need not live on. Null detaches the
  // vehicle, which is how Free lets go of it.
  m_nodeEmitter.SetSceneNode(emitter ? emitter->GetObjRef() : nullptr);
  m_pEmitter = &m_nodeEmitter;
}

void VehicleMvmtSoundEvent::SetVehicleTypeId(int type) {
  m_vehicleType = type;
  m_changeMask |= CHANGE_VEHICLE_TYPE;
  // Type 1 gives Veh_Jeep. A helicopter, or a type out of range, leaves the header as it was.
  if (type >= 0 && type < kNumVehicleTypes && type != VEHICLE_HELICOPTER)
    std::snprintf(m_aliasHeader, sizeof m_aliasHeader, "Veh_%s", s_pszVehicle[type]);
}

void VehicleMvmtSoundEvent::SetSoundAliasHeader(const char* header) {
  // The precision cuts a long header to kAliasHeaderChars, and null becomes an empty header.
  std::snprintf(m_aliasHeader, sizeof m_aliasHeader, "%.*s", kAliasHeaderChars, header ? header : "");
}

void VehicleMvmtSoundEvent::SetState(int state) {
  m_state = state;
  // Setters only note what changed; a sound already playing is not affected until UpdateEvent
  // passes the change to its record.
  m_changeMask |= CHANGE_STATE;
}

void VehicleMvmtSoundEvent::SetLoopGate(int gate) {
  m_loopGate = gate;
  m_changeMask |= CHANGE_LOOP_GATE;
}

bool VehicleMvmtSoundEvent::CheckValidInputs() const {
  // Type and state index the name tables, so SendEvent turns away values outside them before a
  // lookup, and likewise an event with no vehicle.
  return m_vehicleType >= 0 && m_vehicleType < kNumVehicleTypes && m_vehicleType < s_iNumPitchAdjust && m_state >= 0 &&
         m_state < kNumStates && Qrv3SoundEvent::SoundZone() <= kMaxZone && GetVehicle();
}

uint32_t VehicleMvmtSoundEvent::SendEvent() {
  if (!CheckValidInputs()) return 0;
  // Checked before a sound starts: without a record its callbacks would be ignored and no handle
  // could end it.
  if (s_vehSoundMan.Count() >= VehicleMvmtSoundMan::kMaxVehicleSounds) {
    SysPrintMsg("VehicleMvmtSoundEvent: all %d vehicle sounds play, this one is refused\n",
                VehicleMvmtSoundMan::kMaxVehicleSounds);
    return 0;
  }
  m_lastSpeed = GetObjSpeed();
  m_lastRpm = GetObjRPM();
  m_idleThreshold = GetObjIdleThreshold();
  if (!IsHelicopter()) {
    if (m_lastSpeed > 0.0f) m_state = STATE_MOVE_LOOP;
  } else {
    m_oneShot = (m_state == STATE_START || m_state == STATE_STOP) ? 1 : 0;
  }
  if (m_oneShot) {
    // Gate 0 lets one-shots and loops start, 1 only loops, 2 neither; a helicopter starts
    // regardless.
    if (m_loopGate == 0 || IsHelicopter()) PlayOneshotSound();
  } else if (m_loopGate <= 1 || IsHelicopter()) {
    UpdateVehicleSound(UPDATE_START);
  }
  // The handle and the cleared mask must be set before the copy is made, as later calls see only
  // the record. It is stored even if nothing was started, so that an update can start the sound
  // later.
  m_handle = s_vehSoundMan.TakeHandle();
  m_changeMask = 0;
  s_vehSoundMan.AddVehicleMvmtSound(*this);
  return m_handle;
}

uint32_t VehicleMvmtSoundEvent::UpdateEvent(uint32_t handle) {
  VehicleMvmtSoundEvent* record = s_vehSoundMan.FindVehicleMvmtSound(handle);
  if (!record) return 1;
  if (m_changeMask == 0) return 0;
  // A lost vehicle ends the event here, and the result 1 tells the caller that the handle is no
  // longer good.
  if (!record->GetVehicle()) {
    record->UpdateVehicleSound(UPDATE_STOP);
    s_vehSoundMan.Free(record);
    return 1;
  }
  int flags = 0;
  if (m_changeMask & CHANGE_STATE) {
    record->m_state = m_state;
    flags |= UPDATE_STOP | UPDATE_START;
  }
  if (m_changeMask & CHANGE_VEHICLE_TYPE) {
    record->SetVehicleTypeId(m_vehicleType);
    flags |= UPDATE_STOP | UPDATE_START;
  }
  if (m_changeMask & CHANGE_LOOP_GATE) {
    const int was = record->m_loopGate;
    record->m_loopGate = m_loopGate;
    // Only crossing between 2 and the lower values matters to a loop: 2 to 1 starts it, 0 to 2
    // stops it, and 0 to 1 leaves it playing.
    if (!m_noPassBy && !record->m_oneShot) {
      if (was == 2 && m_loopGate <= 1) flags |= UPDATE_START;
      if (was <= 1 && m_loopGate == 2) flags |= UPDATE_STOP;
    }
  }
  m_changeMask = 0;
  // SetVehicleTypeId above also marks the record, so its mask is cleared as well.
  record->m_changeMask = 0;
  if (record->m_oneShot) {
    if (m_loopGate == 0) record->PlayOneshotSound();
    return 0;
  }
  record->UpdateVehicleSound(flags);
  // Free leaves the scheduled sound alone; it is the handle that is dead from here on.
  if (record->m_state == STATE_DESTROY) s_vehSoundMan.Free(record);
  return 0;
}

int VehicleMvmtSoundEvent::EndEvent(uint32_t handle) {
  VehicleMvmtSoundEvent* record = s_vehSoundMan.FindVehicleMvmtSound(handle);
  if (!record) return 1;
  Man().RemoveSound(record->m_soundId);
  s_vehSoundMan.Free(record);
  return 0;
}

int VehicleMvmtSoundEvent::GetSoundEntries(Velmora::SoundEntryPool& pool) {
  std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s", m_aliasHeader, s_pszVehicleStates[m_state]);
  const int zone = Qrv3SoundEvent::SoundZone();
  if (zone > 0) {
    const int length = std::snprintf(s_szAliasStrTry, sizeof s_szAliasStrTry, "%s_Zone%d", s_szAliasStr, zone);
    // snprintf returns the length the full name needs, so a name that was cut short is not looked
    // up. In zone 2 Veh_Jeep_Move_LP_Zone2 is tried first, and Veh_Jeep_Move_LP follows if that
    // has no sounds.
    if (length < int(sizeof s_szAliasStrTry) && FillPool(pool, s_szAliasStrTry) > 0) return pool.Count();
  }
  return FillPool(pool, s_szAliasStr);
}

void VehicleMvmtSoundEvent::Schedule(Velmora::SoundEntryPool& pool, unsigned mask) {
  for (int i = 0; i < pool.Count(); ++i) {
    Velmora::SoundEntry* e = pool.At(i);
    e->SetNotifyCallback(NotifyCallback, mask);
    e->SetEmitter(&m_nodeEmitter);
  }
  // Callback and emitter are set before the entries are handed over. An empty pool leaves id 0,
  // which no callback lookup matches.
  m_soundId = pool.Count() > 0 ? Man().AddSounds(pool) : 0;
}

void VehicleMvmtSoundEvent::AddSoundsToScheduler(Velmora::SoundEntryPool& pool) {
  if (GetSoundEntries(pool) == 0) {
    m_soundId = 0;
    return;
  }
  int sum = 0;
  for (int i = 0; i < pool.Count(); ++i) sum += pool.At(i)->GetPitch();
  // The early return above keeps the divisor from being zero. Pitches 100 and 105 average to 102,
  // and ComputeDopplerPitch swings around this value.
  m_averagePitch = sum / pool.Count();
  Schedule(pool, kLoopMask);
}

void VehicleMvmtSoundEvent::UpdateVehicleSound(int flags) {
  // Stop has to run before start, because it needs the old sound id that AddSoundsToScheduler
  // overwrites.
  if (flags & UPDATE_STOP) {
    s_entries.clear();
    Man().GetSoundEntries(m_soundId, s_entries);
    // This can run inside NotifyCallback for one of these very entries, so they are only marked.
    // With the id zeroed below, their later callbacks no longer reach this record.
    for (Velmora::SoundEntry* e : s_entries) e->SetMarkedForRemoval(true);
    s_entries.clear();
    m_soundId = 0;
  }
  if (flags & UPDATE_START) AddSoundsToScheduler(s_soundEntries);
}

void VehicleMvmtSoundEvent::PlayOneshotSound() {
  // Stays set until NotifyCallback sees the end of the sound, so repeated updates do not stack
  // one-shots.
  if (m_oneShotPlaying) return;
  if (!m_noPassBy && !IsHelicopter()) {
    SceneNode* vehicle = GetVehicle();
    const float v = kSpeedFactor * GetStaticObjSpeedRelativeToPlayer(vehicle ? vehicle->AsStaticObject() : nullptr);
    // Too slow for a pass-by: the event turns into a move loop, and with m_oneShot cleared
    // UpdateEvent treats it as a loop from then on.
    if (v < kNoPassBySpeed) {
      m_oneShot = 0;
      m_state = STATE_MOVE_LOOP;
      UpdateVehicleSound(UPDATE_STOP | UPDATE_START);
      return;
    }
    // The walk stops at the last row without comparing its 0, so that row takes what the others
    // leave. A speed of 47 gives Med_By, 48 gives Fast_By and 81 gives Swift_By.
    const PassBy* passBy = std::begin(s_pszVehicleDoppler);
    while (passBy + 1 != std::end(s_pszVehicleDoppler) && v >= passBy->below) ++passBy;
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s", m_aliasHeader, passBy->name);
    FillPool(s_soundEntries, s_szAliasStr);
  } else {
    GetSoundEntries(s_soundEntries);
  }
  Schedule(s_soundEntries, kOneShotMask);
  // If nothing was scheduled the flag stays clear and a later update may try again.
  if (m_soundId != 0) m_oneShotPlaying = 1;
}

int VehicleMvmtSoundEvent::ComputeDopplerPitch(float speed) const {
  const PitchAdjust& adjust = s_pitchAdjustTable[std::clamp(m_vehicleType, 0, s_iNumPitchAdjust - 1)];
  const float a = float(adjust.rangePercent), s = float(adjust.referenceSpeed);
  const float average = float(m_averagePitch);
  const float hi = average * (100.0f + a) / 100.0f, lo = average * (100.0f - a) / 100.0f;
  const float slow = s * (100.0f - a) / 100.0f, fast = s * (100.0f + a) / 100.0f;
  // A straight line from lo at slow to hi at fast. With average 100, range 40 and reference 30,
  // the pitch runs from 60 at speed 18 through 100 at 30 to 140 at 42, and is held at those ends
  // beyond. Neither table value may be 0, or the divisor would be 0.
  const float pitch = lo + (hi - lo) * (speed - slow) / (fast - slow);
  return int(std::clamp(pitch, lo, hi));
}

int VehicleMvmtSoundEvent::ComputeEnginePitch(float rpm, float idle, int pitchMin, int pitchMax, float multiplier) {
  const int pitch = pitchMin + int((rpm - idle) * multiplier);
  // With a minimum of 80, a maximum of 110, 2000 turns above idle and a multiplier of 0.02, the
  // sum 120 is held to 110. The inner max keeps the bounds in order if pitchMax is the smaller, as
  // std::clamp requires.
  return std::clamp(pitch, pitchMin, std::max(pitchMin, pitchMax));
}

float VehicleMvmtSoundEvent::GetObjSpeed() const {
  SceneNode* vehicle = GetVehicle();
  CStaticObject* object = vehicle ? vehicle->AsStaticObject() : nullptr;
  // Above zero, so a node that is no static object counts as moving, unless it is a helicopter,
  // which is judged by its engine.
  if (!object) return 1.0f;
  return kSpeedFactor * GetStaticObjSpeed(object);
}

float VehicleMvmtSoundEvent::GetObjRPM() const {
  const CVehicle* vehicle = IsHelicopter() ? VehicleOf(GetVehicle()) : nullptr;
  // Rpm and idle threshold are both 0 when there is no CVehicle to ask, so such a helicopter
  // counts as standing in OnTick.
  return vehicle ? vehicle->GetRpm() : 0.0f;
}

float VehicleMvmtSoundEvent::GetObjIdleThreshold() const {
  const CVehicle* vehicle = IsHelicopter() ? VehicleOf(GetVehicle()) : nullptr;
  return vehicle ? vehicle->GetIdleRpm() : 0.0f;
}

float VehicleMvmtSoundEvent::GetObjPitchMultiplier() const {
  const CVehicle* vehicle = IsHelicopter() ? VehicleOf(GetVehicle()) : nullptr;
  return vehicle ? vehicle->GetEnginePitchMultiplier() : 0.0f;
}

void VehicleMvmtSoundEvent::NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  // Nothing is handled while paused, so the idle timer stands still too.
  if (Qrv3SoundEvent::s_paused || !entry) return;
  VehicleMvmtSoundEvent* record = s_vehSoundMan.FindVehicleMvmtSoundBySoundHandle(uint32_t(entry->GetSoundID()));
  if (!record) return;
  if (!record->GetVehicle()) {
    record->UpdateVehicleSound(UPDATE_STOP);
    s_vehSoundMan.Free(record);
    return;
  }
  if (code == Velmora::SOUND_CB_TICK) record->OnTick(*entry);
  if (code == Velmora::SOUND_CB_END && record->m_oneShot) record->m_oneShotPlaying = 0;
}

void VehicleMvmtSoundEvent::OnTick(const Velmora::SoundEntry& entry) {
  const float speed = GetObjSpeed(), rpm = GetObjRPM(), idle = GetObjIdleThreshold();
  const float multiplier = GetObjPitchMultiplier();
  const bool moving = IsHelicopter() ? rpm > idle : speed > 0.0f;
  if (moving && (m_state == STATE_START || m_state == STATE_IDLE_LOOP)) {
    m_state = STATE_MOVE_LOOP;
    UpdateVehicleSound(UPDATE_STOP | UPDATE_START);
  } else if (!moving && m_state == STATE_MOVE_LOOP) {
    // Tested before this tick is added: with callbacks of 5 ticks the timer reaches 20 on the
    // fourth, and the fifth switches to idling.
    if (m_idleTimer > kIdleTicks) {
      m_idleTimer = 0.0f;
      m_state = STATE_IDLE_LOOP;
      UpdateVehicleSound(UPDATE_STOP | UPDATE_START);
    } else {
      m_idleTimer += entry.GetCallbackTickCount();
    }
  }
  if (speed > 0.0f || (IsHelicopter() && rpm > 0.0f)) {
    const bool doppler = !m_noPassBy && !IsHelicopter();
    // The range test relies on the three move states having consecutive values.
    const bool engine = m_state >= STATE_MOVE_LOOP && m_state <= STATE_MOVE_DECCEL_LOOP;
    s_entries.clear();
    // Looked up only now because a restart above may have changed m_soundId, and the new entries
    // are the ones to tune.
    Man().GetSoundEntries(m_soundId, s_entries);
    for (Velmora::SoundEntry* e : s_entries) {
      if (doppler)
        e->SetPitch(ComputeDopplerPitch(speed));
      else if (engine)
        e->SetPitch(ComputeEnginePitch(rpm, idle, e->GetPitchMin(), e->GetPitchMax(), multiplier));
    }
    s_entries.clear();
  }
  m_lastSpeed = speed;
  m_lastRpm = rpm;
}

void VehicleMvmtSoundEvent::InitStaticData() {
  s_entries.clear();
  // Nodes are taken once, not again at every level start.
  if (s_entries.free_nodes() < kRecordEntries) s_entries.reserve(kRecordEntries - s_entries.free_nodes());
}

// ---- the list

VehicleMvmtSoundEvent* VehicleMvmtSoundMan::AddVehicleMvmtSound(const VehicleMvmtSoundEvent& event) {
  for (int i = 0; i < kMaxVehicleSounds; ++i) {
    if (m_used[i]) continue;
    m_used[i] = true;
    // The whole event is copied, so the caller may reuse or drop its own.
    m_records[i] = event;
    return &m_records[i];
  }
  SysPrintMsg("VehicleMvmtSoundMan: no free record for handle %u\n", event.m_handle);
  return nullptr;
}

VehicleMvmtSoundEvent* VehicleMvmtSoundMan::FindVehicleMvmtSound(uint32_t handle) {
  for (int i = 0; i < kMaxVehicleSounds; ++i)
    if (m_used[i] && m_records[i].m_handle == handle) return &m_records[i];
  return nullptr;
}

VehicleMvmtSoundEvent* VehicleMvmtSoundMan::FindVehicleMvmtSoundBySoundHandle(uint32_t soundId) {
  // Records without a sound hold id 0, so a search for 0 would hit one of them by chance.
  if (soundId == 0) return nullptr;
  for (int i = 0; i < kMaxVehicleSounds; ++i)
    if (m_used[i] && m_records[i].m_soundId == soundId) return &m_records[i];
  return nullptr;
}

void VehicleMvmtSoundMan::Free(VehicleMvmtSoundEvent* record) {
  for (int i = 0; i < kMaxVehicleSounds; ++i) {
    if (&m_records[i] != record) continue;
    m_used[i] = false;
    // Detaching the node and zeroing both ids leaves nothing for a late callback to match. A
    // pointer that is not one of the records changes nothing.
    m_records[i].SetEmitter(nullptr);
    m_records[i].m_handle = 0;
    m_records[i].m_soundId = 0;
  }
}

void VehicleMvmtSoundMan::Clear() {
  for (int i = 0; i < kMaxVehicleSounds; ++i)
    if (m_used[i]) Free(&m_records[i]);
  // Numbering restarts at 1, so a handle kept from before the clear must not be used again. Sounds
  // still scheduled are not stopped here.
  m_nextHandle = 1;
}

int VehicleMvmtSoundMan::Count() const { return int(std::count(std::begin(m_used), std::end(m_used), true)); }

// ---- speeds

float GetStaticObjSpeed(CStaticObject* object) {
  // Whether it follows a path or not, its own speed is not measured.
  if (object) (void)object->IsFollowingPath();
  return 0.0f;
}

float GetStaticObjSpeedRelativeToPlayer(CStaticObject* object) {
  if (!object) {
    SysPrintMsg("Non static object calling GetSpeedRelativeToPlayer()! \n");
    return 0.0f;
  }
  const SceneNode* avatar = CScene::FindClosestAvatarNode(WorldPosition(*object));
  const CVector3 mine = object->GetWorldLinearVelocity();
  // Without an avatar the object's own velocity counts alone. Velocities (30, 0, 40) and zero give
  // 50, while an avatar keeping pace gives 0 and so no pass-by.
  const CVector3 theirs = avatar ? avatar->GetWorldLinearVelocity() : CVector3(0.0f, 0.0f, 0.0f);
  return CVector3(mine.x - theirs.x, mine.y - theirs.y, mine.z - theirs.z).Length();
}
