// Delivery of messages through the receiver registry: selection by group, at most once per
// post, never to the sender, receivers destroyed or posts nested during delivery.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "statemachine/eventreceiver.h"

namespace {

// Files small receivers in the global registry, posts messages to chosen groups and compares this
// shared log with the expected deliveries in order. A Receiver registers itself when built and
// removes itself when destroyed, so its scope decides who can be reached. Its onEvent hook lets a
// test delete receivers, add them or post again in the middle of a delivery. After each test the
// fixture checks that the registry is empty, so entries cannot leak into the next one.
std::vector<std::string> g_eventLog;

class Receiver : public IEventReceiver {
 public:
  Receiver(std::string name, std::vector<uint32_t> groups, BSObject* object = nullptr)
      : m_name(std::move(name)), m_groups(std::move(groups)), m_object(object) {
    // Done in the body, once the groups are stored, because the registry files a receiver by the
    // groups it reports.
    EventReceivers::Add(*this);
  }
  ~Receiver() override { EventReceivers::Remove(*this); }

  void HandleEventOrMessage(IEvent& event) override {
    g_eventLog.push_back(m_name + ":" + std::to_string(event.GetUID()));
    // Runs after the log entry, so whatever a nested post logs comes behind the entry that caused
    // it.
    if (onEvent) onEvent(event);
  }
  BSObject* GetBSObject() const override { return m_object; }
  int GetNumBroadcastGroups() const override { return int(m_groups.size()); }
  // The index must lie below GetNumBroadcastGroups.
  uint32_t GetBroadcastGroup(int i) const override { return m_groups[i]; }

  std::function<void(IEvent&)> onEvent;

 private:
  std::string m_name;
  std::vector<uint32_t> m_groups;
  BSObject* m_object;
};

class EventReceiversTest : public ::testing::Test {
 protected:
  void SetUp() override { g_eventLog.clear(); }
  // Receivers local to a test are gone by now, so an entry found here belongs to one that was not
  // destroyed.
  void TearDown() override { EXPECT_TRUE(EventReceivers::s_receivers.empty()); }
};

// Gives the message exactly as much room as it has targets. An empty list makes room 0, which
// addresses everyone; a message with room but no target added is dropped instead.
void Post(uint32_t id, std::vector<uint32_t> groups) {
  MessageEvent message(id, int(groups.size()));
  for (uint32_t g : groups) message.AddTargetBroadcastGroup(g);
  message.Send();
}

TEST_F(EventReceiversTest, EveryoneMessageReachesEachReceiverOnceInGroupOrder) {
  Receiver nine("nine", {9});
  Receiver twice("twice", {7, 3});
  Receiver none("none", {});
  Post(42, {});
  // The receivers were built in the opposite order. The walk goes up the groups: none under 0,
  // twice under 3, nine under 9; the entry of twice under 7 is passed over.
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"none:42", "twice:42", "nine:42"}));
}

TEST_F(EventReceiversTest, ZeroAmongTargetsMeansEveryone) {
  Receiver a("a", {5});
  Receiver b("b", {6});
  Receiver none("none", {});
  Post(1, {5, 0});
  // The 0 widens the message to b, which is in neither target group.
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"none:1", "a:1", "b:1"}));
}

TEST_F(EventReceiversTest, GroupMessageSelectsByGroupOncePerReceiver) {
  Receiver both("both", {7, 9});
  Receiver seven("seven", {7});
  Receiver nine("nine", {9});
  Receiver none("none", {});  // filed under 0: only everyone-messages reach it
  Post(2, {9, 7});
  // Targets are served in the order given, 9 before 7, and entries within a group in the order
  // they were added. both is reached through 9 and skipped under 7.
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"both:2", "nine:2", "seven:2"}));
}

TEST_F(EventReceiversTest, GroupsListedTwiceAreFiledTwiceButDeliveredOnce) {
  Receiver dup("dup", {4, 4});
  EXPECT_EQ(EventReceivers::s_receivers.count(4), 2u);
  Post(3, {4});
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"dup:3"}));
}

TEST_F(EventReceiversTest, AddingAPresentTargetLeavesTheMessageUnchanged) {
  // Has room for 3, but the repeated 8 takes no second slot, so the count ends at 2.
  MessageEvent message(5, 3);
  message.AddTargetBroadcastGroup(8);
  message.AddTargetBroadcastGroup(8);
  message.AddTargetBroadcastGroup(2);
  ASSERT_EQ(message.GetNumTargetBroadcastGroups(), 2);
  EXPECT_EQ(message.GetTargetBroadcastGroup(0), 8u);
  EXPECT_EQ(message.GetTargetBroadcastGroup(1), 2u);
}

TEST_F(EventReceiversTest, TargetsBeyondTheRoomAreRefused) {
  MessageEvent small(5, 2);
  for (uint32_t g = 1; g <= 4; ++g) small.AddTargetBroadcastGroup(g);
  EXPECT_EQ(small.GetNumTargetBroadcastGroups(), 2);

  MessageEvent large(5, 12);  // beyond the inline room: its own array
  // Groups 1 to 12 fill the slots, so index 11 holds 12, and 13 to 20 are turned away.
  for (uint32_t g = 1; g <= 20; ++g) large.AddTargetBroadcastGroup(g);
  ASSERT_EQ(large.GetNumTargetBroadcastGroups(), 12);
  EXPECT_EQ(large.GetTargetBroadcastGroup(11), 12u);
}

