// HUD objects and the HUD manager: placement against views and parents, fades, visibility of
// nodes and subtrees, events, linking, the mode lists, the weapon panel and who destroys what.
#include "userinterface/hudobject.h"

#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "hud_fixture.h"
#include "player/player.h"
#include "testing/testplayer.h"
#include "userinterface/compass.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudvisibility_local.h"
#include "userinterface/overheatmeter_local.h"
#include "userinterface/spriteobject.h"

namespace {

using hudtest::HudTest;

// A HUD object that records what reaches it.
class Recorder : public HudObject {
 public:
  // The log is optional: with a null pointer nothing is written, which suits tests that need just
  // ids and a tree. A log that is given must outlive the object, because the destructor writes to
  // it too.
  explicit Recorder(int id, std::vector<std::string>* log = nullptr) : HudObject(id), m_log(log) {}
  ~Recorder() override { Note("destroyed"); }
  // The note goes in before the base class runs, and the base class update is what reaches the
  // children, so a parent's entry stands ahead of its children's in the log.
  void Update(float dt, IAvatarContext* ctx) override {
    Note("update");
    HudObject::Update(dt, ctx);
  }
  void Draw() override {
    // The entry depends on m_visible, so a call on a hidden object leaves no trace in the log,
    // while the base Draw is called either way.
    if (m_visible) Note("draw");
    HudObject::Draw();
  }
  void SendEvent(int event, void** args) override {
    Note("event " + std::to_string(event));
    HudObject::SendEvent(event, args);
  }

