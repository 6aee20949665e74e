// Vehicles over written smart-object definitions, vehicle types, tuning and level objects: the
// type records, the creation from level objects with its shared runtime data, damage once a
// frame, running the player over, the script messages, the engine sound and the controller.

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/bsmessage.h"
#include "corelib/sysprint_host.h"
#include "game_logic/frameloop.h"
#include "gamerecords/loophooks.h"
#include "input/inputmanager.h"
#include "object/meshactorinstance.h"
#include "object/meshactormanager.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkrigidbody.h"
#include "player/player.h"
#include "statemachine/eventreceiver.h"
#include "testing/testplayer.h"
#include "vehiclefixture.h"

namespace {

using namespace vehicletest;

std::vector<uint8_t> Looks() {
  LevelStream s;
  Look(s, "jeep", {{CVehicle::kAttachCoax, CVector3(0.5f, 0.0f, 1.0f)}});
  Look(s, "tank", {{CVehicle::kAttachCoax, CVector3(0.0f, 1.0f, 2.0f)}});
  return s.Build();
}

std::vector<tools::StreamResource> Types() {
  tools::VehicleTypeDesc jeep;
  jeep.name = "JeepType";
  jeep.sob = "jeep";
  jeep.behaviour = "Jeep";
  jeep.collisionBoxSize = {1, 2, 1};
  jeep.soundAliasHeader = "Veh_Jeep";
  jeep.enginePitchMultiplier = 2.5f;
  tools::VehicleTypeDesc tank = jeep;
  tank.name = "TankType";
  tank.sob = "tank";
  tank.behaviour = "Tank";
  tank.soundAliasHeader.clear();
  tools::VehicleTypeDesc lost = jeep;
  lost.name = "LostType";
  lost.behaviour = "NoSuchTuning";
  return {tools::VehicleTypeResource(jeep), tools::VehicleTypeResource(tank), tools::VehicleTypeResource(lost)};
}

std::string Tuning() {
  return tools::WriteVehicleTuning({{false, "Jeep", {tools::TuningValue("mass", "1500")}},
                                    {true, "Tank", {tools::TuningValue("HitPointThreshold", "300")}}});
}

uint32_t TypeKey(const char* name) { return Crc(name); }

// Runs `what` with the debug print on and gives back what it printed.
template <class F>
std::string VtPrinted(F&& what) {
  const bool verbose = SysPrintMsgIsVerbose();
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  what();
  std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(verbose);
  return printed;
}

bool VtHas(const std::string& printed, const std::string& text) { return printed.find(text) != std::string::npos; }

// Hands one field to the handler as the stream would, under the given resource id.
void VtSendField(ResourceManager::VehicleDataHandler& handler, int id, const tools::StreamField& f) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : {f.id, f.type, uint32_t(f.value.size())})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
  bytes.insert(bytes.end(), f.value.begin(), f.value.end());
  handler.ProcessField(Velmora::ResourceManager::Id("VehicleType"), id, Velmora::ResourceManager::Field(bytes.data()));
}

// Hears the messages of its groups, each with the level object it comes from.
class VtGroupEar : public IEventReceiver {
 public:
  explicit VtGroupEar(std::vector<uint32_t> groups) : m_groups(std::move(groups)) { EventReceivers::Add(*this); }
  ~VtGroupEar() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& e) override {
    const BSMessageEvent* message = std::as_const(e).AsBSMessageEvent();
    heard.emplace_back(e.GetUID(), message ? message->m_pFromTrigger : nullptr);
  }
  int GetNumBroadcastGroups() const override { return int(m_groups.size()); }
  uint32_t GetBroadcastGroup(int i) const override { return m_groups[size_t(i)]; }
  std::vector<std::pair<uint32_t, const TriggerObject*>> heard;

 private:
  std::vector<uint32_t> m_groups;
};

class Vehicles : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    Load(Looks());
    Load(tools::WriteResourceStream(Types()));
    LoadTuning(Tuning());
  }
};