TEST_F(EventReceiversTest, MessageWithoutTargetsIsDropped) {
  Receiver a("a", {});
  uint32_t stamp = EventReceivers::s_TimeStamp;
  MessageEvent message(9, 3);
  message.Send();
  EXPECT_TRUE(g_eventLog.empty());
  // An unchanged stamp shows that the message is dropped before the counter moves.
  EXPECT_EQ(EventReceivers::s_TimeStamp, stamp);
}

TEST_F(EventReceiversTest, ReceiverDestroyedDuringDeliveryIsSkipped) {
  Receiver first("first", {1});
  auto* victim = new Receiver("victim", {1});
  Receiver last("last", {1});
  // Deletes the very next entry of the group being walked; the walk still has to find its way to
  // last.
  first.onEvent = [&](IEvent&) {
    delete victim;
    victim = nullptr;
  };
  Post(10, {1});
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"first:10", "last:10"}));
}

TEST_F(EventReceiversTest, ReceiverDestroyedInsideANestedPostIsSkippedByTheOuterPost) {
  Receiver first("first", {1});
  Receiver killer("killer", {2});
  auto* victim = new Receiver("victim", {1});
  // The victim is next in line for message 20 but dies while 21 is being delivered, so a removal
  // has to reach every delivery in progress, not just the innermost.
  first.onEvent = [&](IEvent& e) {
    if (e.GetUID() == 20) Post(21, {2});
  };
  killer.onEvent = [&](IEvent&) {
    delete victim;
    victim = nullptr;
  };
  Post(20, {1});
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"first:20", "killer:21"}));
  EXPECT_EQ(EventReceivers::s_pEventList, nullptr);
}

TEST_F(EventReceiversTest, NestedPostIsDeliveredInFullBeforeTheOuterContinues) {
  Receiver a("a", {1});
  Receiver b("b", {1, 2});
  Receiver c("c", {2});
  a.onEvent = [&](IEvent& e) {
    if (e.GetUID() == 30) Post(31, {2});
  };
  Post(30, {1});
  // b gets both messages: having received the nested 31 must not mark it as served for the outer
  // 30.
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"a:30", "b:31", "c:31", "b:30"}));
}

TEST_F(EventReceiversTest, ReceiversAddedDuringDeliveryMissThatPost) {
  Receiver a("a", {1});
  Receiver* added = nullptr;
  a.onEvent = [&](IEvent&) {
    // Files the new receiver in the group being walked. It is deleted at the end of the test,
    // before the empty-registry check.
    if (!added) added = new Receiver("added", {1});
  };
  Post(40, {1});
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"a:40"}));
  delete added;
}

TEST_F(EventReceiversTest, GroupWalkVisitsEntriesNotReceivers) {
  // Serves only as a distinct address to compare; the visitor stores the pointer and does not look
  // behind it.
  int objectA = 0;
  auto* object = reinterpret_cast<BSObject*>(&objectA);
  Receiver two("two", {3, 5}, object);
  Receiver plain("plain", {5});
  std::vector<BSObject*> seen;
  struct Collect : IEventGroupVisitor {
    std::vector<BSObject*>* out;
    void Visit(BSObject* o) override { out->push_back(o); }
  } visitor;
  visitor.out = &seen;
  // Group 0 walks all entries: two is filed under 3 and 5 and shows up twice, and plain is visited
  // with a null object.
  EventReceivers::IterateOnGroupObjects(0, visitor);
  EXPECT_EQ(seen, (std::vector<BSObject*>{object, object, nullptr}));
  seen.clear();
  EventReceivers::IterateOnGroupObjects(5, visitor);
  EXPECT_EQ(seen, (std::vector<BSObject*>{object, nullptr}));
}

// The level-object layer names a script message's sender; delivery skips it.
class ScriptMessage : public MessageEvent {
 public:
  using MessageEvent::MessageEvent;
  // The link's messageSender in the test below undoes this cast before it reads the sender.
  const BSMessageEvent* AsBSMessageEvent() const override { return reinterpret_cast<const BSMessageEvent*>(this); }
  IEventReceiver* sender = nullptr;
};

TEST_F(EventReceiversTest, MessageNeverReturnsToItsSender) {
  Receiver me("me", {1});
  Receiver other("other", {1});
  LevelObjectLink link;
  link.messageSender = [](const BSMessageEvent& m) { return reinterpret_cast<const ScriptMessage&>(m).sender; };
  EventReceivers::SetLevelObjectLink(link);
  // Room 0 addresses everyone, so me would be reached too if it were not the sender.
  ScriptMessage message(50, 0);
  message.sender = &me;
  message.Send();
  // The link is global, so it is cleared before the check to keep it from the tests that follow.
  EventReceivers::SetLevelObjectLink({});
  EXPECT_EQ(g_eventLog, (std::vector<std::string>{"other:50"}));
}

}  // namespace
