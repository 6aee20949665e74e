#pragma once
// Vehicles over written smart-object definitions, vehicle types, tuning and level objects: the
// looks, the tuning reader's callbacks, and the level-object placement the vehicle tests share.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../ai_script/fixture.h"
#include "../smart_object/sobtest.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/stripmanager.h"
#include "loading/xml/gameparser.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "object/treadedvehicle.h"
#include "object/vehiclefactory.h"
#include "object/wheeledvehicle.h"
#include "tests/physics/testworld.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream/vehicletype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"
#include "writers/vehicletuning.h"

namespace vehicletest {

using namespace sobtest;

inline const Xml::GameCallback kVehicleTuning[] = {
    {0x24C51A9C, &Xml::VehicleHandler::ElementStart, &Xml::VehicleHandler::ElementEnd},
    {0, nullptr, nullptr},
};

// A rigid, colliding look whose mesh carries the attach points (name CRC, place); a moving
// look's body is the physics kit's to move.
inline void Look(LevelStream& s, const char* name, std::vector<std::pair<uint32_t, CVector3>> points,
                 bool moving = false, std::vector<tools::StreamField> extra = {}) {
  tools::StaticMeshDesc mesh;
  for (const auto& [id, at] : points) {
    mesh.attachNodes.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1});
    mesh.attachNodeIds.push_back(id);
  }
  const std::string asset = std::string(name) + ".msh";
  s.Asset(asset.c_str(), tools::WriteStaticMesh(mesh).record);
  const std::string state = std::string(name) + "_state";
  std::vector<tools::StreamField> fields = {tools::TextField(kStateMeshType, "Rigid"),
                                            tools::CRCField(kStateMeshFile, sobtest::Crc(asset.c_str())),
                                            Flag(kStateInitial), Flag(kStateCollision)};
  if (moving) fields.push_back(Flag(kStateMotion));
  fields.insert(fields.end(), extra.begin(), extra.end());
  s.State(state.c_str(), fields);
  s.Definition(name, 100, {state.c_str()});
}

// A skinned, colliding, moving look over a skeleton of the given joints (name, still place),
// each a child of the first, which stands at the origin.
inline void SkinnedLook(LevelStream& s, const char* name, std::vector<std::pair<const char*, CVector3>> joints) {
  std::vector<tools::SkeletonJointDesc> desc = {{"root", {}, -1}};
  desc[0].skin.GetSlot(0);
  for (const auto& [joint, at] : joints) {
    CMatrix skin;
    skin.BuildTrans(CVector3(-at.x, -at.y, -at.z));
    desc.push_back({joint, skin, 0});
    desc.back().stillTranslation = at;
  }
  const std::string base = name;
  s.Asset((base + ".skl").c_str(), tools::WriteSkeleton(desc));
  s.Asset((base + ".skn").c_str(), {7, 7, 7, 7});
  s.LOD((base + "_lod").c_str(), {tools::CRCField(kLODSkeletalMesh, sobtest::Crc((base + ".skn").c_str()))});
  s.State((base + "_state").c_str(),
          {tools::TextField(kStateMeshType, "Skinned"), tools::CRCField(kStateLODLevel, sobtest::Crc((base + "_lod").c_str())),
           tools::CRCField(kStateSkeleton, sobtest::Crc((base + ".skl").c_str())), Flag(kStateInitial),
           Flag(kStateCollision), Flag(kStateMotion)});
  s.Definition(name, 100, {(base + "_state").c_str()});
}

class VehicleFixture : public SobTest {
 protected:
  void SetUp() override {
    SobTest::SetUp();
    VehicleFactory::InitClass();
  }
  void TearDown() override {
    LevelEnd();
    CStripManager::Shutdown();  // after the vehicles have freed their marks
    if (m_scripting) {
      BSUtilShutdownScriptingSystem();
      BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
      if (Level::LevelSpecificData* data = Level::GetLevelData()) data->m_propertyBlock = AssetRef{};
    }
    SobTest::TearDown();
  }

  // A strip type named `name` for the vehicles' marks, never fading, and the level's pool.
  static void LoadMarks(const char* name) {
    CStripManager::InitClass();
    const uint32_t id = sobtest::Crc(name);
    Load(tools::WriteResourceStream({{id,
                                      Velmora::ResourceManager::Id("StripType").GetValue(),
                                      {tools::IntField(tools::RendererFieldId("StripType", "ObjectType"), int32_t(id)),
                                       tools::IntField(tools::RendererFieldId("StripType", "maxStrips"), 256)}}}));
    Level::InitClass();
    Level::GetLevelData()->m_stripPoolSize = 1024;
    CStripManager::GetSingleton().Init();
  }

  static void LoadTuning(const std::string& tuning) {
    Xml::SetGameCallbacks(kVehicleTuning);
    Xml::GameParser parser;
    ASSERT_TRUE(parser.ParseBuffer(tuning.data(), int(tuning.size()), Xml::PARSE_FINAL));
    Xml::SetGameCallbacks(nullptr);
  }
  // As at a level's end: the scene lets go of the vehicles before their pools free them.
  static void LevelEnd() {
    CDestructorQueue::Clear();
    CScene::Reset();
    VehicleFactory::Shutdown();
  }
  // The level objects of the block become triggers; vehicle objects build their vehicles.
  void PlaceLevelObjects(tools::PropertyBlockWriter& w) {
    m_properties = std::make_unique<ArenaBlock>(w.Build());
    Level::InitClass();
    Level::GetLevelData()->m_propertyBlock = {m_properties->data(), uint32_t(m_properties->size())};
    m_scripting = true;
    PropertyCreationCallbackObject::InitClass();
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    ASSERT_GT(GetNumTriggers(), 0);
  }
  static tools::PropFieldRecord Placed(const char* name, const char* kind, const char* type, float x, float z = 0.0f) {
    tools::PropFieldRecord r(name, kind);
    r.At(x, 0.0f, z).Crc(kVehicleTypeProperty, type);
    return r;
  }
  static CVehicle* VehicleOf(int trigger) {
    TriggerObject* t = GetTrigger(trigger);
    for (GameObjectFactory* pool : {&g_wheeledVehicleFactory, &g_treadedVehicleFactory}) {
      for (auto it = pool->Begin(); !it.IsDone(); ++it) {
        auto* vehicle = it->serial ? dynamic_cast<CVehicle*>(it->object) : nullptr;
        if (vehicle && vehicle->GetAssociatedTrigger() == t) return vehicle;
      }
    }
    return nullptr;
  }

  PhysicsTestWorld m_world;
  std::unique_ptr<ArenaBlock> m_properties;
  bool m_scripting = false;
};

}  // namespace vehicletest