// The first field of a type keys it, whatever field it is; the next resource starts afresh.
TEST_F(Vehicles, TypeRecordsKeyByTheirFirstFieldAndStartAfresh) {
  ResourceManager::VehicleDataHandler* handler = VehicleFactory::GetHandler();
  ASSERT_EQ(handler->GetCount(), 3);
  const SVehicleData* jeep = handler->GetVehicleData(TypeKey("JeepType"));
  ASSERT_NE(jeep, nullptr);
  EXPECT_EQ(jeep->behaviourId, Crc("Jeep"));
  EXPECT_EQ(jeep->sob, Crc("jeep"));
  EXPECT_EQ(jeep->collisionBoxSize.m_y, 2.0f);
  EXPECT_STREQ(jeep->soundAliasHeader, "Veh_Jeep");
  const SVehicleData* tank = handler->GetVehicleData(TypeKey("TankType"));
  ASSERT_NE(tank, nullptr);
  EXPECT_STREQ(tank->soundAliasHeader, "");
  EXPECT_EQ(handler->GetVehicleData(Crc("NoType")), nullptr);
}

// The key is the id of the first field's call, here the "behaviourId" field's: not that field's
// value, nor the id of a later field's call or of the resource's end.
TEST_F(Vehicles, ATypeKeysByTheCallOfItsFirstField) {
  ResourceManager::VehicleDataHandler& handler = *VehicleFactory::GetHandler();
  const Velmora::ResourceManager::Id type("VehicleType");
  handler.Notify(type, {1, -1});
  const int first = int(Crc("FirstCall")), later = int(Crc("LaterCall")), end = int(Crc("EndCall"));
  VtSendField(handler, first, tools::CRCField(Crc("behaviourId"), Crc("Jeep")));
  VtSendField(handler, later, tools::CRCField(Crc("sob"), Crc("jeep")));
  handler.EndResource(type, end);
  ASSERT_EQ(handler.GetCount(), 1);
  const SVehicleData* data = handler.GetVehicleData(unsigned(first));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->behaviourId, Crc("Jeep"));
  EXPECT_EQ(data->sob, Crc("jeep"));
  for (unsigned other : {unsigned(later), unsigned(end), unsigned(Crc("Jeep"))})
    EXPECT_EQ(handler.GetVehicleData(other), nullptr) << std::hex << other;
  // A second resource is past the announced one: refused with its print.
  const std::string printed = VtPrinted([&] {
    VtSendField(handler, later, tools::CRCField(Crc("behaviourId"), Crc("Tank")));
    handler.EndResource(type, later);
  });
  EXPECT_TRUE(VtHas(printed, "beyond the 1 announced; ignored")) << printed;
  EXPECT_EQ(handler.GetCount(), 1);
}

// More types than announced are refused; a header of 32 characters or more keeps 31.
TEST_F(Vehicles, TypeRecordsStayWithinTheAnnouncedCountAndTheHeaderField) {
  tools::VehicleTypeDesc a;
  a.name = "A";
  a.soundAliasHeader = std::string(40, 'h');
  tools::VehicleTypeDesc b = a;
  b.name = "B";
  const uint32_t type = Crc("VehicleType");
  Load(tools::WriteResourceStream({{type, 1}}, {tools::VehicleTypeResource(a), tools::VehicleTypeResource(b)}));
  ResourceManager::VehicleDataHandler* handler = VehicleFactory::GetHandler();
  ASSERT_EQ(handler->GetCount(), 1);
  EXPECT_EQ(std::strlen(handler->GetVehicleData(Crc("A"))->soundAliasHeader), 31u);
  EXPECT_EQ(handler->GetVehicleData(Crc("B")), nullptr);
}

