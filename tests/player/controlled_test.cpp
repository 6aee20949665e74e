// Controlled objects own an ordered list of at most four controllers and hand them over whole.
#include <gtest/gtest.h>

#include <vector>

#include "object/treadedvehicle.h"
#include "object/wheeledvehicle.h"
#include "player/player.h"
#include "scene/icontrolled.h"
#include "testing/testplayer.h"

namespace {

// Logs its updates and its destruction.
struct ControlLog {
  std::vector<int> updates;
  std::vector<int> destroyed;
  std::vector<const IControlled*> owners;
};

class LoggingController : public IControlContext {
 public:
  LoggingController(ControlLog& log, int id) : m_log(log), m_id(id) {}
  ~LoggingController() override { m_log.destroyed.push_back(m_id); }
  void PreUpdate(IControlled* owner, float /*dt*/) override {
    m_log.updates.push_back(m_id);
    m_log.owners.push_back(owner);
    if (m_removeOnUpdate) owner->RemoveController(m_removeOnUpdate);
  }
  void PostUpdate(IControlled* /*owner*/) override { m_log.updates.push_back(-m_id); }
  int GetControllerID() const override { return m_id; }

  IControlContext* m_removeOnUpdate = nullptr;

 private:
  ControlLog& m_log;
  int m_id;
};

std::vector<int> Ids(const IControlled& owner) {
  std::vector<int> ids;
  for (int i = 0; i < owner.GetNumControllers(); ++i) ids.push_back(owner.GetController(i)->GetControllerID());
  return ids;
}

TEST(Controlled, ControllersRunInTheOrderAddedAndDieWithTheirOwner) {
  ControlLog log;
  {
    CWheeledVehicle vehicle;
    IControlled& owner = vehicle;
    EXPECT_EQ(owner.AsVehicle(), &vehicle);
    EXPECT_EQ(owner.AsPlayer(), nullptr);
    // A vehicle comes with its own pad controller; the list below is the test's.
    ASSERT_EQ(Ids(owner), (std::vector<int>{0}));
    owner.RemoveController(owner.GetController(0));
    auto* a = new LoggingController(log, 1);
    owner.AddController(a);
    owner.AddController(new LoggingController(log, 2));
    owner.AddController(a);  // already held
    owner.AddController(nullptr);
    owner.AddController(new LoggingController(log, 3));
    EXPECT_EQ(Ids(owner), (std::vector<int>{1, 2, 3}));
    owner.PreUpdateControllers(1.0f);
    owner.PostUpdateControllers();
    EXPECT_EQ(log.updates, (std::vector<int>{1, 2, 3, -1, -2, -3}));
    EXPECT_EQ(log.owners, (std::vector<const IControlled*>{&owner, &owner, &owner}));
    EXPECT_TRUE(log.destroyed.empty());
  }
  EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2, 3}));
}

// The four faults of the list: an index past the count, a fifth controller, removing one the
// list does not hold, and a pass whose controllers change under it.
TEST(Controlled, TheListGuardsItsBounds) {
  ControlLog log;
  IControlled owner;
  for (int id = 1; id <= 4; ++id) owner.AddController(new LoggingController(log, id));
  for (int index : {-1, 4, 5, 100}) EXPECT_EQ(owner.GetController(index), nullptr) << index;

  owner.AddController(new LoggingController(log, 5));  // no room: refused and destroyed
  EXPECT_EQ(owner.GetNumControllers(), 4);
  EXPECT_EQ(log.destroyed, (std::vector<int>{5}));

  auto* stranger = new LoggingController(log, 9);
  owner.RemoveController(stranger);  // not held: left alone
  EXPECT_EQ(log.destroyed, (std::vector<int>{5}));
  delete stranger;

  owner.RemoveController(owner.GetController(1));
  EXPECT_EQ(Ids(owner), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(log.destroyed, (std::vector<int>{5, 9, 2}));

  // The first controller removes the third during the pass: the pass stops there.
  static_cast<LoggingController*>(owner.GetController(0))->m_removeOnUpdate = owner.GetController(2);
  owner.PreUpdateControllers(1.0f);
  EXPECT_EQ(log.updates, (std::vector<int>{1}));
  EXPECT_EQ(Ids(owner), (std::vector<int>{1, 3}));
}

// A player hands his controllers to a vehicle and takes them back; nothing is made or destroyed.
TEST(Controlled, ControllersMoveBetweenOwnersAndBack) {
  ControlLog log;
  tools::TestPlayer player;
  CTreadedVehicle vehicle;
  vehicle.RemoveController(vehicle.GetController(0));  // its own pad controller
  auto* first = new LoggingController(log, 1);
  auto* second = new LoggingController(log, 2);
  player.AddController(first);
  player.AddController(second);
  EXPECT_EQ(player.GetPad(), 1);

  vehicle.AddController(new LoggingController(log, 7));
  vehicle.InheritControllers(&player);
  EXPECT_EQ(Ids(vehicle), (std::vector<int>{7, 1, 2}));
  EXPECT_EQ(player.GetNumControllers(), 0);
  EXPECT_EQ(player.GetPad(), player.GetPlayerIndex());  // no controller: its own index
  EXPECT_EQ(player.GetControllerID(), -1);

  vehicle.RemoveController(vehicle.GetController(0));
  player.InheritControllers(&vehicle);
  EXPECT_EQ(Ids(player), (std::vector<int>{1, 2}));
  EXPECT_EQ(player.GetController(0), first);
  EXPECT_EQ(vehicle.GetNumControllers(), 0);
  EXPECT_EQ(log.destroyed, (std::vector<int>{7}));

  // Only what fits moves; the rest stays with its owner, in order.
  for (int id = 3; id <= 5; ++id) vehicle.AddController(new LoggingController(log, id));
  player.InheritControllers(&vehicle);
  EXPECT_EQ(Ids(player), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Ids(vehicle), (std::vector<int>{5}));
  player.InheritControllers(&player);
  EXPECT_EQ(player.GetNumControllers(), 4);
  EXPECT_EQ(log.destroyed, (std::vector<int>{7}));
}

}  // namespace