 private:
  // Entries start with the id, so one log shared by several recorders gives the order across all
  // of them: object 2 receiving event 7 writes "2 event 7".
  void Note(const std::string& what) {
    if (m_log) m_log->push_back(std::to_string(m_id) + " " + what);
  }
  std::vector<std::string>* m_log;
};

class HudObjectTest : public HudTest {};

// ---- Placement.

TEST_F(HudObjectTest, ScreenAlignmentPlacesTheObjectInItsViewAndItsSafeArea) {
  // A 50 x 40 object is 100 x 60 on the screen (scales 2 and 1.5); the safe area is 20 and 15 in.
  struct Case {
    const char* what;
    int view;
    uint32_t flags;
    // The expected position counts from the view's own corner. View 4 is 320 wide, so its right
    // edge gives 320 - 100 - 20 = 200, where the whole screen gives 520. The values 7 and 9 are
    // the starting position and mark an axis without a flag.
    float x, y;
  } cases[] = {
      {"top left of the screen", 0, HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT, 20, 15},
      {"bottom right of the screen", 0, HudObject::SCREEN_BOTTOM | HudObject::SCREEN_RIGHT, 640 - 100 - 20,
       480 - 60 - 15},
      {"centred", 0, HudObject::SCREEN_VCENTRE | HudObject::SCREEN_HCENTRE, 320 - 50, 240 - 30},
      {"the centre wins over the edges", 0, 0x3f, 320 - 50, 240 - 30},
      {"top wins over bottom", 0, HudObject::SCREEN_TOP | HudObject::SCREEN_BOTTOM, 7, 15},
      {"right of a right-hand view touches the screen edge", 4, HudObject::SCREEN_RIGHT, 320 - 100 - 20, 9},
      {"right of a left-hand view does not", 3, HudObject::SCREEN_RIGHT, 320 - 100, 9},
      {"left of a right-hand view does not", 4, HudObject::SCREEN_LEFT, 0, 9},
      {"top of the lower half does not", 2, HudObject::SCREEN_TOP, 7, 0},
      {"bottom of the lower half does", 2, HudObject::SCREEN_BOTTOM, 7, 240 - 60 - 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The view has to be set before Update, which does the placing. The same flag gives another
    // result in another view: SCREEN_RIGHT ends at x 200 in view 4 but at 220 in view 3.
    CameraForView(c.view);
    SpriteObject object(1);
    object.SetSize(50, 40);
    object.SetPosition(CVector3(7.0f, 9.0f, 0.0f));
    object.SetScreenAlign(c.flags);
    object.Update(1.0f, &m_avatar);
    EXPECT_FLOAT_EQ(object.GetPosition().x, c.x);
    EXPECT_FLOAT_EQ(object.GetPosition().y, c.y);
    // Placing the object clears its mark, so later updates leave the position alone until
    // something marks it again.
    EXPECT_FALSE(object.NeedsUpdate());
  }
}

// The offset is given in unscaled units like the size: (3, 4) becomes (6, 6) with the scales 2 and
// 1.5, which moves the object from the safe corner (20, 15) to (26, 21).
TEST_F(HudObjectTest, TheOffsetIsScaledAndAddedOnlyToAnAlignedObject) {
  SpriteObject object(1);
  object.SetSize(50, 40);
  object.SetOffset(CVector3(3.0f, 4.0f, 0.0f));
  object.SetPosition(CVector3(7.0f, 9.0f, 0.0f));
  // No avatar context is passed here, and placement still works with the screen's scales and safe
  // area, as the aligned case below shows.
  object.Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(object.GetPosition().x, 7.0f) << "no alignment: the position stays, without the offset";
  EXPECT_FLOAT_EQ(object.GetPosition().y, 9.0f);
  object.SetScreenAlign(HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT);
  object.Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(object.GetPosition().x, 20.0f + 3.0f * 2.0f);
  EXPECT_FLOAT_EQ(object.GetPosition().y, 15.0f + 4.0f * 1.5f);
  // If this update placed the object relative to where it already stands, the offset would be
  // added twice and x would read 32.
  object.Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(object.GetPosition().x, 26.0f) << "placed again only when marked";
}

TEST_F(HudObjectTest, ParentAlignmentPlacesTheObjectAroundItsParent) {
  // The parent is 40 x 20 (80 x 30 on the screen) at (100, 50); the child 10 x 10 (20 x 15).
  struct Case {
    uint32_t flags;
    float x, y;
  } cases[] = {
      {HudObject::PARENT_ABOVE | HudObject::PARENT_LEFTOF, 100 - 20, 50 - 15},
      {HudObject::PARENT_BELOW | HudObject::PARENT_RIGHTOF, 100 + 80, 50 + 30},
      {HudObject::PARENT_VCENTRE | HudObject::PARENT_HCENTRE, 100 + 40 - 10, 50 + 15 - 7.5f},
      {HudObject::PARENT_TOPS | HudObject::PARENT_LEFTS, 100, 50},
      {HudObject::PARENT_BOTTOMS | HudObject::PARENT_RIGHTS, 100 + 80 - 20, 50 + 30 - 15},
      {HudObject::PARENT_VCENTRE | HudObject::PARENT_ABOVE | HudObject::PARENT_HCENTRE | HudObject::PARENT_RIGHTS,
       100 + 40 - 10, 50 + 15 - 7.5f},
      {HudObject::PARENT_ABOVE | HudObject::PARENT_BELOW, 5, 50 - 15},  // no horizontal bit: x stays
  };
  // Each pass has its own manager, whose destructor destroys both objects, so the ids 1 and 2 can
  // be used again in the next pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HudManager manager;
    auto* parent = new SpriteObject(1);
    auto* child = new SpriteObject(2);
    manager.Add(parent, HudManager::HUD_MODE_NORMAL);
    manager.Add(child, HudManager::HUD_MODE_NORMAL);
    parent->SetSize(40, 20);
    parent->SetPosition(CVector3(100.0f, 50.0f, 0.0f));
    child->SetSize(10, 10);
    // The start position shows through on an axis that no parent flag sets. In the last case x
    // stays 5, while y becomes 50 - 15 = 35 because above wins over below.
    child->SetPosition(CVector3(5.0f, 6.0f, 0.0f));
    child->SetScreenAlign(HudObject::SCREEN_TOP);  // the parent rule comes first
    manager.Link(1, 2, int(c.flags), 0);
    // One update is enough for both objects: the parent has no alignment and stays at (100, 50),
    // and the child is worked out from there. Centred, it lands at 100 + 40 - 10 = 130 and 50 + 15
    // - 7.5 = 57.5.
    manager.Update(1.0f, nullptr);
    EXPECT_FLOAT_EQ(child->GetPosition().x, c.x);
    EXPECT_FLOAT_EQ(child->GetPosition().y, c.y);
  }
}

// ---- Fades.

TEST_F(HudObjectTest, ABlinkingFadeOfTwoBlinksHidesTheObjectAfterItsSecondFadeOut) {
  SpriteObject object(1);
  // The period of 30 is the length of one fade in one direction. The first update begins at full
  // alpha, so the value at index n has had n steps: 15 gives half of 255, cut to 127, 30 gives 0,
  // 60 is opaque again and 90 ends the second fade-out.
  object.StartBlinkingFade(30.0f, 2);
  std::vector<int> alphas;
  for (int update = 1; update <= 92; ++update) {
    object.Update(1.0f, nullptr);
    alphas.push_back(object.GetColor().a);
    // Reaching alpha 0 does not hide the object by itself. It still counts as visible at the 31st
    // and the 91st update, and the flag changes one update after the last fade-out.
    if (update < 92) {
      EXPECT_TRUE(object.IsVisible()) << update;
    }
  }
  EXPECT_EQ(alphas[0], 255);
  EXPECT_EQ(alphas[15], 127) << "half way down";
  EXPECT_EQ(alphas[30], 0);
  EXPECT_EQ(alphas[60], 255);
  EXPECT_EQ(alphas[90], 0);
  EXPECT_FALSE(object.IsVisible()) << "hidden at the 92nd update";
  EXPECT_EQ(alphas[91], 255) << "with the alpha from before the fade";
  EXPECT_FALSE(object.IsFading());
  // One more update shows that the finished fade is really over and does not begin another round.
  object.Update(1.0f, nullptr);
  EXPECT_EQ(object.GetColor().a, 255);
}

// A request is compared by its period alone: the second call asks for two blinks but has the same
// 30, so it is dropped whole and the endless count of -1 stays. Callers can therefore repeat the
// request while a fade runs.
TEST_F(HudObjectTest, AFadeOfTheRunningPeriodIsNotRestarted) {
  SpriteObject object(1);
  object.StartBlinkingFade(30.0f, -1);
  for (int i = 0; i < 10; ++i) object.Update(1.0f, nullptr);
  const uint8_t alpha = object.GetColor().a;
  object.StartBlinkingFade(30.0f, 2);
  EXPECT_EQ(object.GetBlinkCount(), -1);
  object.Update(1.0f, nullptr);
  // Ten updates make nine steps, so alpha is about 178 by now. A restart would put it back to 255
  // and fail this comparison.
  EXPECT_LT(object.GetColor().a, alpha) << "still dimming";
  // StopFade takes effect at once, without an update: the alpha from before the fade is back and
  // the period is zero.
  object.StopFade();
  EXPECT_EQ(object.GetColor().a, 255);
  EXPECT_EQ(object.GetFadePeriod(), 0.0f);
}

// Hidden and shown again in one frame (a command post's icon): the fade asked for never begins,
// and a later request of the same period does.
TEST_F(HudObjectTest, StoppingAFadeNotYetBegunDropsIt) {
  SpriteObject object(1);
  // An alpha of 200 tells a restored value apart from the 255 at which a fade begins.
  object.SetColor(CColor{10, 20, 30, 200});
  // The request merely waits until the next Update, which begins the fade. StopFade on the next
  // line comes before that, so it has to drop the waiting request as well as a running fade.
  object.StartOneShotFade(4.0f);
  object.StopFade();
  EXPECT_EQ(object.GetFadePeriod(), 0.0f);
  // Ten updates outlast the fade of period 4, which would have hidden the object at the fifth if
  // the request had survived.
  for (int i = 0; i < 10; ++i) object.Update(1.0f, nullptr);
  EXPECT_FALSE(object.IsFading());
  EXPECT_TRUE(object.IsVisible());
  EXPECT_EQ(object.GetColor().a, 200);

  object.StartOneShotFade(4.0f);
  for (int i = 0; i < 5; ++i) object.Update(1.0f, nullptr);
  EXPECT_FALSE(object.IsVisible()) << "the same period starts afresh";

  // A request over a running fade: the stop ends both, with the alpha from before the first.
  object.SetVisibility(true);
  object.StartBlinkingFade(30.0f, -1);
  for (int i = 0; i < 10; ++i) object.Update(1.0f, nullptr);
  // The period differs from the running 30, so this request is not ignored but waits for the next
  // update. Were the stop to end just the running fade, the one of period 20 would begin in the
  // updates below.
  object.StartBlinkingFade(20.0f, -1);
  object.StopFade();
  for (int i = 0; i < 3; ++i) object.Update(1.0f, nullptr);
  EXPECT_FALSE(object.IsFading());
  EXPECT_EQ(object.GetColor().a, 200);
  EXPECT_EQ(object.GetFadePeriod(), 0.0f);
}

TEST_F(HudObjectTest, AOneShotFadeHidesTheObjectAndSkipsItsChildrenThatFrame) {
  std::vector<std::string> log;
  HudManager manager;
  auto* parent = new Recorder(1, &log);
  manager.Add(parent, HudManager::HUD_MODE_NORMAL);
  manager.Add(new Recorder(2, &log), HudManager::HUD_MODE_NORMAL);
  manager.Link(1, 2, 0, 0);
  parent->SetColor(CColor{10, 20, 30, 200});
  // The fade runs from 255 and not from the object's own 200. The fourth update has had three of
  // four steps, which leaves 255 / 4 = 63.75, cut to 63.
  parent->StartOneShotFade(4.0f);
  for (int i = 0; i < 4; ++i) manager.Update(1.0f, nullptr);
  EXPECT_TRUE(parent->IsVisible());
  EXPECT_EQ(parent->GetColor().a, 63) << "a quarter of the way from opaque at the fourth update";
  log.clear();
  // The fifth update ends the fade: it hides the parent and puts its own colour back, alpha 200
  // included, so that showing it again later needs no repair of the colour.
  manager.Update(1.0f, nullptr);
  EXPECT_FALSE(parent->IsVisible());
  EXPECT_EQ(parent->GetColor().a, 200);
  EXPECT_EQ(parent->GetColor().r, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"1 update"})) << "the child is not updated in the frame the fade ends";
  log.clear();
  // A hidden object is still updated, and so are its children. The child missed just the single
  // frame in which the fade ended.
  manager.Update(1.0f, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"1 update", "2 update"}));
  log.clear();
  manager.Draw();
  EXPECT_TRUE(log.empty()) << "a hidden object draws nothing, nor its children";
  manager.ClearObjects();
}