// Level objects become vehicles of their types; vehicles of one type share one runtime record.
// A fourth jeep finds its pool full, and unknown types and tunings make nothing.
TEST_F(Vehicles, LevelObjectsBuildVehiclesWithinTheirPools) {
  tools::PropertyBlockWriter w;
  for (int i = 0; i < 4; ++i)
    w.AddFieldRecord(Placed(("jeep" + std::to_string(i)).c_str(), "WheeledVehicle", "JeepType", 10.0f * float(i)));
  w.AddFieldRecord(Placed("tank", "TreadedVehicle", "TankType", 50.0f));
  w.AddFieldRecord(Placed("ghost", "WheeledVehicle", "NoSuchType", 60.0f));
  w.AddFieldRecord(Placed("lost", "WheeledVehicle", "LostType", 70.0f));
  const std::string printed = VtPrinted([&] { PlaceLevelObjects(w); });
  EXPECT_TRUE(VtHas(printed, "jeep3: pool WheeledVehicles is full; skipped")) << printed;
  EXPECT_TRUE(VtHas(printed, "ghost names no vehicle type")) << printed;
  EXPECT_TRUE(VtHas(printed, "lost: no tuning")) << printed;

  EXPECT_EQ(g_wheeledVehicleFactory.GetNumUsed(), 3);
  EXPECT_EQ(g_treadedVehicleFactory.GetNumUsed(), 1);
  for (int i : {3, 5, 6}) EXPECT_EQ(VehicleOf(i), nullptr) << i;
  CVehicle* second = VehicleOf(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetTypeKey(), TypeKey("JeepType"));
  EXPECT_EQ(second->GetTMLocalToWorld().m[3][0], 10.0f);
  EXPECT_NE(second->GetDefinition(), nullptr);
  EXPECT_EQ(second->GetEnginePitchMultiplier(), 2.5f);

  ASSERT_EQ(s_wheeledRuntimeData.Count(), 1);
  EXPECT_EQ(s_wheeledRuntimeData[0].key, TypeKey("JeepType"));
  ASSERT_EQ(s_treadedRuntimeData.Count(), 1);
  EXPECT_EQ(s_treadedRuntimeData[0].key, TypeKey("TankType"));

  // Each kind finds its own machine-gun pivot; vehicles of one kind share it.
  CVector3* jeepPivot = VehicleOf(0)->GetMachineGunPivot();
  CVector3* tankPivot = VehicleOf(4)->GetMachineGunPivot();
  EXPECT_EQ(jeepPivot->x, 0.5f);
  EXPECT_EQ(tankPivot->z, 2.0f);
  EXPECT_EQ(second->GetMachineGunPivot(), jeepPivot);

  LevelEnd();
  EXPECT_EQ(g_wheeledVehicleFactory.GetNumUsed(), 0);
  EXPECT_EQ(s_wheeledRuntimeData.Count(), 0);
  EXPECT_EQ(s_treadedRuntimeData.Count(), 0);
  EXPECT_EQ(s_wheeledBehaviours.Count(), 0);
  EXPECT_EQ(VehicleFactory::GetHandler()->GetVehicleData(TypeKey("JeepType")), nullptr);
}

// The runtime table holds two wheeled kinds: a third kind's vehicles are still made, without a
// shared record, each finding its machine-gun pivot for itself.
TEST_F(Vehicles, AKindBeyondTheRuntimeTableIsMadeWithoutASharedRecord) {
  std::vector<tools::StreamResource> more;  // a stream's types replace the earlier stream's
  for (const char* name : {"JeepType", "JeepTypeB", "JeepTypeC"}) {
    tools::VehicleTypeDesc type;
    type.name = name;
    type.sob = "jeep";
    type.behaviour = "Jeep";
    type.collisionBoxSize = {1, 2, 1};
    more.push_back(tools::VehicleTypeResource(type));
  }
  Load(tools::WriteResourceStream(more));
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(Placed("a", "WheeledVehicle", "JeepType", 0.0f));
  w.AddFieldRecord(Placed("b", "WheeledVehicle", "JeepTypeB", 10.0f));
  w.AddFieldRecord(Placed("c", "WheeledVehicle", "JeepTypeC", 20.0f));
  const std::string printed = VtPrinted([&] { PlaceLevelObjects(w); });
  char refused[80];
  std::snprintf(refused, sizeof refused, "no room for the runtime data of type %08x", unsigned(TypeKey("JeepTypeC")));
  EXPECT_TRUE(VtHas(printed, refused)) << printed;
  EXPECT_EQ(g_wheeledVehicleFactory.GetNumUsed(), 3);
  ASSERT_EQ(s_wheeledRuntimeData.Count(), 2);
  EXPECT_EQ(s_wheeledRuntimeData[1].key, TypeKey("JeepTypeB"));
  EXPECT_EQ(VehicleFactory::GetWheeledVehicleRuntimeData(TypeKey("JeepTypeC")), nullptr);
  CVehicle* third = VehicleOf(2);
  ASSERT_NE(third, nullptr);
  const CVector3* pivot = third->GetMachineGunPivot();
  EXPECT_EQ(pivot->x, 0.5f);
  EXPECT_NE(pivot, VehicleOf(0)->GetMachineGunPivot());
}

