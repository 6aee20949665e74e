// The scheduler over a running runtime: the action ring (front and back, wrapping, a full ring
// dropping, entries queued and removed while a pass runs), input masking and the levels of the
// root display list; and the frame controls that fill display lists (one instance per depth,
// revival by name, init actions first, the first background colour after a load, init objects).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "movieshow.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxframecontrols_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"

namespace {

using vyxtest::Rec;
using vyxtest::ShownMovieTest;
using vyxtest::Unit;

// Appends `text` to the root's "log" variable.
std::string SchedulerLog(const char* text) {
  return std::string("  Push \"/:log\"\n  PushStringGetVar \"/:log\"\n  Push \"") + text +
         "\"\n  StringAdd\n  SetVariable\n";
}

// Frames 1 to 3 of the main timeline hold the streams that log "a", "b" and "c"; the tests queue
// them without playing those frames.
std::string LoggingMovie() {
  return "movie duration=40\nshape 1\nsprite 2 {\nframe\n}\nframe\nplace depth=1 char=2 name=\"clip\"\n"
         "frame\nactions {\n" +
         SchedulerLog("a") + "}\nframe\nactions {\n" + SchedulerLog("b") + "}\nframe\nactions {\n" + SchedulerLog("c") +
         "}\n";
}

// What a native function called from the queue does.
std::function<void()> gOnCall;
int gSchedulerCalls = 0;
VyxValue* CallHook(VyxValue*, int) {
  ++gSchedulerCalls;
  if (gOnCall) gOnCall();
  return gpUndefinedValue;
}

class SchedulerTest : public ShownMovieTest {
 protected:
  void SetUp() override {
    m_parms.actionQueueSize = 4;  // three entries
    ShownMovieTest::SetUp();
    m_root = Show(LoggingMovie());
    ASSERT_NE(m_root, nullptr);
    m_clip = Child(m_root, 1);
    ASSERT_NE(m_clip, nullptr);
    for (int frame = 1; frame <= 3; ++frame) {
      VyxMovie::queueFrameActions(m_root, frame);
      m_streams.push_back(gpPool->GetDequeLocation(0).stream);
      gpPool->clearActions();
    }
    m_hook = new VyxNativeFunction(CallHook);
    m_hook->AddRef();
    gSchedulerCalls = 0;
  }
  void TearDown() override {
    gOnCall = nullptr;
    m_hook->Release();
    ShownMovieTest::TearDown();
  }