// ---- Visibility and events.

TEST_F(HudObjectTest, VisibilityAppliesToTheSubtreeUnlessOnlyTheNodeIsAsked) {
  HudManager manager;
  for (int id = 1; id <= 3; ++id) manager.Add(new Recorder(id), HudManager::HUD_MODE_NORMAL);
  manager.Link(1, 2, 0, 0);
  manager.Link(2, 3, 0, 0);
  HudObject* root = manager.GetObject(1);
  // The three objects form a chain, 1 over 2 over 3, so hiding the root has to pass through two
  // levels to reach object 3.
  root->SetVisibility(false, HudObject::CHILDREN_TOO);
  for (int id = 1; id <= 3; ++id) EXPECT_FALSE(manager.GetObject(id)->IsVisible()) << id;
  // Showing the root alone leaves its child hidden, since each node keeps its own flag.
  root->SetVisibility(true, HudObject::THIS_ONLY);
  EXPECT_TRUE(root->IsVisible());
  EXPECT_FALSE(manager.GetObject(2)->IsVisible());
  // The manager's call works on the subtree: object 3 was hidden along with the root and comes
  // back though just 2 is named.
  manager.SetObjectVisibility(2, HudManager::HUD_SHOW);
  EXPECT_TRUE(manager.GetObject(3)->IsVisible());
  manager.SetObjectVisibility(3, HudManager::HUD_HIDE);
  EXPECT_FALSE(manager.GetObject(3)->IsVisible());
  manager.SetObjectVisibility(99, HudManager::HUD_HIDE);  // unknown: nothing
}

