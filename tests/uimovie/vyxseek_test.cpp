// Frame jumps of a timeline through the pseudo display list: instances that belong at the target
// frame keep their holders (and have their transforms reset unless a script moved them), ones
// placed later go on a jump back and are made anew going forward, a remove control passed going
// forward removes, and script depths survive every jump.

#include <vector>

#include "movieshow.h"
#include "uimovie/vyxcharacterinst.h"

namespace {

// Six frames on the main timeline: "a" at depth 1 placed at 0 and moved at 1, "c" at depth 3
// placed at 0 and removed at 3, "b" at depth 2 placed at 5; frames 3 and 5 set "f3" and "f5".
const char* const kTimeline = R"(movie
shape 1
shape 2
shape 3
frame
place depth=1 char=1 name="a" matrix=1,0,0,1,0,0
place depth=3 char=3 name="c" matrix=1,0,0,1,7,7
frame
place depth=1 move matrix=1,0,0,1,50,0
frame
frame
remove 3
actions {
  Push "f3", 1
  SetVariable
}
frame
frame
place depth=2 char=2 name="b"
actions {
  Push "f5", 1
  SetVariable
}
)";

class SeekTest : public vyxtest::ShownMovieTest {
 protected:
  void SetUp() override {
    ShownMovieTest::SetUp();
    m_root = Show(kTimeline);
    ASSERT_TRUE(m_root && m_root->getInstance());
  }

  VyxCIH* At(int depth) const { return m_root->getDisplayList()->getState()->findInst(depth); }
  int Frame() const { return static_cast<VyxCharacterSpriteInstBase*>(m_root->getInstance())->getCurrentFrame(); }
  std::vector<int> Depths() const {
    std::vector<int> depths;
    for (VyxCIH* e = m_root->getDisplayList()->getState()->First(); e; e = e->getNext())
      depths.push_back(e->getDepth());
    return depths;
  }

  VyxCIH* m_root = nullptr;
};

TEST_F(SeekTest, JumpsKeepWhatBelongsAndRebuildTheRest) {
  ASSERT_EQ(Frame(), 0);
  VyxCIH* a = At(1);
  VyxCIH* c = At(3);
  ASSERT_TRUE(a && c);
  EXPECT_EQ(Depths(), (std::vector<int>{1, 3}));

  m_root->jumpToFrame(1);
  EXPECT_EQ(At(1), a) << "the next frame only applies its controls";
  EXPECT_EQ(a->getMatrix().tx, 50.0f);

  // Forward over the remove at 3 to the placement at 5.
  m_root->jumpToFrame(5);
  EXPECT_EQ(Frame(), 5);
  EXPECT_EQ(Depths(), (std::vector<int>{1, 2})) << "the remove control passed going forward removes";
  EXPECT_EQ(At(1), a) << "the same holder";
  EXPECT_EQ(At(2)->getName(), QelStringC("b"));
  EXPECT_EQ(At(2)->getCreationFrame(), 5);

  // A script moves "a" and places a clip at a script depth; back to 2.
  a->setProceduralProperty(kVyxPropX, 99, true);
  VyxDisplayList* list = m_root->getDisplayList();
  VyxCIH* scripted = list->placeObject(nullptr, VyxCIH::kScriptDepthBase + 5, a->getCharacter(), "s", m_root, true, -1,
                                       nullptr, nullptr, nullptr, 0);
  ASSERT_NE(scripted, nullptr);
  m_root->jumpToFrame(2);
  EXPECT_EQ(Depths(), (std::vector<int>{1, 3, VyxCIH::kScriptDepthBase + 5}))
      << "b, placed at 5, goes; c comes back; the script depth stays";
  EXPECT_EQ(At(1), a);
  EXPECT_EQ(a->getMatrix().tx, 99.0f) << "a script-moved instance keeps its place";
  EXPECT_EQ(At(VyxCIH::kScriptDepthBase + 5), scripted);
  VyxCIH* c2 = At(3);

  // Back to 0: frame-0 instances stay and take their placement's transforms again.
  c2->setMatrix(VyxMatrix{1, 0, 0, 1, 1, 1});
  m_root->jumpToFrame(0);
  EXPECT_EQ(At(3), c2) << "placed at frame 0: kept";
  EXPECT_EQ(c2->getMatrix().tx, 7.0f) << "its transform reset";
  EXPECT_EQ(At(1), a);

  // Forward to 5 again: b is made anew, c goes, a stays, the script depth stays.
  m_root->jumpToFrame(5);
  EXPECT_EQ(Depths(), (std::vector<int>{1, 2, VyxCIH::kScriptDepthBase + 5}));
  EXPECT_EQ(At(1), a);

  // Jumps that go nowhere change nothing.
  for (int frame : {5, -1, 6}) {
    m_root->jumpToFrame(frame);
    EXPECT_EQ(Frame(), 5) << frame;
  }
}

TEST_F(SeekTest, FrameActionsOfTheAdvanceAreSkippedOnceTheTimelineMovedOnButThoseOfAJumpRun) {
  auto ran = [&](const char* name) {
    const QelStringC key(name);
    VyxValue* value = m_root->GetNativeHashVirtual()->Lookup(&key);
    m_root->GetNativeHashVirtual()->Unset(&key);
    return value != nullptr;
  };
  m_root->jumpToFrame(2);
  gpPool->runActions();
  m_root->tick();  // to 3: its actions queued for frame 3 only
  EXPECT_EQ(Frame(), 3);
  m_root->jumpToFrame(5);
  EXPECT_EQ(gpPool->GetDequeSize(), 2);
  gpPool->runActions();
  EXPECT_FALSE(ran("f3")) << "the timeline left frame 3 before the queue ran";
  EXPECT_TRUE(ran("f5"));
  EXPECT_EQ(gpPool->GetDequeSize(), 0);

  m_root->jumpToFrame(3);
  m_root->jumpToFrame(4);
  gpPool->runActions();
  EXPECT_TRUE(ran("f3")) << "queued by a jump: runs wherever the timeline is";
}

}  // namespace