  const unsigned char* Stream(char letter) const { return m_streams[size_t(letter - 'a')]; }
  // Runs the queue and gives what it logged, the log emptied.
  std::string RunAndLog() {
    gpPool->runActions();
    const QelStringC name("log");
    VyxValue* log = m_root->GetNativeHashVirtual()->Lookup(&name);
    char text[64] = "";
    if (log) log->toString(text, sizeof text);
    m_root->GetNativeHashVirtual()->Unset(&name);
    return text;
  }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_clip = nullptr;
  std::vector<const unsigned char*> m_streams;
  VyxNativeFunction* m_hook = nullptr;
};

TEST_F(SchedulerTest, TheRingWrapsKeepsOneSlotFreeAndDropsWhenFull) {
  const unsigned clipRefs = m_clip->getRefCount();
  gpPool->addActionBack(Stream('a'), m_root, 0);
  gpPool->addActionFront(Stream('b'), m_root, 0);
  gpPool->addActionBack(Stream('c'), m_root, 0);
  gpPool->addActionBack(Stream('a'), m_clip, 0);
  gpPool->addFunctionFront(m_clip, m_hook, 0, 0);
  ASSERT_EQ(gpPool->GetDequeSize(), 3) << "four slots hold three entries";
  EXPECT_EQ(m_clip->getRefCount(), clipRefs) << "a dropped request holds nothing";
  EXPECT_EQ(gpPool->GetDequeLocation(0).stream, Stream('b'));
  EXPECT_EQ(gpPool->GetDequeLocation(1).stream, Stream('a'));
  EXPECT_EQ(gpPool->GetDequeLocation(2).stream, Stream('c'));

  // Removing over the wrap: the head, an entry before the tail in storage, and one between the
  // head and the end of the storage.
  gpPool->addActionFront(Stream('a'), m_clip, 0);  // dropped: full
  gpPool->removeActionFor(m_root);                 // b, the head: a c left
  gpPool->addActionFront(Stream('b'), m_clip, 0);  // b a c, the head at the storage's end
  gpPool->removeActionFor(m_root);                 // a, before the tail: c moves down
  gpPool->addActionFront(Stream('a'), m_root, 0);  // a b c
  gpPool->removeActionFor(m_clip);                 // b, after the head: a moves up
  gpPool->addActionBack(Stream('b'), m_clip, 0);   // a c b
  ASSERT_EQ(gpPool->GetDequeSize(), 3);
  EXPECT_EQ(RunAndLog(), "acb");
  EXPECT_EQ(gpPool->GetDequeSize(), 0);
  EXPECT_EQ(m_clip->getRefCount(), clipRefs) << "the pass releases every entry";
}

TEST_F(SchedulerTest, EntriesQueuedAtTheBackDuringAPassRunInItThoseAtTheFrontDoNot) {
  std::function<void()> queue = [&] {
    gpPool->addActionBack(Stream('a'), m_root, 0);
    gpPool->addActionFront(Stream('b'), m_root, 0);
    gpPool->runActions();  // a pass inside the pass leaves the entries to it
  };
  gOnCall = queue;
  gpPool->addFunctionBack(m_root, m_hook, 0, 0);
  EXPECT_EQ(RunAndLog(), "a");
  EXPECT_EQ(gSchedulerCalls, 1);
  EXPECT_EQ(gpPool->GetDequeSize(), 0) << "nothing queued survives the pass";
}

TEST_F(SchedulerTest, ARemovalDuringAPassRunsNoEntryTwiceAndSkipsNone) {
  std::function<void()> removeClips = [&] { gpPool->removeActionFor(m_clip); };
  gOnCall = removeClips;
  struct Case {
    const char* queue;  // per entry: a-c an action of the clip, A-C of the root, * the call
    const char* log;
  };
  // Three entries fill the ring.
  for (const Case& c : {Case{"*bA", "a"}, Case{"b*A", "ba"}, Case{"A*b", "a"}, Case{"*bb", "b"}}) {
    gSchedulerCalls = 0;
    for (const char* e = c.queue; *e; ++e) {
      if (*e == '*') {
        gpPool->addFunctionBack(m_root, m_hook, 0, 0);
      } else if (*e >= 'a') {
        gpPool->addActionBack(Stream(*e), m_clip, 0);
      } else {
        gpPool->addActionBack(Stream(char(*e - 'A' + 'a')), m_root, 0);
      }
    }
    EXPECT_EQ(RunAndLog(), c.log) << c.queue;
    EXPECT_EQ(gSchedulerCalls, 1) << c.queue;
  }
}

TEST_F(SchedulerTest, InputIsMaskedOnlyOutsideTheMaskHolder) {
  VyxCIH* level3 = VyxCIH::FromValue(_VyxGetAnimationAtLevel(3));
  EXPECT_FALSE(gpPool->isInputMasked(m_clip));
  EXPECT_FALSE(gpPool->isInputMasked(level3));
  m_root->AddRef();
  gpPool->inputMask = m_root;
  EXPECT_FALSE(gpPool->isInputMasked(m_root));
  EXPECT_FALSE(gpPool->isInputMasked(m_clip)) << "under the mask holder";
  EXPECT_TRUE(gpPool->isInputMasked(level3));
}

TEST_F(SchedulerTest, LevelsAreEntriesOfTheRootDisplayListInTheirOrder) {
  VyxCIH* level30 = VyxCIH::FromValue(_VyxGetAnimationAtLevel(30));
  VyxCIH* level3 = VyxCIH::FromValue(_VyxGetAnimationAtLevel(3));
  ASSERT_TRUE(level3 && level30);
  EXPECT_EQ(_VyxGetAnimationAtLevel(3), level3) << "made once";
  EXPECT_EQ(_VyxGetAnimationAtLevel(-1), nullptr);
  EXPECT_EQ(level3->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  EXPECT_EQ(level3->getInstance(), nullptr);
  std::vector<VyxCIH*> order;
  for (VyxCIH* e = gpPool->getRootDisplayList().getState()->First(); e; e = e->getNext()) order.push_back(e);
  EXPECT_EQ(order, (std::vector<VyxCIH*>{m_root, level3, level30}));
  EXPECT_EQ(VyxFirstLevel(), m_root);

  // Drawing walks the root list: the bare levels draw nothing.
  Rec().draws.clear();
  VyxRender();
  int shapes = 0;
  for (const vyxtest::DrawCall& call : Rec().draws) shapes += call.slot == 32;
  EXPECT_EQ(shapes, 0) << "the clip shows no shape";
}

TEST_F(SchedulerTest, AOneFrameSpriteStaysOnItsFrameAndTheLastFrameLoopsByAJump) {
  auto* clip = static_cast<VyxCharacterSpriteInstBase*>(m_clip->getInstance());
  auto* root = static_cast<VyxCharacterSpriteInstBase*>(m_root->getInstance());
  ASSERT_EQ(root->getCurrentFrame(), 0);
  for (int frame : {1, 2, 3}) {
    VyxUpdate(40);
    EXPECT_EQ(clip->getCurrentFrame(), 0) << "a one-frame timeline does not move";
    EXPECT_EQ(root->getCurrentFrame(), frame);
  }
  EXPECT_EQ(RunAndLog(), "abc") << "the advance's actions ran in their ticks";
  VyxUpdate(40);
  EXPECT_EQ(root->getCurrentFrame(), 0) << "past the last frame: back to 0 by a jump";
  EXPECT_EQ(Child(m_root, 1), m_clip) << "the jump keeps what frame 0 placed";
}

// --- frame controls

class FrameControlsTest : public ShownMovieTest {};

unsigned gBackground = 0;
int gBackgroundCalls = 0;
void RecordBackground(unsigned rgb) {
  gBackground = rgb;
  ++gBackgroundCalls;
}

TEST_F(FrameControlsTest, TwoPlacementsAtOneDepthKeepTheFirstInstance) {
  VyxCIH* root = Show(R"(movie
shape 1
shape 2
frame
place depth=1 char=1 name="a" matrix=1,0,0,1,3,3
place depth=1 char=2 name="b" matrix=1,0,0,1,5,5
)");
  VyxCIH* a = Child(root, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getNext(), nullptr) << "one entry at the depth";
  EXPECT_EQ(a->getName(), QelStringC("a"));
  EXPECT_EQ(a->getCharacter(), VyxOwnerCharacter(root->getCharacter(), 1)) << "the first instance stays";
  EXPECT_EQ(a->getMatrix().tx, 5.0f) << "the second placement changes its transform";
  const auto drawn = Render();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].unit, Unit(1));
}