TEST_F(HudObjectTest, EventsReachEveryChildInOrder) {
  std::vector<std::string> log;
  HudManager manager;
  for (int id = 1; id <= 4; ++id) manager.Add(new Recorder(id, &log), HudManager::HUD_MODE_NORMAL);
  manager.Link(1, 2, 0, 0);
  manager.Link(1, 3, 0, 0);
  manager.Link(2, 4, 0, 0);
  // Object 1 holds 2 and 3, and 2 holds 4. The event goes depth first, so 4 gets it before 3, the
  // later sibling of its parent.
  manager.GetObject(1)->SendEvent(7, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"1 event 7", "2 event 7", "4 event 7", "3 event 7"}));
}

// ---- The manager.

TEST_F(HudObjectTest, LinkingPutsTheParentsTreeInTheChildsPlaceInTheModeLists) {
  HudManager manager;
  for (int id = 1; id <= 5; ++id) manager.Add(new Recorder(id), HudManager::HUD_MODE_NORMAL);
  manager.Add(manager.GetObject(4), HudManager::HUD_MODE_STATIC_CAMERA);
  manager.Link(1, 2, 0, 0);  // 1 is in the list already: 2 just leaves it
  // Object 2 is no longer in the list itself, but its topmost ancestor 1 is, so 3 simply leaves.
  // The list goes from 1, 3, 4, 5 to 1, 4, 5.
  manager.Link(2, 3, 0, 0);
  // The mode lists hold the roots of trees. A linked object is reached through its parent, and an
  // entry of its own would have it updated and drawn twice.
  const auto ids = [&](HudManager::eHudMode mode) {
    std::vector<int> out;
    for (HudObject* o : manager.GetList(mode)) out.push_back(o->GetId());
    return out;
  };
  EXPECT_EQ(ids(HudManager::HUD_MODE_NORMAL), (std::vector<int>{1, 4, 5}));

  // 4 goes under 6, which no list holds: 6 takes 4's place in both lists.
  manager.Add(new Recorder(6), HudManager::HUD_MODE_NORMAL);
  manager.Link(5, 6, 0, 0);
  // The topmost ancestor of 4 is now 5. The normal list has 5 already, so 4 just leaves it; the
  // static camera list does not, so there 5 takes the place of 4.
  manager.Link(6, 4, 0, 0);
  EXPECT_EQ(ids(HudManager::HUD_MODE_NORMAL), (std::vector<int>{1, 5})) << "6's top-level ancestor 5 was listed";
  EXPECT_EQ(ids(HudManager::HUD_MODE_STATIC_CAMERA), (std::vector<int>{5}));

  // Re-linking leaves the old parent; a sibling named by beforeId is passed over.
  manager.Link(1, 4, 0, 0);
  EXPECT_TRUE(manager.GetObject(6)->GetChildren().empty());
  // A beforeId of 4 puts 6 in front of that sibling: the children 2, 4 become 2, 6, 4. With 0, as
  // in the calls above, the new child goes last.
  manager.Link(1, 6, 0, 4);
  std::vector<int> children;
  for (HudObject* c : manager.GetObject(1)->GetChildren()) children.push_back(c->GetId());
  EXPECT_EQ(children, (std::vector<int>{2, 6, 4}));
  EXPECT_EQ(manager.GetObject(6)->GetParent(), manager.GetObject(1));
  manager.Link(1, 5, int(HudObject::PARENT_BELOW), 77);  // no child 77: last
  EXPECT_EQ(manager.GetObject(1)->GetChildren().back()->GetId(), 5);
  EXPECT_EQ(manager.GetObject(5)->GetParentAlign(), HudObject::PARENT_BELOW);
}