class VehicleEffects : public Vehicles {
 protected:
  void SetUp() override {
    MeshActor::Manager::InitClass();
    Vehicles::SetUp();
  }
  void TearDown() override {
    Vehicles::TearDown();  // the vehicles give their actors back before the pool goes
    MeshActor::Manager::Shutdown();
  }
};

// The level object's effect names are file names: their base names name the effects, before the
// type's; where they are left empty (the other object of the class carries the field) the type's
// stand.
TEST_F(VehicleEffects, ALevelObjectsEffectFileNamesComeBeforeTheTypes) {
  std::vector<tools::StreamResource> dusty;
  tools::VehicleTypeDesc type;
  type.name = "JeepType";
  type.sob = "jeep";
  type.behaviour = "Jeep";
  type.dustTrail = "type_dust";
  dusty.push_back(tools::VehicleTypeResource(type));
  Load(tools::WriteResourceStream(dusty));
  tools::PropertyBlockWriter w;
  tools::PropFieldRecord own = Placed("own", "WheeledVehicle", "JeepType", 0.0f);
  own.String(CVehicle::kPropDustTrail, "fx/road_dust.act");
  w.AddFieldRecord(own);
  w.AddFieldRecord(Placed("plain", "WheeledVehicle", "JeepType", 10.0f));
  PlaceLevelObjects(w);
  // Each vehicle's six dust trails, by the effect they play.
  std::map<uint32_t, int> trails;
  for (auto it = MeshActor::Manager::GetPool()->Begin(); !it.IsDone(); ++it) {
    const auto* actor = it->serial ? dynamic_cast<MeshActor::Instance*>(it->object) : nullptr;
    if (actor) ++trails[uint32_t(actor->GetGagId())];
  }
  EXPECT_EQ(trails, (std::map<uint32_t, int>{{Crc("road_dust"), 6}, {Crc("type_dust"), 6}}));
}

// A vehicle speaks for its level object: its groups, the groups told of its death, its start
// hidden and its parking place below the level object.
TEST_F(Vehicles, AVehicleTakesItsGroupsAndStartFromItsLevelObject) {
  tools::PropertyBlockWriter w;
  tools::PropFieldRecord jeep = Placed("jeep", "WheeledVehicle", "JeepType", 20.0f);
  jeep.Names(CVehicle::kPropDeathGroups, {"convoy", "command"})
      .Names(kBroadcastGroupsKey, {"jeeps", "armour"})
      .Bool(CVehicle::kPropStartHidden, true);
  w.AddFieldRecord(jeep);
  PlaceLevelObjects(w);
  CVehicle* vehicle = VehicleOf(0);
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(vehicle->GetNumBroadcastGroups(), 2);
  EXPECT_EQ(vehicle->GetBroadcastGroup(1), Crc("armour"));
  EXPECT_EQ(vehicle->GetBroadcastGroup(2), 0u);
  EXPECT_TRUE(vehicle->IsHidden());

  SimpleEvent levelStart(CVehicle::kMsgLevelStart);
  vehicle->HandleEventOrMessage(levelStart);
  EXPECT_EQ(vehicle->GetParkingMatrix().m[3][0], 20.0f);
  EXPECT_EQ(vehicle->GetParkingMatrix().m[3][2], -CVehicle::kParkingDrop);

  GroupListener convoy(Crc("convoy"));
  VtGroupEar both({Crc("convoy"), Crc("command")});
  VtGroupEar other({Crc("jeeps")});
  SimpleEvent destroy(CVehicle::kMsgDestroy);
  vehicle->HandleEventOrMessage(destroy);
  EXPECT_EQ(convoy.heard, (std::vector<uint32_t>{CVehicle::kMsgVehicleDied}));
  // One message to the whole list: a listener in two of its groups hears it once, from the
  // vehicle's level object.
  ASSERT_EQ(both.heard.size(), 1u);
  EXPECT_EQ(both.heard[0].first, CVehicle::kMsgVehicleDied);
  EXPECT_EQ(both.heard[0].second, GetTrigger(0));
  EXPECT_TRUE(other.heard.empty());
}

