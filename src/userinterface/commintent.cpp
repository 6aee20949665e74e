#include "userinterface/commintent_local.h"

#include <array>
#include <new>

namespace CommIntent {
namespace {

using TMH = TextMessageHandler;

enum Page { kRoot, kRequests1, kRequests2, kStatements1, kStatements2, kChat1, kChat2, kNumPages };

// A slot opens another page or picks a message.
struct Slot {
  bool opensPage;
  int target;  // a Page or a message id
};

// Slots 0 to 3 of each page; the labels are the messages' menu labels, "MORE" opens the next page
// of the same group, and the root names the three groups.
constexpr std::array<std::array<Slot, 4>, kNumPages> kTree = {{
    {{{true, kChat1}, {false, TMH::MH_TAKING_FIRE}, {true, kRequests1}, {true, kStatements1}}},
    {{{false, TMH::MH_COVER_ME}, {false, TMH::MH_NEED_BACKUP}, {true, kRequests2}, {false, TMH::MH_FOLLOW_ME}}},
    {{{false, TMH::MH_AFFIRMATIVE}, {false, TMH::MH_NO}, {false, TMH::MH_ON_DEFENSE}, {false, TMH::MH_ON_OFFENSE}}},
    {{{false, TMH::MH_TARGET_IN_SIGHT}, {false, TMH::MH_SNIPER}, {false, TMH::MH_ENEMY_SPOTTED}, {true, kStatements2}}},
    {{{false, TMH::MH_AREA_CLEAR},
      {false, TMH::MH_ON_MY_WAY},
      {false, TMH::MH_FIRE_IN_THE_HOLE},
      {false, TMH::MH_TAKE_COVER}}},
    {{{true, kChat2}, {false, TMH::MH_NICE_SHOT}, {false, TMH::MH_HELLO_ALL}, {false, TMH::MH_GOOD_GAME}}},
    {{{false, TMH::MH_THANKS}, {false, TMH::MH_LEAVING_GAME}, {false, TMH::MH_CHEER}, {false, TMH::MH_SORRY}}},
}};

// The label of a slot that opens a page from the root; deeper pages are opened by "MORE".
constexpr const char* kGroupLabels[kNumPages] = {nullptr, "Requests", nullptr, "Statements", nullptr, "Chat", nullptr};

struct Tree {
  Menu pages[kNumPages];
  MenuSys::DataMenuItem<CSM>* leaves[TMH::MH_NUM_MESSAGES] = {};

  Tree() {
    for (int m = 0; m < TMH::MH_NUM_MESSAGES; ++m)
      leaves[m] = new (std::nothrow) MenuSys::DataMenuItem<CSM>(CSM(TMH::MHMessageID(m)));
    for (int page = 0; page < kNumPages; ++page) {
      for (int slot = 0; slot < 4; ++slot) {
        const Slot& s = kTree[size_t(page)][size_t(slot)];
        if (s.opensPage)
          pages[page].AddMenuItem(slot, &pages[s.target], page == kRoot ? kGroupLabels[s.target] : "MORE");
        else
          pages[page].AddMenuItem(slot, leaves[s.target], TMH::GetCommMenuLabel(TMH::MHMessageID(s.target)));
      }
    }
  }
  ~Tree() {
    for (auto* leaf : leaves) delete leaf;
  }
};

}  // namespace

MenuSys::MenuItem<CSM>* BuildCommunicateIntentMenu() {
  static Tree tree;
  return &tree.pages[kRoot];
}

Manager* AllocateMenuManager() { return new (std::nothrow) Manager(BuildCommunicateIntentMenu()); }

void FreeMenuManager(Manager* manager) { delete manager; }

}  // namespace CommIntent