TEST_F(HudObjectTest, LinkingUnknownIdsOrIntoALoopChangesNothing) {
  HudManager manager;
  for (int id = 1; id <= 2; ++id) manager.Add(new Recorder(id), HudManager::HUD_MODE_NORMAL);
  manager.Link(1, 2, 0, 0);
  // Verbose printing is on just around the capture, so the messages can be checked here and the
  // setting does not leak into other tests.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  manager.Link(0x51, 0x52, 0, 0);
  // Object 1 is already the parent of 2, so putting it under 2 would close a loop, and the next
  // call would make it its own parent. Both are refused and leave the tree and the list as they
  // were.
  manager.Link(2, 1, 0, 0);
  manager.Link(1, 1, 0, 0);
  SysPrintMsgSetVerbose(false);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("!!!HUD Object with CRC of 0x51 failed to link!"), std::string::npos);
  EXPECT_NE(printed.find("!!!HUD Object with CRC of 0x52 failed to link!"), std::string::npos);
  EXPECT_LT(printed.find("0x51"), printed.find("0x52")) << "the parent first";
  EXPECT_EQ(manager.GetObject(1)->GetParent(), nullptr);
  EXPECT_EQ(manager.GetList(HudManager::HUD_MODE_NORMAL).size(), 1u);
  manager.Update(1.0f, nullptr);  // no loop to run round
}