// A vehicle whose engine and damage the test drives.
class TestVehicle : public CVehicle {
 public:
  void UpdateBehaviour(const IVehicleBehaviourUpdater*) override {}
  float GetMaxSpeed() const override { return 10.0f; }
  float GetRpm() const override { return rpm; }
  float GetIdleRpm() const override { return 1000.0f; }
  void DoVehicleInput(IAvatarContext*, float x1, float y1, float x2, float y2, bool b1, bool b2, bool b3) override {
    steer = x1;
    axes = {x1, y1, x2, y2};
    buttons = {b1, b2, b3};
  }
  int32_t TakeDamage(unsigned, float amount, bool byPlayer) override {
    damage.push_back(amount);
    lastByPlayer = byPlayer;
    return accept;
  }
  void SetPose() override {}

  float rpm = 0.0f;
  float steer = 0.0f;
  std::vector<float> axes;
  std::vector<bool> buttons;
  int32_t accept = 1;
  bool lastByPlayer = false;
  std::vector<float> damage;
};

class OneVehicle : public Vehicles {
 protected:
  void SetUp() override {
    Vehicles::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the game settings the update reads
    m_vehicle = std::make_unique<TestVehicle>();
    m_vehicle->Initialize(Crc("jeep"), nullptr, -1);
    m_vehicle->InitVehicle(*VehicleFactory::GetHandler()->GetVehicleData(TypeKey("JeepType")));
  }
  void TearDown() override {
    m_vehicle.reset();  // before the assets its look uses
    Vehicles::TearDown();
    OSHostUnmapPersistent();
  }
  void Damage(float amount, SceneNode* attacker = nullptr, int32_t projectile = DamageEvent::kNoProjectile) {
    DamageEvent event;
    event.InitializeAsGenericDamage(attacker, m_vehicle.get(), amount);
    event.m_projectileType = projectile;
    m_vehicle->HandleDamage(event);
  }
  void Message(uint32_t id) {
    SimpleEvent event(id);
    m_vehicle->HandleEventOrMessage(event);
  }

  std::unique_ptr<TestVehicle> m_vehicle;
};

TEST_F(OneVehicle, OnlyTheFirstAcceptedDamageOfAFrameCounts) {
  Damage(10.0f);
  Damage(20.0f);
  EXPECT_EQ(m_vehicle->damage, (std::vector<float>{10.0f}));
  m_vehicle->BeginUpdate(1.0f);
  Damage(30.0f);
  EXPECT_EQ(m_vehicle->damage, (std::vector<float>{10.0f, 30.0f}));

  // A refused hit leaves the frame open for the next.
  m_vehicle->BeginUpdate(1.0f);
  m_vehicle->accept = 0;
  Damage(1.0f);
  Damage(2.0f);
  EXPECT_EQ(m_vehicle->damage.size(), 4u);
}

// A team-1 vehicle shrugs off a player's hits of projectile type 3; other hits count, and the
// player's are marked as his.
TEST_F(OneVehicle, ATeamOneVehicleIgnoresThePlayersTypeThreeProjectiles) {
  tools::TestPlayer player;
  m_vehicle->GetVehicleAI().m_team = 1;
  Damage(5.0f, &player, 3);
  EXPECT_TRUE(m_vehicle->damage.empty());
  Damage(6.0f, &player, 2);
  ASSERT_EQ(m_vehicle->damage.size(), 1u);
  EXPECT_TRUE(m_vehicle->lastByPlayer);
}

