// What objects rely on of script messages and events: StateMachines::PostMessage reaching a
// group or everyone with the sender's identity and data, and BSObjectTriggerEvent doing
// nothing for a missing object.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "scene/scenenode.h"
#include "statemachine/eventreceiver.h"

namespace {

class GroupReceiver : public IEventReceiver {
 public:
  explicit GroupReceiver(std::vector<uint32_t> groups) : m_groups(std::move(groups)) { EventReceivers::Add(*this); }
  ~GroupReceiver() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& event) override {
    m_heard.push_back(event.GetUID());
    if (const BSMessageEvent* message = event.AsBSMessageEvent()) m_last = *message;
  }
  int GetNumBroadcastGroups() const override { return int(m_groups.size()); }
  uint32_t GetBroadcastGroup(int i) const override { return m_groups[size_t(i)]; }

  std::vector<uint32_t> m_groups;
  std::vector<uint32_t> m_heard;
  struct {
    BSObject* from = nullptr;
    TriggerObject* trigger = nullptr;
    BSObject* other = nullptr;
    const void* data = nullptr;
    void operator=(const BSMessageEvent& m) {
      from = m.m_pFrom;
      trigger = m.m_pFromTrigger;
      other = m.m_pOther;
      data = m.GetData();
    }
  } m_last;
};

// StateMachines::PostMessage(message, groups, sender, sender's level object, other, data): the
// message reaches the receivers of the group (group 0: every receiver) at once, carrying the
// sender, its level object, the other object and the data.
TEST(ScriptServices, PostMessageReachesAGroupOrEveryoneWithTheSendersIdentity) {
  GroupReceiver five({5}), seven({7});
  StateMachines machines("Sender");
  BSObject sender, other;
  TriggerObject levelObject;
  int data = 0;

  machines.PostMessage(0x4f1066fb, 5, &sender, &levelObject, &other, &data);
  ASSERT_EQ(five.m_heard.size(), 1u);
  EXPECT_TRUE(seven.m_heard.empty());
  EXPECT_EQ(five.m_heard[0], 0x4f1066fbu);
  EXPECT_EQ(five.m_last.from, &sender);
  EXPECT_EQ(five.m_last.trigger, &levelObject);
  EXPECT_EQ(five.m_last.other, &other);
  EXPECT_EQ(five.m_last.data, &data);

  machines.PostMessage(0x12, 0, &sender, &levelObject, &sender, nullptr);
  ASSERT_EQ(five.m_heard.size(), 2u);
  ASSERT_EQ(seven.m_heard.size(), 1u);
  EXPECT_EQ(seven.m_heard[0], 0x12u);
  EXPECT_EQ(seven.m_last.other, &sender);
}

// BSSendMessageToList keeps its landed order (message, sender, other, data, list key): one call
// sends the message to every group of the sender's list field, as callers that walk a group
// list want (triggerobject_test). BSObject's 16-bit back reference is m_id, -1 once its node is
// marked for destruction.

// BSObjectTriggerEvent: nothing for a null object or one without state machines.
TEST(ScriptServices, TriggerEventOnAMissingObjectDoesNothing) {
  GroupReceiver anyone({});
  BSObject plain;
  EXPECT_FALSE(BSObjectTriggerEvent(nullptr, 1, nullptr, nullptr));
  EXPECT_FALSE(BSObjectTriggerEvent(&plain, 1, nullptr, nullptr));
  EXPECT_TRUE(anyone.m_heard.empty());
}

// A level object asked for a field it lacks: TriggerObject::GetCRC and GetEnum answer 0 (the
// team key 0x64d20921 among them) and GetList an empty list. (The caller's "null or count 0"
// reads the same: every caller takes the count.) FlexProp's absent results are in
// propertyblock_test.
TEST(ScriptServices, ALevelObjectWithoutAFieldAnswersZeroAndAnEmptyList) {
  TriggerObject levelObject;
  EXPECT_EQ(levelObject.GetCRC(0x64d20921u), 0u);
  EXPECT_EQ(levelObject.GetEnum(0x64d20921u), 0u);
  const FlexPropList* list = levelObject.GetList(0xcdc15faau);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_STREQ(levelObject.GetFlexProp().GetString(0x2b6e9740), "");
}

// GetAvatarFromBSObject: through the level object's carrier and its scene node; null wherever
// the chain stops.
class AvatarNode : public SceneNode {
 public:
  IAvatarContext* AsAvatarContext() override { return m_avatar; }
  IAvatarContext* m_avatar = nullptr;
};

TEST(ScriptServices, TheAvatarOfALevelObjectIsFoundThroughItsCarrier) {
  BSObject object;
  EXPECT_EQ(GetAvatarFromBSObject(nullptr), nullptr);
  EXPECT_EQ(GetAvatarFromBSObject(&object), nullptr);  // no carrier
  BSGO_Player carrier;
  object.m_pOwner = &carrier;
  EXPECT_EQ(GetAvatarFromBSObject(&object), nullptr);  // no scene node
  AvatarNode node;
  carrier.m_node.Set(&node);
  EXPECT_EQ(GetAvatarFromBSObject(&object), nullptr);  // a node that is no avatar
  // Only the pointer's identity matters here.
  alignas(8) static unsigned char avatarStandIn[8];
  node.m_avatar = reinterpret_cast<IAvatarContext*>(avatarStandIn);
  EXPECT_EQ(GetAvatarFromBSObject(&object), node.m_avatar);
  carrier.m_node.Reset();
}

}  // namespace