TEST_F(HudObjectTest, AnIdTakenAlreadyKeepsItsFirstObjectButBothAreShownAndDestroyed) {
  // The log is declared outside the manager's block because the last entry is written by the
  // manager's destructor, at the end of that block.
  std::vector<std::string> log;
  {
    HudManager manager;
    auto* first = new Recorder(9, &log);
    manager.Add(first, HudManager::HUD_MODE_NORMAL);
    // The second object with id 9 cannot be found by id, yet it is in the list. It must therefore
    // be updated, drawn and destroyed through the list and not through the lookup.
    manager.Add(new Recorder(9, &log), HudManager::HUD_MODE_NORMAL);
    // Three calls of Add involve two objects. ClearObjects must not delete this one once for each
    // list, which is why two "destroyed" entries are expected below.
    manager.Add(first, HudManager::HUD_MODE_STATIC_CAMERA);  // one object in both lists is one object
    EXPECT_EQ(manager.GetObject(9), first);
    manager.Update(1.0f, nullptr);
    manager.Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"9 update", "9 update", "9 draw", "9 draw"}));
    log.clear();
    // The lookup finds the first object, so that one is hidden and the remaining draw entry comes
    // from the second.
    manager.GetObject(9)->SetVisibility(false);
    manager.Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"9 draw"})) << "only visible objects are drawn";
    log.clear();
    manager.ClearObjects();
    EXPECT_EQ(log, (std::vector<std::string>{"9 destroyed", "9 destroyed"}));
    EXPECT_EQ(manager.GetObject(9), nullptr);
    EXPECT_TRUE(manager.GetList(HudManager::HUD_MODE_NORMAL).empty());
    // The manager can be filled again after ClearObjects. This object is left in it so that the
    // destructor has something to destroy.
    manager.Add(new Recorder(10, &log), HudManager::HUD_MODE_NORMAL);
  }
  EXPECT_EQ(log.back(), "10 destroyed") << "the manager's destructor clears it";
}

TEST_F(HudObjectTest, TheModeChoosesTheListThatIsUpdatedAndDrawn) {
  std::vector<std::string> log;
  HudManager manager;
  manager.Add(new Recorder(1, &log), HudManager::HUD_MODE_NORMAL);
  manager.Add(new Recorder(2, &log), HudManager::HUD_MODE_STATIC_CAMERA);
  // Each list holds one object, so any entry from object 1 would mean that the wrong list was
  // used.
  manager.SetMode(HudManager::HUD_MODE_STATIC_CAMERA);
  manager.Update(1.0f, nullptr);
  manager.Draw();
  EXPECT_EQ(log, (std::vector<std::string>{"2 update", "2 draw"}));
}

