// Navigation points: the level's "NavPoint" records are filed by their number when the
// scripting starts, a later point of a number replacing the earlier, and forgotten with the
// object creators.
#include <gtest/gtest.h>

#include "../ai_script/fixture.h"
#include "ai_script/bsutil.h"
#include "ai_script/objectcreation.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/leveldata.h"
#include "platform/os/persistent.h"
#include "writers/propertyblock.h"

namespace objects_test {
namespace {

constexpr int32_t kNumberKey = 0x11d3633a;

tools::PropRecordDef Point(const char* name, uint32_t number) {
  tools::PropRecordDef r{name, "NavPoint"};
  r.words = {number};
  return r;
}

TEST(NavPoints, FiledByNumberTheLaterReplacingTheEarlier) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  PropertyCreationCallbackObject::InitClass();
  tools::PropertyBlockWriter w;
  w.AddClass({"NavPoint", "", {{kNumberKey, 0, 0}}});
  w.AddClass({"Prop", "", {}});
  w.AddRecord(Point("first3", 3));
  w.AddRecord({"crate", "Prop"});
  w.AddRecord(Point("only1", 1));
  w.AddRecord(Point("second3", 3));
  ArenaBlock properties(w.Build());
  auto root = tools::PropTreeItem::Node(0.0f, 0, tools::PropTreeItem::Leaf({}), tools::PropTreeItem::Leaf({}));
  ArenaBlock tree(tools::BuildPropTree(*root));
  Level::InitClass();
  Level::LevelSpecificData* data = Level::GetLevelData();
  ASSERT_NE(data, nullptr);
  data->m_propertyBlock = {properties.data(), uint32_t(properties.size())};
  data->m_propBspTree = {tree.data(), uint32_t(tree.size())};

  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  ASSERT_EQ(GetNumTriggers(), 4);
  EXPECT_EQ(GetNavPoint(1), GetTrigger(2));
  EXPECT_EQ(GetNavPoint(3), GetTrigger(3));
  EXPECT_EQ(GetNavPoint(2), nullptr);
  // A nav point is data only: no behaviour object is made for it.
  EXPECT_EQ(GetTrigger(0)->GetBSObject(), nullptr);

  BSUtilShutdownScriptingSystem();
  EXPECT_EQ(GetNavPoint(1), nullptr);
  EXPECT_EQ(GetNavPoint(3), nullptr);
  data->m_propertyBlock = data->m_propBspTree = AssetRef{};
  OSHostUnmapPersistent();
}

}  // namespace
}  // namespace objects_test
