// A smart object whose state names a rig collection carries a copy of the level's template
// collection, placed and hooked where the object stands, while it is in that state.
#include <gtest/gtest.h>

#include "ai/runtimerig.h"
#include "ai/runtimerigprivate.h"
#include "sobtest.h"
#include "testing/resourcestream.h"
#include "writers/runtimerigs.h"

namespace {

using namespace sobtest;
using AI::RuntimeRig::IRigCollection;
using AI::RuntimeRig::RigManager;

// Loads the rig templates and starts the rig manager before the smart-object definitions, so the
// collection crate.rigs is in place when a test makes a crate whose initial state names it.
class SobRigCollections : public SobTest {
 protected:
  void SetUp() override {
    SobTest::SetUp();
    RigManager::InitClass();
    tools::RigDefinitionDesc cover{Crc("sobrig.cover"), AI::RuntimeRig::kRigTypeCover, 0, 1.0f, 0, 0, false, {}};
    tools::RigDesc front;
    front.name = Crc("sobrig.front");
    front.collection = Crc("crate.rigs");
    front.definition = cover.name;
    front.position = {0.0f, 1.0f, 0.0f};
    // Copying front keeps the same collection and definition; only the name and position differ,
    // so crate.rigs ends up with two rigs.
    tools::RigDesc side = front;
    side.name = Crc("sobrig.side");
    side.position = {1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
        {tools::RigDefinitionResource(cover), tools::RigCollectionResource({Crc("crate.rigs"), 0.0f, 0}),
         tools::RigResource(true, front), tools::RigResource(true, side)})));
    RigManager::Startup();

    LevelStream s;
    s.State("Sheltering", {Flag(kStateInitial), tools::CRCField(Crc("RuntimeRigs"), Crc("crate.rigs"))},
            {"t_strip", "t_lose"});
    s.State("Bare", {});
    // No collection of this name is loaded, so the state has the field but the lookup finds
    // nothing.
    s.State("Lost", {tools::CRCField(Crc("RuntimeRigs"), Crc("sobrig.none"))});
    s.Transition("t_strip", "Bare", "Strip");
    s.Transition("t_lose", "Lost", "Lose");
    s.Definition("crate", 10, {"Sheltering", "Bare", "Lost"});
    Load(s.Build());
  }
  void TearDown() override {
    // The base fixture is torn down first, while the rig manager is still running.
    SobTest::TearDown();
    RigManager::Shutdown();
  }
};

TEST_F(SobRigCollections, AStateWithRigsCarriesAHookedCopyUntilTheObjectLeavesIt) {
  SmartObject::Instance* crate = Make("crate");
  ASSERT_NE(crate, nullptr);
  IRigCollection* rigs = crate->GetRigCollection();
  ASSERT_NE(rigs, nullptr);
  EXPECT_EQ(rigs->GetNumRigs(), 2);
  EXPECT_EQ(rigs->GetFlags(), AI::RuntimeRig::kRigFlagHooked);
  EXPECT_EQ(rigs->GetEventReceiver(), static_cast<IEventReceiver*>(crate));
  for (const AI::RuntimeRig::RigInstancePrivate* rig = rigs->GetFirstRig(); rig; rig = rig->GetNext()) {
    // The mask compares the low eight flag bits alone; within them each rig is dynamic as well as
    // hooked, while the collection's own flags are hooked and nothing else.
    EXPECT_EQ(rig->GetFlags() & 0xff, AI::RuntimeRig::kRigFlagHooked | AI::RuntimeRig::kRigFlagDynamic);
    EXPECT_EQ(rig->GetEventReceiver(), static_cast<IEventReceiver*>(crate));
    EXPECT_EQ(rig->GetType(), AI::RuntimeRig::kRigTypeCover);
  }
  // Bare has no RuntimeRigs field, so entering it leaves the crate without a collection.
  Send(*crate, "Strip");
  EXPECT_EQ(crate->GetRigCollection(), nullptr);
}

TEST_F(SobRigCollections, AStateNamingACollectionTheLevelLacksCarriesNone) {
  SmartObject::Instance* crate = Make("crate");
  ASSERT_NE(crate, nullptr);
  // Checked before the change so that the null below proves the first copy was given up, not that
  // the crate never had one.
  ASSERT_NE(crate->GetRigCollection(), nullptr);
  // Unlike Bare, Lost does name a collection; the failed lookup must give null and not keep the
  // previous state's copy.
  Send(*crate, "Lose");
  EXPECT_EQ(crate->GetRigCollection(), nullptr);
}

}  // namespace
