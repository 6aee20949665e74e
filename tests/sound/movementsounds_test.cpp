// Foley and vehicle sounds over named aliases: the foley names with their surface and zone
// fall-backs, the vehicle states, one-shots and pass-bys by relative speed, the idle timer, the
// pitch curves, updates and ends by handle, and the bound of 64 vehicle sounds.

#include "sound/movementsounds.h"

#include <gtest/gtest.h>

#include "gameevents_fixture.h"
#include "object/animobject.h"
#include "object/staticobject.h"
#include "sound/vehiclesounds.h"

namespace {

using namespace soundtest;

// Builds vehicle events and drives their tick callback directly, so the movement tests control the
// timing without running frames.
class MovementSounds : public GameEventsFixture {
 protected:
  // A vehicle sound on the node, of that type and state, allowed to loop and play once.
  static VehicleMvmtSoundEvent Vehicle(SceneNode& node, int type, int state) {
    SceneNodeSoundEmitter on(&node);
    VehicleMvmtSoundEvent e;
    e.SetVehicleTypeId(type);
    e.SetState(state);
    // Gate 0 lets loops start; tests that want them held back set 2 afterwards.
    e.SetLoopGate(0);
    e.SetEmitter(&on);
    return e;
  }
  // Gives the manager's own record, which later notices and updates change; null once the handle
  // is unknown or its record freed.
  static VehicleMvmtSoundEvent* Record(uint32_t handle) { return s_vehSoundMan.FindVehicleMvmtSound(handle); }
  // Gives every entry of the sound that many ticks a tick notice.
  static void Tick(uint32_t id, float ticks) {
    // Only the first entry gets the tick count and the notice. The ASSERT leaves this helper
    // alone, so the calling test runs on after a failure here.
    const auto entries = Entries(id);
    ASSERT_FALSE(entries.empty());
    entries.front()->SetCallbackNumTicks(ticks);
    VehicleMvmtSoundEvent::NotifyCallback(entries.front(), SOUND_CB_TICK);
  }
};

TEST_F(MovementSounds, FoleyNamesFollowMoverOpcodeSurfaceAndZoneWithTheirFallBacks) {
  // Code minus 0xCA00 plus offset picks the movement: 0xCA00 with 9 is number 9, and 0xCA14 is 20,
  // the last one that plays. Surface 1 adds MetalLight and 2 adds Marble; surface 44 and zone 100
  // are out of range and silence the call instead of falling back.
  const struct {
    int code, offset;
    bool player;
    int surface, zone;
    const char* name;  // null: nothing plays
  } kCases[] = {
      {0xCA06, 0, false, 2, 0, "NPC_Step_Walk_Marble"},
      {0xCA00, 9, false, 2, 0, "NPC_Step_Run"},  // no surface alias: the surface-less one
      {0xCA06, 0, false, 2, 3, "NPC_Step_Walk_Marble_Zone3"},
      {0xCA06, 0, false, 2, 4, "NPC_Step_Walk_Marble"},  // no zoned alias for 4
      {0xCA07, 0, false, 0, 3, "NPC_Crouch"},            // the surface-less name is never zoned
      {0xCA14, 0, false, 1, 0, "NPC_Rustle_Dramatic_MetalLight"},
      {0xCA15, 0, false, 1, 0, nullptr},  // 0xCA00 + 21
      {0xC9FF, 0, false, 1, 0, nullptr},
      {0xCA06, 0, false, 44, 0, nullptr},
      {0xCA06, 0, false, 2, 100, nullptr},
      {0xCA03, 0, true, 2, 0, "Mvmt_Tap"},  // the player's surface: no player, none
  };
  // Some aliases are here to be passed over: NPC_Crouch_Zone3 would be found if surface-less names
  // were zoned, and Mvmt_Tap_Marble if the player's case used the mover's surface.
  LoadAliases({{"NPC_Step_Walk_Marble"},
               {"NPC_Step_Walk_Marble_Zone3"},
               {"NPC_Step_Run"},
               {"NPC_Crouch"},
               {"NPC_Crouch_Zone3"},
               {"NPC_Rustle_Dramatic"},
               {"NPC_Rustle_Dramatic_MetalLight"},
               {"NPC_Step_Walk_MetalLight"},
               {"Mvmt_Tap"},
               {"Mvmt_Tap_Marble"}});
  AddListener();
  CAnimObject mover;
  // A 3-4-5 triangle puts the mover exactly 5 from the listener, so the distance can be compared
  // without a tolerance.
  mover.SetPosition(CVector3(3.0f, 4.0f, 0.0f));
  for (const auto& c : kCases) {
    SoundMan::Instance().SetSoundZone(c.zone);
    mover.m_groundSurfaceType = c.surface;
    const uint32_t id = PlayMovement(uint16_t(c.code), c.offset, &mover, c.player);
    // A call that plays nothing returns 0, and PlayedAlias must give 0 for it as well.
    EXPECT_EQ(PlayedAlias(id), c.name ? Crc(c.name) : 0u) << std::hex << c.code << " " << (c.name ? c.name : "");
    if (id != 0) {
      const SoundEmitter* from = Entries(id).front()->GetEmitter();
      ASSERT_NE(from, nullptr);
      EXPECT_EQ(const_cast<SoundEmitter*>(from)->GetDistance(), 5.0f) << "heard from the mover's position";
    }
    // Each case's sound is removed before the next, so no earlier entry is left playing.
    SoundMan::Instance().RemoveSound(id);
  }
  EXPECT_EQ(PlayMovement(0xCA06, 0, nullptr, false), 0u);
}

TEST_F(MovementSounds, AVehicleKeepsItsOwnersStateAtSpeedZeroAndMovesOtherwise) {
  LoadAliases({{"Veh_Jeep_Idle_LP"}, {"Veh_Jeep_Move_LP"}});
  AddListener();
  CStaticObject jeep;  // a static object's own speed reads 0
  // Both vehicles ask for the idle loop; only the speed read from their node differs, and that
  // alone turns the second one into the move loop.
  VehicleMvmtSoundEvent idle = Vehicle(jeep, 1, VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
  const uint32_t h = idle.SendEvent();
  // Handles count up from 1, which leaves 0 free to mean that nothing was sent.
  ASSERT_EQ(h, 1u);
  EXPECT_EQ(PlayedAlias(Record(h)->m_soundId), Crc("Veh_Jeep_Idle_LP"));
  EXPECT_EQ(Record(h)->GetState(), VehicleMvmtSoundEvent::STATE_IDLE_LOOP);

  SceneNode other;  // not a static object: its speed reads 1
  VehicleMvmtSoundEvent moving = Vehicle(other, 1, VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
  const uint32_t h2 = moving.SendEvent();
  ASSERT_EQ(h2, 2u);
  EXPECT_EQ(PlayedAlias(Record(h2)->m_soundId), Crc("Veh_Jeep_Move_LP"));

  // A loop gate of 2 starts no loop; the record is kept all the same.
  VehicleMvmtSoundEvent gated = Vehicle(jeep, 1, VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
  gated.SetLoopGate(2);
  const uint32_t h3 = gated.SendEvent();
  ASSERT_NE(Record(h3), nullptr);
  // A sound id of 0 marks a record without a playing sound; its handle still finds it.
  EXPECT_EQ(Record(h3)->m_soundId, 0u);
}

TEST_F(MovementSounds, AHelicopterPlaysStartAndStopOnceAndLoopsItsOtherStates) {
  LoadAliases({{"Heli_Huey_Start"}, {"Heli_Huey_Idle_LP"}});
  AddListener();
  CStaticObject heli;
  // State 0 plays the start alias as a one-shot, while state 5 further down plays the idle loop.
  VehicleMvmtSoundEvent start = Vehicle(heli, VehicleMvmtSoundEvent::VEHICLE_HELICOPTER, 0);
  start.SetSoundAliasHeader("Heli_Huey");
  start.SetLoopGate(2);  // gates do not hold a helicopter
  const uint32_t h = start.SendEvent();
  const VehicleMvmtSoundEvent* r = Record(h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(PlayedAlias(r->m_soundId), Crc("Heli_Huey_Start"));
  EXPECT_EQ(r->m_oneShot, 1);
  EXPECT_EQ(r->m_oneShotPlaying, 1);
  // Its end lets the next one-shot play.
  SoundMan::Instance().RemoveSoundWithCallback(r->m_soundId);
  EXPECT_EQ(r->m_oneShotPlaying, 0);

  VehicleMvmtSoundEvent idle = Vehicle(heli, VehicleMvmtSoundEvent::VEHICLE_HELICOPTER, 5);
  idle.SetSoundAliasHeader("Heli_Huey");
  idle.SetLoopGate(2);
  const uint32_t h2 = idle.SendEvent();
  EXPECT_EQ(PlayedAlias(Record(h2)->m_soundId), Crc("Heli_Huey_Idle_LP"));
  EXPECT_EQ(Record(h2)->m_oneShot, 0);
}

TEST_F(MovementSounds, APassByIsChosenByTheSpeedRelativeToTheListener) {
  LoadAliases(
      {{"Veh_Tank_Slow_By"}, {"Veh_Tank_Med_By"}, {"Veh_Tank_Fast_By"}, {"Veh_Tank_Swift_By"}, {"Veh_Tank_Move_LP"}});
  AddListener();
  const struct {
    float speed;  // after the factor 67
    const char* name;
  } kCases[] = {{15.0f, "Veh_Tank_Slow_By"},
                {30.0f, "Veh_Tank_Med_By"},
                {60.0f, "Veh_Tank_Fast_By"},
                {100.0f, "Veh_Tank_Swift_By"},
                {9.0f, "Veh_Tank_Move_LP"}};
  for (const auto& c : kCases) {
    CStaticObject tank;
    // Dividing by the factor here cancels the multiplication in the code under test: 15 / 67 is
    // about 0.224, which becomes 15 again.
    tank.m_vVelocity = CVector3(c.speed / VehicleMvmtSoundEvent::kSpeedFactor, 0.0f, 0.0f);
    VehicleMvmtSoundEvent e = Vehicle(tank, 0, VehicleMvmtSoundEvent::STATE_SKID);
    // Marked as a one-shot by hand, so the row at speed 9 can show the flag being cleared when the
    // move loop takes over.
    e.m_oneShot = 1;
    const uint32_t h = e.SendEvent();
    const VehicleMvmtSoundEvent* r = Record(h);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(PlayedAlias(r->m_soundId), Crc(c.name)) << c.speed;
    if (c.speed < 10.0f) {
      EXPECT_EQ(r->m_oneShot, 0) << "below 10 the loop restarts";
      EXPECT_EQ(r->GetState(), VehicleMvmtSoundEvent::STATE_MOVE_LOOP);
    }
    // Ends the sound while the tank still exists; the node goes out of scope at the end of each
    // pass.
    e.EndEvent(h);
  }
}

TEST_F(MovementSounds, AStillVehicleFallsBackToIdlingAfterFifteenTicks) {
  LoadAliases({{"Veh_Truck_Move_LP"}, {"Veh_Truck_Idle_LP"}});
  AddListener();
  CStaticObject truck;
  VehicleMvmtSoundEvent e = Vehicle(truck, 2, VehicleMvmtSoundEvent::STATE_MOVE_LOOP);
  const uint32_t h = e.SendEvent();
  VehicleMvmtSoundEvent* r = Record(h);
  ASSERT_NE(r, nullptr);
  // Four notices of 4 ticks bring the timer to 16, already over 15, yet the state holds. The
  // switch comes with the fifth notice, the first to find the limit passed.
  for (int i = 0; i < 4; ++i) Tick(r->m_soundId, 4.0f);  // 16 ticks counted
  EXPECT_EQ(r->GetState(), VehicleMvmtSoundEvent::STATE_MOVE_LOOP);
  // Kept before the next notice, because the switch to idle replaces the record's sound id.
  const uint32_t moveId = r->m_soundId;
  Tick(moveId, 4.0f);
  EXPECT_EQ(r->GetState(), VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
  EXPECT_EQ(r->m_idleTimer, 0.0f);
  EXPECT_EQ(PlayedAlias(r->m_soundId), Crc("Veh_Truck_Idle_LP"));
  // The old loop is only marked; its entry is still listed because no manager update has run
  // since.
  EXPECT_TRUE(Entries(moveId).front()->IsMarkedForRemoval());

  // A vehicle that is gone takes its sound and record along at the next notice.
  uint32_t goneHandle = 0, goneSound = 0;
  {
    // The inner scope destroys the vehicle while its record and sound live on, which is the
    // situation the next notice has to notice.
    CStaticObject gone;
    goneHandle = Vehicle(gone, 2, VehicleMvmtSoundEvent::STATE_MOVE_LOOP).SendEvent();
    goneSound = Record(goneHandle)->m_soundId;
  }
  VehicleMvmtSoundEvent::NotifyCallback(Entries(goneSound).front(), SOUND_CB_TICK);
  EXPECT_EQ(Record(goneHandle), nullptr);
  EXPECT_TRUE(Entries(goneSound).front()->IsMarkedForRemoval());
  // Freeing the lost vehicle's record must leave the truck's record where it was.
  EXPECT_EQ(Record(h), r);
}

TEST_F(MovementSounds, TheDopplerPitchIsTheAverageAtTheReferenceSpeedAndSwingsFortyPercent) {
  VehicleMvmtSoundEvent tank;
  tank.SetVehicleTypeId(0);  // reference speed 30
  tank.m_averagePitch = 4096;
  // Pitch follows speed over the reference speed, held between 0.6 and 1.4 and cut to a whole
  // number: 24 / 30 is 0.8, and 0.8 * 4096 = 3276.8 gives 3276. Speeds 0 and 90 stop at the same
  // limits as 18 and 42.
  const struct {
    float speed;
    int pitch;
  } kCases[] = {{30.0f, 4096}, {18.0f, 2457}, {42.0f, 5734}, {0.0f, 2457}, {90.0f, 5734}, {24.0f, 3276}};
  for (const auto& c : kCases) EXPECT_EQ(tank.ComputeDopplerPitch(c.speed), c.pitch) << c.speed;
  // 1000 plus (150 - 100) * 4 is 1200. The same sum gives 800 for speed 50 and 4200 for 900, which
  // are held to the bounds 1000 and 2000.
  EXPECT_EQ(VehicleMvmtSoundEvent::ComputeEnginePitch(150.0f, 100.0f, 1000, 2000, 4.0f), 1200);
  EXPECT_EQ(VehicleMvmtSoundEvent::ComputeEnginePitch(50.0f, 100.0f, 1000, 2000, 4.0f), 1000);
  EXPECT_EQ(VehicleMvmtSoundEvent::ComputeEnginePitch(900.0f, 100.0f, 1000, 2000, 4.0f), 2000);
}

TEST_F(MovementSounds, HeadersAreBuiltFromTheTypeOrBoundedWhenGiven) {
  VehicleMvmtSoundEvent e;
  e.SetVehicleTypeId(5);
  EXPECT_STREQ(e.GetSoundAliasHeader(), "Veh_StaffCar");
  // The given header has 45 characters and is cut to 32: the prefix and the first 27 digits.
  e.SetSoundAliasHeader("Heli_0123456789012345678901234567890123456789");
  EXPECT_EQ(std::string(e.GetSoundAliasHeader()).size(), 32u);
  // Type 5 built its own header above; the helicopter type builds none and leaves the one set
  // before it.
  e.SetVehicleTypeId(VehicleMvmtSoundEvent::VEHICLE_HELICOPTER);
  EXPECT_EQ(std::string(e.GetSoundAliasHeader()).substr(0, 5), "Heli_") << "the owner's header stays";
}

TEST_F(MovementSounds, UpdatesAndEndsFindTheirRecordByHandle) {
  LoadAliases({{"Veh_Boat_Idle_LP"}, {"Veh_Boat_Move_LP"}, {"Veh_Boat_Destroy"}});
  AddListener();
  CStaticObject boat;
  VehicleMvmtSoundEvent e = Vehicle(boat, 7, VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
  const uint32_t h = e.SendEvent();
  const uint32_t idleId = Record(h)->m_soundId;

  // The request has no vehicle of its own; it only carries the wanted state to the record named by
  // the handle. An unknown handle returns 1, a known one 0.
  VehicleMvmtSoundEvent request;
  EXPECT_EQ(request.UpdateEvent(h), 0u) << "no change";
  request.SetState(VehicleMvmtSoundEvent::STATE_MOVE_LOOP);
  EXPECT_EQ(request.UpdateEvent(999), 1u);
  EXPECT_EQ(request.UpdateEvent(h), 0u);
  EXPECT_EQ(PlayedAlias(Record(h)->m_soundId), Crc("Veh_Boat_Move_LP"));
  // Changing state starts the new loop and marks the old one for removal, so for a while both can
  // be listed.
  EXPECT_TRUE(Entries(idleId).front()->IsMarkedForRemoval());

  request.SetState(VehicleMvmtSoundEvent::STATE_DESTROY);
  EXPECT_EQ(request.UpdateEvent(h), 0u);
  EXPECT_EQ(Record(h), nullptr) << "a destroyed vehicle's record is freed";

  const uint32_t h2 = Vehicle(boat, 7, VehicleMvmtSoundEvent::STATE_IDLE_LOOP).SendEvent();
  const uint32_t id2 = Record(h2)->m_soundId;
  EXPECT_EQ(e.EndEvent(999), 1);
  // The handle decides which record ends, not the event the call is made on: e was sent under h,
  // not h2.
  EXPECT_EQ(e.EndEvent(h2), 0);
  EXPECT_EQ(Record(h2), nullptr);
  // Unlike a change of state, ending takes the sound's entries out at once, with no frame in
  // between.
  EXPECT_TRUE(Entries(id2).empty());
}

TEST_F(MovementSounds, TheSixtyFifthVehicleSoundIsRefusedAndBadInputsPlayNothing) {
  LoadAliases({{"Veh_Plane_Idle_LP"}});
  AddListener();
  CStaticObject plane;
  uint32_t first = 0;
  // All the sounds share one node, type and state, and still each send takes a record and a handle
  // of its own, 1 to 64.
  for (int i = 0; i < VehicleMvmtSoundMan::kMaxVehicleSounds; ++i) {
    const uint32_t h = Vehicle(plane, 6, VehicleMvmtSoundEvent::STATE_IDLE_LOOP).SendEvent();
    ASSERT_EQ(h, uint32_t(i + 1));
    if (i == 0) first = h;
  }
  EXPECT_EQ(Vehicle(plane, 6, VehicleMvmtSoundEvent::STATE_IDLE_LOOP).SendEvent(), 0u);
  VehicleMvmtSoundEvent ender;
  EXPECT_EQ(ender.EndEvent(first), 0);
  // Ending the first sound makes room, but its handle is not given out again. The refused send
  // used up no number, so the next one is 65.
  EXPECT_EQ(Vehicle(plane, 6, VehicleMvmtSoundEvent::STATE_IDLE_LOOP).SendEvent(), 65u);
  // Empties the manager and restarts the numbering, so the refusals below are not caused by a full
  // table.
  Qrv3SoundEvent::InitStaticSoundEntries();
  EXPECT_EQ(s_vehSoundMan.Count(), 0);

  // Type 10 and, on the next line, state 9 are out of range; each is paired with a valid partner
  // so that only one input is at fault.
  EXPECT_EQ(Vehicle(plane, 10, 5).SendEvent(), 0u);
  EXPECT_EQ(Vehicle(plane, 6, 9).SendEvent(), 0u);
  VehicleMvmtSoundEvent nowhere;
  nowhere.SetVehicleTypeId(6);
  nowhere.SetState(5);
  EXPECT_EQ(nowhere.SendEvent(), 0u) << "no vehicle node";
  // A zone out of range refuses vehicle sounds just as it does foley.
  SoundMan::Instance().SetSoundZone(100);
  EXPECT_EQ(Vehicle(plane, 6, 5).SendEvent(), 0u);
  SoundMan::Instance().SetSoundZone(0);
  // Getting 1 also shows that none of the refused sends since the reset took a handle.
  EXPECT_EQ(Vehicle(plane, 6, 5).SendEvent(), 1u) << "handles start again at 1";
}

}  // namespace