TEST_F(FrameControlsTest, AnUndefinedEntryOfThePlacedNameIsRevivedInTheSameHolder) {
  VyxCIH* root = Show(R"(movie
sprite 2 {
frame
}
frame
place depth=1 char=2 name="clip"
place depth=4 char=2 name="other"
)");
  VyxCIH* clip = Child(root, 1);
  VyxCIH* other = Child(root, 4);
  ASSERT_TRUE(clip && other);
  VyxCharacter* character = clip->getCharacter();
  // Entries that scripts keep after they left the stage, still linked in.
  clip->setIsDefined(0);
  other->setIsDefined(0);
  VyxDisplayList* list = root->getDisplayList();

  VyxCIH* placed = list->placeObject(nullptr, 6, character, "clip", root, false, -1, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(placed, clip) << "revived: every script reference sees the new instance";
  EXPECT_FALSE(clip->isUndefined());
  EXPECT_NE(clip->getInstance(), nullptr);
  EXPECT_EQ(clip->getDepth(), 6);
  EXPECT_EQ(Child(root, 6), clip);
  EXPECT_EQ(Child(root, 1), nullptr) << "moved to the placed depth";
  const QelStringC name("clip");
  EXPECT_EQ(root->GetNativeHashVirtual()->Lookup(&name), clip);

  VyxCIH* fresh = list->placeObject(nullptr, 4, character, "new", root, false, -1, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, other) << "an undefined entry of another name is left";
  EXPECT_EQ(fresh->getPrev(), nullptr) << "the new holder goes before the entries of its depth";
  EXPECT_EQ(fresh->getNext(), other);
}

TEST_F(FrameControlsTest, AnInitActionRunsBeforeItsCharacterIsPlaced) {
  VyxCIH* root = Show(R"(movie
sprite 2 {
frame
}
frame
place depth=1 char=2 name="clip" {
  event 0x200 {
    Push "/:seen"
    PushStringGetVar "/:init"
    SetVariable
  }
}
init 2 {
  Push "/:init", "ran"
  SetVariable
}
)");
  const QelStringC seen("seen");
  VyxValue* value = root->GetNativeHashVirtual()->Lookup(&seen);
  ASSERT_NE(value, nullptr);
  char text[16] = "";
  value->toString(text, sizeof text);
  EXPECT_STREQ(text, "ran");
}

TEST_F(FrameControlsTest, OnlyTheFirstBackgroundColourAfterALoadReachesTheGame) {
  gVyxFuncs.SetBackgroundColour = RecordBackground;
  gBackgroundCalls = 0;
  Show("movie duration=40\nframe\nbackground 0xff102030\nframe\nbackground 0xff405060\n");
  EXPECT_EQ(gBackgroundCalls, 1);
  EXPECT_EQ(gBackground, 0xff102030u);
  VyxUpdate(40);
  EXPECT_EQ(gBackgroundCalls, 1) << "a later colour waits for the next load";
  VyxLoadAnimation("m", "_level0");
  VyxUpdate(0);
  VyxUpdate(40);
  EXPECT_EQ(gBackgroundCalls, 2);
  EXPECT_EQ(gBackground, 0xff102030u);
}

TEST_F(FrameControlsTest, ANewClipTakesTheMembersOfItsInitObjectButNotItsPrototypeLinks) {
  VyxCIH* root = Show("movie\nsprite 2 {\nframe\n}\nframe\nplace depth=1 char=2 name=\"clip\"\n");
  VyxCIH* clip = Child(root, 1);
  ASSERT_NE(clip, nullptr);
  auto* init = new VyxObject();
  init->AddRef();
  const QelStringC speed("speed");
  const QelStringC prototype("prototype");
  init->GetNativeHashVirtual()->Set(&speed, VyxInteger::Create(7));
  init->GetNativeHashVirtual()->Set(&prototype, VyxInteger::Create(1));
  VyxDisplayList* list = root->getDisplayList();
  VyxCIH* made =
      list->placeObject(nullptr, 9, clip->getCharacter(), "made", root, false, -1, nullptr, nullptr, nullptr, 0, init);
  ASSERT_NE(made, nullptr);
  VyxValue* value = made->GetNativeHashVirtual()->Lookup(&speed);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->toInteger(), 7);
  VyxValue* madePrototype = made->GetNativeHashVirtual()->Lookup(&prototype);
  EXPECT_TRUE(madePrototype == nullptr || madePrototype->getVtblIndex() != kVyxTypeInteger);

  // A placement that finds its depth taken changes nothing but the transform.
  EXPECT_EQ(list->placeObject(nullptr, 9, clip->getCharacter(), "again", root, false, -1, nullptr, nullptr, nullptr, 0,
                              gpUndefinedValue),
            made);
  EXPECT_EQ(made->getName(), QelStringC("made"));
  init->Release();
}

}  // namespace