TEST_F(HudObjectTest, TheWeaponPanelShowsWhatTheWeaponKindUses) {
  // Ids are the CRC32 of a name, turned into an int because object ids are signed. Values above
  // 0x7fffffff become negative, which does no harm as long as both sides convert alike.
  const int ammoId = int(Qel::CRC32::CalcString("Ammo"));
  const int grenadeId = int(Qel::CRC32::CalcString("Grenade"));
  constexpr int kClipArt = int(0xf8b0e1f0);
  enum { U, S, H };  // unchanged (starts shown), shown, hidden
  struct Case {
    int kind;
    int clip, ammo, grenade, meter;
  } cases[] = {
      {HudManager::WEAPON_STATS_AMMO, S, S, S, H},
      {HudManager::WEAPON_STATS_OVERHEAT, U, H, H, S},
      {HudManager::WEAPON_STATS_GRENADE, H, H, S, H},
      {7, U, U, U, U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    HudManager manager;
    const auto add = [&](HudObject* o, bool visible) {
      o->SetVisibility(visible);
      manager.Add(o, HudManager::HUD_MODE_NORMAL);
      return o;
    };
    // Everything starts in the opposite state of what the kind asks for; unchanged ones shown.
    const auto start = [](int want) { return want != S; };
    // An object that must be shown starts hidden, and one that must be hidden or left alone starts
    // visible. The call therefore has to act for S and H, and must not hide a U.
    HudObject* clip = add(new SpriteObject(kClipArt), start(c.clip));
    HudObject* ammo = add(new SpriteObject(ammoId), start(c.ammo));
    HudObject* grenade = add(new SpriteObject(grenadeId), start(c.grenade));
    // The meter's state is read from its companion. The meter itself is added visible in each
    // case, so only the companion's flag shows whether SetWeaponStatsFor reached it.
    HudObject* companion = add(new SpriteObject(0x769b4c3e), start(c.meter));
    auto* meter = new hud::OverheatMeter(int(0xe0ba634a));
    meter->SetCompanion(companion);
    add(meter, true);
    // The cast lets kind 7 through, which none of the three named cases covers; for it the whole
    // panel has to stay as it was.
    manager.SetWeaponStatsFor(HudManager::eWeaponStats(c.kind));
    const auto expect = [](HudObject* o, int want, const char* what) { EXPECT_EQ(o->IsVisible(), want != H) << what; };
    expect(clip, c.clip, "clip art");
    expect(ammo, c.ammo, "ammo");
    expect(grenade, c.grenade, "grenade");
    expect(companion, c.meter, "overheat meter");
  }

  HudManager incomplete;  // without its first three objects the panel is left alone
  auto* clip = new SpriteObject(kClipArt);
  incomplete.Add(clip, HudManager::HUD_MODE_NORMAL);
  incomplete.Add(new SpriteObject(ammoId), HudManager::HUD_MODE_NORMAL);
  // The grenade kind hides the clip art in a full panel. Here the grenade object is absent, so the
  // call does nothing at all and the clip art stays visible.
  incomplete.SetWeaponStatsFor(HudManager::WEAPON_STATS_GRENADE);
  EXPECT_TRUE(clip->IsVisible());
}

}  // namespace

namespace {

// ---- Element groups.

class HudVisibilityTest : public HudTest {
 protected:
  // The active display has to be set before m_visibility is used, since the groups find their
  // objects through it. Each object starts at alpha 40, which differs from the 255 of a shown
  // group and the 75 of a dimmed one.
  void SetUp() override {
    HudTest::SetUp();
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
    for (uint32_t id : {0x76931955u, 0x0baf0a54u, 0xe72cc53fu, 0x3b09219eu}) {
      auto* object = new SpriteObject(int(id));
      object->SetColor(CColor{1, 2, 3, 40});
      m_hud.GetHudManager().Add(object, HudManager::HUD_MODE_NORMAL);
    }
    auto* compass = new hud::Compass(int(Qel::CRC32::CalcString("Compass")));
    compass->SetColor(CColor{1, 2, 3, 40});
    m_hud.GetHudManager().Add(compass, HudManager::HUD_MODE_NORMAL);
    // The display keeps its own pointer to the compass, apart from the manager's list, so the
    // compass is set in both.
    m_hud.SetCompass(compass);
  }
  // The global pointer refers to a member of this fixture, so it is cleared before the fixture
  // goes away.
  void TearDown() override {
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    HudTest::TearDown();
  }
  // The id must be one that SetUp added: GetObject returns null for an unknown id, and the result
  // is used unchecked.
  int Alpha(uint32_t id) { return m_hud.GetHudManager().GetObject(int(id))->GetColor().a; }

