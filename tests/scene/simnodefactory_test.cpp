// The sim-node factory: creation by type id, replacement by a later registration and the
// life-cycle broadcasts in type id order.
#include "scene/simnodefactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/sysprint_host.h"
#include "scene_fixture.h"

namespace {

// Filled by the constructors' life-cycle hooks, so its order is the order in which the factory
// called them; it outlives each test, hence the clear in SetUp.
std::vector<std::string> g_heard;

// Hands out its own member node, so comparing the returned pointer tells which registration
// answered.
class NamedConstructor : public ISimNodeConstructor {
 public:
  explicit NamedConstructor(std::string name) : m_name(std::move(name)) {}
  SceneNode* CreateSimNode(unsigned int id) override {
    m_lastId = id;
    return &m_node;
  }
  void OnAssetsLoaded() override { g_heard.push_back("assets " + m_name); }
  void OnShutdown() override { g_heard.push_back("shutdown " + m_name); }
  void OnReset() override { g_heard.push_back("reset " + m_name); }

  std::string m_name;
  // Stays 0 until CreateSimNode runs, so tests pass a nonzero id.
  unsigned int m_lastId = 0;
  LogNode m_node{"made"};
};

// Each test starts with no map, as before the program's first registration, and puts the
// program's own map back afterwards.
class SimNodeFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_ConstructorMap;
    g_ConstructorMap = nullptr;
    g_heard.clear();
  }
  void TearDown() override {
    // Frees just the map: its values are raw pointers to constructors local to the test body,
    // which are already destroyed by now. Deleting null is harmless.
    delete g_ConstructorMap;
    g_ConstructorMap = m_saved;
    SysPrintMsgSetVerbose(false);
  }
  std::map<uint32_t, ISimNodeConstructor*>* m_saved = nullptr;
};

TEST_F(SimNodeFactoryTest, CreatingBeforeAnyRegistrationPrintsAndAnswersNull) {
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CSimNodeFactory::CreateSimNode(0x0D4B7D42, 0x1234), nullptr);
  // The ids print in hex without leading zeros: 0x0D4B7D42 appears as d4b7d42.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't create sim node of type d4b7d42 named 1234"),
            std::string::npos);
  CSimNodeFactory::RegisterAssets();  // nothing to tell, nothing to fail
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(SimNodeFactoryTest, TheLaterRegistrationOfATypeWins) {
  NamedConstructor first("first"), second("second");
  SimNodeConstructorRegistrationObject a(7, &first);
  SimNodeConstructorRegistrationObject b(7, &second);
  EXPECT_EQ(CSimNodeFactory::CreateSimNode(7, 0xABCD), &second.m_node);
  EXPECT_EQ(second.m_lastId, 0xABCDu);
  EXPECT_EQ(first.m_lastId, 0u);
  // Here a map exists but holds no type 8, unlike the first test, where there is no map.
  EXPECT_EQ(CSimNodeFactory::CreateSimNode(8, 1), nullptr);
  CSimNodeFactory::Reset();
  // The single entry shows that the replaced constructor gets no broadcast either.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"reset second"}));
}

TEST_F(SimNodeFactoryTest, BroadcastsRunInUnsignedTypeIdOrder) {
  NamedConstructor high("high"), top("top"), max("max"), zero("zero");
  // Registration order differs from id order, and signed keys would give high, top, zero, max,
  // since 0x80000000 and 0xFFFFFFFF would be negative.
  SimNodeConstructorRegistrationObject a(0x80000000u, &high);
  SimNodeConstructorRegistrationObject b(0x7FFFFFFFu, &max);
  SimNodeConstructorRegistrationObject c(0xFFFFFFFFu, &top);
  SimNodeConstructorRegistrationObject d(0, &zero);
  CSimNodeFactory::RegisterAssets();
  CSimNodeFactory::Shutdown();
  // Shutdown runs in the same ascending order as loading, not in reverse.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"assets zero", "assets max", "assets high", "assets top",
                                               "shutdown zero", "shutdown max", "shutdown high", "shutdown top"}));
}

}  // namespace
