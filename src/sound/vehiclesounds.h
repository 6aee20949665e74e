#pragma once
// The engine and pass-by sounds of vehicles. The owner sends an event for the vehicle's state; a
// copy of it lives in the vehicle sound list for as long as the sound plays, follows the vehicle's
// movement through the loop's tick notices (state changes, idle timer, pitch) and is found again
// by the handle the owner keeps.

#include <cstdint>

#include "sound/qrv3soundevent.h"
#include "sound/soundaliasevent.h"
#include "system/znk_list.h"

class CStaticObject;

class VehicleMvmtSoundEvent : public Qrv3SoundEvent {
 public:
  enum VehicleType : int { kNumVehicleTypes = 10, VEHICLE_HELICOPTER = 9 };
  enum State : int {
    STATE_START = 0,
    STATE_STOP = 1,
    STATE_MOVE_LOOP = 2,
    STATE_MOVE_ACCEL_LOOP = 3,
    STATE_MOVE_DECCEL_LOOP = 4,
    STATE_IDLE_LOOP = 5,
    STATE_SKID = 6,
    STATE_SQUEAK = 7,
    STATE_DESTROY = 8,
    kNumStates = 9
  };
  // Bits of the change mask an update request carries.
  enum Change : int { CHANGE_STATE = 1, CHANGE_VEHICLE_TYPE = 2, CHANGE_LOOP_GATE = 4 };
  // Bits of UpdateVehicleSound: stop the playing sound, start the state's loop.
  enum Update : int { UPDATE_STOP = 1, UPDATE_START = 2 };
  static constexpr int kAliasHeaderChars = 32;
  // A vehicle's speed in world units a frame becomes the speed the sounds are tuned to.
  static constexpr float kSpeedFactor = 67.0f;

  VehicleMvmtSoundEvent();
  // Copies every member; the copy's emitter follows the same vehicle.
  VehicleMvmtSoundEvent(const VehicleMvmtSoundEvent& other);
  VehicleMvmtSoundEvent& operator=(const VehicleMvmtSoundEvent& other);

  // The handle of the listed copy; 0 for bad inputs or a full vehicle sound list.
  uint32_t SendEvent() override;
  // Applies this request's changed members (the change mask) to the listed record of the handle.
  // 1 for a handle not listed or a vehicle that is gone (then stopped and forgotten), else 0.
  uint32_t UpdateEvent(uint32_t handle) override;
  // Stops and forgets the record; 1 for a handle not listed, else 0.
  int EndEvent(uint32_t handle) override;
  // The event's own node emitter follows the emitter's scene node.
  void SetEmitter(Velmora::SoundEmitter* emitter) override;

  // Every type but the helicopter takes "Veh_<vehicle name>" as its alias header.
  void SetVehicleTypeId(int type);
  int GetVehicleTypeId() const { return m_vehicleType; }
  // At most 32 characters are kept.
  void SetSoundAliasHeader(const char* header);
  const char* GetSoundAliasHeader() const { return m_aliasHeader; }
  void SetState(int state);
  int GetState() const { return m_state; }
  void SetLoopGate(int gate);

  bool CheckValidInputs() const;
  // The entries of "<header>_<state>" (zoned first) into the pool; their number.
  int GetSoundEntries(Velmora::SoundEntryPool& pool);
  void AddSoundsToScheduler(Velmora::SoundEntryPool& pool);
  void UpdateVehicleSound(int flags);
  void PlayOneshotSound();
  int ComputeDopplerPitch(float speed) const;
  static int ComputeEnginePitch(float rpm, float idle, int pitchMin, int pitchMax, float multiplier);
  float GetObjSpeed() const;
  float GetObjRPM() const;
  float GetObjIdleThreshold() const;
  float GetObjPitchMultiplier() const;
  bool IsHelicopter() const { return m_vehicleType == VEHICLE_HELICOPTER; }
  // The vehicle's scene node; null once it is gone.
  SceneNode* GetVehicle() const { return m_nodeEmitter.GetObjRef(); }

  static void NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
  static void InitStaticData();

  int m_state = STATE_START;
  int m_vehicleType = 0;
  int m_loopGate = 2;  // loops start only at 0 or 1, one-shots only at 0
  int m_oneShot = 0;
  int m_noPassBy = 0;  // the state aliases instead of the pass-by sounds
  int m_changeMask = 0;
  int m_averagePitch = 4096;
  float m_lastSpeed = 0.0f;
  float m_lastRpm = 0.0f;
  float m_idleThreshold = 0.0f;
  uint32_t m_handle = 0;
  uint32_t m_soundId = 0;    // of the sound now playing
  float m_idleTimer = 0.0f;  // ticks
  int m_oneShotPlaying = 0;
  char m_aliasHeader[kAliasHeaderChars + 1] = {};

  // The playing entries of a record, looked up to change them.
  static znk::list<Velmora::SoundEntry*> s_entries;

 private:
  void CopyFrom(const VehicleMvmtSoundEvent& other);
  // Gives each gathered entry the callback and the node emitter, schedules them and keeps the id.
  void Schedule(Velmora::SoundEntryPool& pool, unsigned mask);
  void OnTick(const Velmora::SoundEntry& entry);

  SceneNodeSoundEmitter m_nodeEmitter;
};

// The copies of the vehicle events whose sounds play: 64 records taken once, handles from 1.
class VehicleMvmtSoundMan {
 public:
  static constexpr int kMaxVehicleSounds = 64;

  // Copies the event into a free record; null (debug print) when all 64 are taken.
  VehicleMvmtSoundEvent* AddVehicleMvmtSound(const VehicleMvmtSoundEvent& event);
  VehicleMvmtSoundEvent* FindVehicleMvmtSound(uint32_t handle);
  VehicleMvmtSoundEvent* FindVehicleMvmtSoundBySoundHandle(uint32_t soundId);
  // The record's emitter leaves its vehicle and the record is free again.
  void Free(VehicleMvmtSoundEvent* record);
  // Frees every record; handles start again at 1.
  void Clear();
  uint32_t TakeHandle() { return m_nextHandle++; }
  int Count() const;

 private:
  VehicleMvmtSoundEvent m_records[kMaxVehicleSounds];
  bool m_used[kMaxVehicleSounds] = {};
  uint32_t m_nextHandle = 1;
};

extern VehicleMvmtSoundMan s_vehSoundMan;

// A static object's own speed: 0, whether it follows a path or not.
float GetStaticObjSpeed(CStaticObject* object);
// |velocity of the object - velocity of the avatar closest to it|; 0 (debug print) for null.
float GetStaticObjSpeedRelativeToPlayer(CStaticObject* object);