  CHeadsUpDisplay m_hud;
  HudVisibility m_visibility;
};

TEST_F(HudVisibilityTest, GroupsShowFullyAndStayOpaqueWhileTheDimmingIsOff) {
  m_visibility.Initialize();
  for (uint32_t id : {0x76931955u, 0x0baf0a54u, 0xe72cc53fu, 0x3b09219eu}) EXPECT_EQ(Alpha(id), 255) << id;
  EXPECT_EQ(m_hud.GetHudManager().GetObject(0x76931955)->GetColor().r, 1) << "only the alpha changes";
  EXPECT_EQ(m_hud.GetCompass()->GetColor().a, 255) << "the compass is in the first group";
  // A thousand updates are more than 16 seconds, well past the ten that a changed element stays
  // shown, so a running dimmer would have shown itself.
  for (int i = 0; i < 1000; ++i) m_visibility.Update(1.0f);
  EXPECT_EQ(Alpha(0x0baf0a54), 255);
  EXPECT_TRUE(m_visibility.IsHUDElementActive(HudVisibility::HUD_ELEMENT_AMMO));
}

TEST_F(HudVisibilityTest, ADimmedGroupFadesToItsLowAlphaAndChangesShowItAgain) {
  // Initialize is not called here, so the other groups keep the 40 from SetUp and a change to one
  // of them is noticed.
  m_visibility.SetEnabled(true);
  m_visibility.ShowElement(HudVisibility::HUD_ELEMENT_AMMO, 1.0f);
  // One second (59.94 frames) to 0, then a second more down to the low alpha of 75.
  for (int i = 0; i < 60; ++i) m_visibility.Update(1.0f);
  EXPECT_FALSE(m_visibility.IsHUDElementActive(HudVisibility::HUD_ELEMENT_AMMO));
  EXPECT_NEAR(Alpha(0x0baf0a54), 255, 1);
  // Half a second into the fade the alpha is halfway from 255 to 75, which is 165. The forty
  // updates after that pass the end, and the value stops at 75.
  for (int i = 0; i < 30; ++i) m_visibility.Update(1.0f);
  EXPECT_NEAR(Alpha(0x0baf0a54), 165, 2);
  for (int i = 0; i < 40; ++i) m_visibility.Update(1.0f);
  EXPECT_NEAR(Alpha(0x0baf0a54), 75, 2);
  EXPECT_EQ(Alpha(0xe72cc53f), 40) << "other groups untouched";

  HudVisibility::PlayerValues values;
  // The ammunition is the one value that differs from the defaults, so its group alone is shown
  // again, with a new timer of 10 seconds.
  values.ammo = 30;
  m_visibility.ShowChangedElements(values);
  EXPECT_EQ(Alpha(0x0baf0a54), 255);
  EXPECT_EQ(m_visibility.GetTimer(HudVisibility::HUD_ELEMENT_AMMO), 10.0f);
  int grenade = 0;
  // Both fields get the same address, which makes the grenade the current weapon. Any local
  // variable will do for the pointer.
  values.grenadeWeapon = values.currentWeapon = &grenade;  // the grenade in hand shows the grenades
  m_visibility.ShowChangedElements(values);
  EXPECT_EQ(Alpha(0xe72cc53f), 255);
  EXPECT_EQ(Alpha(0x3b09219e), 40);
}

TEST_F(HudVisibilityTest, TheUpdateFollowsTheActiveDisplaysPlayer) {
  tools::TestPlayer player;
  m_hud.SetPlayer(&player);
  m_visibility.SetEnabled(true);
  m_visibility.Update(1.0f);  // takes the player's values as they are
  // The alphas are lowered after the first update, so a 255 found later can come only from the
  // medkit change below.
  for (uint32_t id : {0x0baf0a54u, 0x3b09219eu}) m_hud.GetHudManager().GetObject(int(id))->SetAlpha(40);
  player.SetMedkits(2);
  m_visibility.Update(1.0f);
  EXPECT_EQ(Alpha(0x3b09219e), 255) << "a medkit more shows the items";
  EXPECT_EQ(Alpha(0x0baf0a54), 40) << "the ammunition did not change";
  // The player is a local of this test while the display belongs to the fixture, so it is detached
  // before it is destroyed.
  m_hud.SetPlayer(nullptr);
}

}  // namespace