// The player ahead of a vehicle dies only when it moves faster than the squared speed 0.1,
// and only once.
TEST_F(OneVehicle, AMovingVehicleRunsThePlayerAheadOverOnce) {
  hkRigidBody* body = m_vehicle->GetChassisBody();
  ASSERT_NE(body, nullptr);
  tools::TestPlayer player;
  CMatrix ahead = _Mat_Data;
  ahead.m[3][1] = 5.0f;
  player.SetTMLocalToWorld(ahead);
  player.GetReviveManager().Init(3, 3);
  const float health = player.GetHealth();

  body->setLinearVelocity(hkVector4(0.0f, 0.3f, 0.0f, 0.0f));  // 0.09
  m_vehicle->Visit(player);
  EXPECT_FALSE(m_vehicle->IsRunOverDone());
  EXPECT_EQ(player.GetReviveManager().GetRevives(), 3);
  EXPECT_EQ(player.GetHealth(), health);

  body->setLinearVelocity(hkVector4(0.0f, 0.4f, 0.0f, 0.0f));  // 0.16
  m_vehicle->Visit(player);
  EXPECT_TRUE(m_vehicle->IsRunOverDone());
  EXPECT_EQ(player.GetReviveManager().GetRevives(), 0);
  EXPECT_LT(player.GetHealth(), health);

  player.GetReviveManager().SetRevives(3);
  m_vehicle->Visit(player);
  EXPECT_EQ(player.GetReviveManager().GetRevives(), 3);
}

TEST_F(OneVehicle, ActivateRepairsOnlyAHiddenVehicle) {
  Message(CVehicle::kMsgActivate);
  Message(CVehicle::kMsgDeactivate);
  EXPECT_TRUE(m_vehicle->IsHidden());
  Message(CVehicle::kMsgActivate);
  EXPECT_FALSE(m_vehicle->IsHidden());
}

TEST_F(OneVehicle, ScriptMessagesSetAndClearTheAIsPermissions) {
  constexpr uint32_t kDrive = CVehicleAI::kFlagMotionDrives;
  constexpr uint32_t kGuns = CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires;
  struct Case {
    uint32_t message;
    uint32_t flagsAfter;
  };
  const Case cases[] = {
      {CVehicle::kMsgMotionOn, kDrive}, {CVehicle::kMsgWeaponsOn, kDrive | kGuns},
      {CVehicle::kMsgMotionOff, kGuns}, {CVehicle::kMsgWeaponsOff, 0},
      {CVehicle::kMsgWeaponsOn, kGuns}, {CVehicle::kMsgMotionOn, kDrive | kGuns},
      {CVehicle::kMsgDestroy, 0},
  };
  for (const Case& c : cases) {
    Message(c.message);
    EXPECT_EQ(m_vehicle->GetVehicleAI().m_flags, c.flagsAfter) << std::hex << c.message;
  }
}

// The running loop waits for the idle rpm; an engine that falls back to 0 while starting keeps
// starting.
TEST_F(OneVehicle, TheEngineSoundRunsOnlyFromIdleRpm) {
  struct Step {
    float rpm;
    int32_t state;
  };
  const Step steps[] = {{0, CVehicle::kEngineOff},        {500, CVehicle::kEngineStarting},
                        {0, CVehicle::kEngineStarting},   {999, CVehicle::kEngineStarting},
                        {1000, CVehicle::kEngineRunning}, {400, CVehicle::kEngineRunning},
                        {0, CVehicle::kEngineStopping},   {0, CVehicle::kEngineOff}};
  for (const Step& s : steps) {
    m_vehicle->rpm = s.rpm;
    m_vehicle->UpdateSound();
    EXPECT_EQ(m_vehicle->GetEngineSoundState(), s.state) << s.rpm;
  }
  // A hidden vehicle's engine reads 0.
  m_vehicle->rpm = 2000.0f;
  m_vehicle->UpdateSound();
  m_vehicle->UpdateSound();
  Message(CVehicle::kMsgDeactivate);
  m_vehicle->UpdateSound();
  EXPECT_EQ(m_vehicle->GetEngineSoundState(), CVehicle::kEngineStopping);
}

