// The quick-chat menu tree: walking it from the root through every page gives each page's labels,
// and each leaf the message its label names.
#include "userinterface/commintent_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TMH = TextMessageHandler;
using Item = MenuSys::MenuItem<CommIntent::CSM>;

// A missing label becomes "(none)", since a std::string must not be made from a null pointer; it
// then shows up as a plain mismatch in the comparison.
std::vector<std::string> Labels(const Item* menu) {
  std::vector<std::string> labels;
  for (int slot = 0; slot < 4; ++slot) {
    const char* label = menu->GetTransitionName(slot);
    labels.push_back(label ? label : "(none)");
  }
  return labels;
}

// Gives -1 both for a slot without an item and for an item without data, which is how a slot that
// opens a further page looks.
int MessageAt(const Item* menu, int slot) {
  const Item* leaf = menu->GetMenuItem(slot);
  return leaf && leaf->GetData() ? leaf->GetData()->GetMessage() : -1;
}

TEST(CommIntent, AWalkThroughTheTreeGivesTheLabelsOfEachPage) {
  CommIntent::Manager* manager = CommIntent::AllocateMenuManager();
  ASSERT_NE(manager, nullptr);
  Item* root = manager->GetCurrent();
  ASSERT_EQ(root, CommIntent::BuildCommunicateIntentMenu());  // built once, shared
  EXPECT_EQ(root->GetData(), nullptr);
  EXPECT_EQ(Labels(root), (std::vector<std::string>{"Chat", "Taking Fire!", "Requests", "Statements"}));
  EXPECT_EQ(MessageAt(root, 1), TMH::MH_TAKING_FIRE);

  struct Page {
    std::vector<int> path;  // slots taken from the root
    std::vector<std::string> labels;
    std::vector<int> messages;  // -1 where the slot opens a page
  };
  // Each path is taken slot by slot from the root. {2, 2} goes through "Requests" to its "MORE"
  // page, whose slot 0 is "Affirmative" with message 6.
  const Page pages[] = {
      {{2}, {"Cover Me", "Need Backup", "MORE", "Follow Me"}, {2, 3, -1, 1}},
      {{2, 2}, {"Affirmative", "No", "I'm on defense", "I'm on offense"}, {6, 7, 4, 5}},
      {{3}, {"Target in sight", "Sniper!", "Enemy Spotted", "MORE"}, {9, 10, 8, -1}},
      {{3, 3}, {"Area Clear", "On my way", "Fire in the Hole!", "Take Cover"}, {13, 14, 11, 12}},
      {{0}, {"MORE", "Nice Shot!", "Hello All!", "Good Game!"}, {-1, 17, 15, 16}},
      {{0, 0}, {"Thanks", "Leaving the game", "Cheer", "Sorry"}, {20, 21, 18, 19}},
  };
  for (const Page& page : pages) {
    manager->Reset();
    // SetCurrent moves the manager down one page, so Reset has to come first or the path would
    // start from the previous case's page.
    for (int slot : page.path) manager->SetCurrent(manager->GetCurrent()->GetMenuItem(slot));
    const Item* menu = manager->GetCurrent();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Labels(menu), page.labels);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(MessageAt(menu, slot), page.messages[size_t(slot)]) << slot;
    // Slots just outside 0 to 3 must give null on either side.
    EXPECT_EQ(menu->GetMenuItem(4), nullptr);
    EXPECT_EQ(menu->GetTransitionName(-1), nullptr);
  }
  CommIntent::Manager* second = CommIntent::AllocateMenuManager();
  EXPECT_EQ(second->GetRoot(), root);
  CommIntent::FreeMenuManager(second);
  CommIntent::FreeMenuManager(manager);
  // Checked after both managers are freed: the same root pointer must still come back.
  EXPECT_EQ(CommIntent::BuildCommunicateIntentMenu(), root);  // the tree outlives its managers
}

}  // namespace