// The overlap box (the type's half sizes, raised by its height) reaches what stands in it on the
// vehicle's own frame only: the player ahead inside it is run over, the one ahead beyond it not.
TEST_F(OneVehicle, TheOverlapBoxVisitsWhatStandsInItOnTheVehiclesFrame) {
  tools::TestPlayer inside, beyond;
  for (auto& [player, y] : {std::pair<Player*, float>{&inside, 1.5f}, {&beyond, 4.0f}}) {
    CMatrix at = _Mat_Data;
    at.m[3][1] = y;
    player->SetTMLocalToWorld(at);
    player->GetReviveManager().Init(3, 3);
    // Above the box's half height: only a box raised by it holds them.
    m_world.AddFixedBox(hkVector4(0.2f, 0.2f, 0.2f), hkVector4(0.0f, y, 1.6f), CLSN_ID_ALL,
                        static_cast<const SceneNode*>(player));
  }
  hkRigidBody* body = m_vehicle->GetChassisBody();
  ASSERT_NE(body, nullptr);
  const SGameLoopHooks savedLoopHooks = GetGameLoopHooks();
  InstallGameLoopHooks();
  g_logicalFrameNum = m_vehicle->GetFrameSlot() + 1;  // not its frame, and no camera near
  body->setLinearVelocity(hkVector4(0.0f, 1.0f, 0.0f, 0.0f));
  m_vehicle->BeginUpdate(1.0f);
  EXPECT_FALSE(m_vehicle->IsRunOverDone());
  g_logicalFrameNum = m_vehicle->GetFrameSlot();
  body->setLinearVelocity(hkVector4(0.0f, 1.0f, 0.0f, 0.0f));
  m_vehicle->BeginUpdate(1.0f);
  EXPECT_TRUE(m_vehicle->IsRunOverDone());
  EXPECT_EQ(inside.GetReviveManager().GetRevives(), 0);
  EXPECT_EQ(beyond.GetReviveManager().GetRevives(), 3);
  g_logicalFrameNum = 0;
  SetGameLoopHooks(savedLoopHooks);
}

// Every update the controller hands port 0's four axes, scaled to [-1, 1] and widened by the
// bi-axial scale, and its three buttons to the vehicle; other ports are not read.
TEST_F(OneVehicle, TheControllerHandsPortZerosAxesAndButtonsToTheVehicle) {
  g_inputMgr.SetController(0, 0);
  g_inputMgr.SetController(1, 1);
  const std::pair<int, int> port0[] = {{156, 127}, {157, -45}, {158, 0}, {159, 90}, {23, 1}, {18, 0}, {16, 1}};
  for (const auto& [event, value] : port0) g_inputMgr.SetValueForTest(0, event, value);
  g_inputMgr.SetValueForTest(1, 158, 127);
  g_inputMgr.SetValueForTest(1, 18, 1);
  m_vehicle->BeginUpdate(1.0f);
  g_inputMgr.Reset();
  g_inputMgr.SetController(0, CInputManager::kNoPort);
  g_inputMgr.SetController(1, CInputManager::kNoPort);
  ASSERT_EQ(m_vehicle->axes.size(), 4u);
  EXPECT_FLOAT_EQ(m_vehicle->axes[0], 1.0f);
  EXPECT_NEAR(m_vehicle->axes[1], -45.0f / 127.0f * 1.414f, 1e-5f);
  EXPECT_FLOAT_EQ(m_vehicle->axes[2], 0.0f);
  EXPECT_FLOAT_EQ(m_vehicle->axes[3], 1.0f);
  EXPECT_EQ(m_vehicle->buttons, (std::vector<bool>{true, false, true}));
}

TEST(VehicleController, BiAxialScaleWidensAndClamps) {
  const float cases[][2] = {{0.0f, 0.0f}, {0.5f, 0.707f}, {0.8f, 1.0f}, {-0.9f, -1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CVehicleController::DoBiAxialScale(c[0]), c[1]) << c[0];
}

}  // namespace
