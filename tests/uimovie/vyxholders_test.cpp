// Characters and their holders over the running runtime: the rendering context's matrix and
// colour arithmetic and its stack limits, the clip-transform stack, a holder's procedural
// properties, every kind drawn through its holder (seen in the recorded calls of slots 30-32),
// masks, handler members of sprites and buttons, variables set on shapes and buttons, and the
// order of an instance's teardown.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "harness.h"
#include "movieshow.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxclipstack_local.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxrenderingcontext.h"
#include "uimovie/vyxruntimestate.h"
#include "writers/vyxmovietext.h"

namespace {

using vyxtest::DrawnUnit;
using vyxtest::DrawnUnits;
using vyxtest::Rec;

// Compares exactly, without tolerance, so it suits only values that floats hold exactly. 0.0f and
// -0.0f count as equal, which one of the holder tests relies on.
bool Same(const VyxMatrix& a, const VyxMatrix& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

// --- the rendering context and the clip-transform stack

TEST(VyxRenderingContextTest, MultMatrixAppliesTheRightHandSideFirst) {
  // `turn` mixes rotation and translation, so a product that dropped or swapped a term would not
  // come back equal to it.
  const VyxMatrix identity{1, 0, 0, 1, 0, 0};
  const VyxMatrix scale{2, 0, 0, 2, 0, 0};
  const VyxMatrix turn{0, 1, -1, 0, 3, 4};
  VyxMatrix out{};
  multMatrix(identity, turn, out);
  EXPECT_TRUE(Same(out, turn)) << "the identity on the left returns the right";

  const VyxMatrix translate{1, 0, 0, 1, 10, 20};
  // (1, 1) is scaled to (2, 2) and then moved to (12, 22). With the operands applied the other way
  // round it would be moved to (11, 21) first and end at (22, 42).
  multMatrix(translate, scale, out);
  EXPECT_EQ(out.a * 1 + out.c * 1 + out.tx, 12.0f);
  EXPECT_EQ(out.b * 1 + out.d * 1 + out.ty, 22.0f) << "(1, 1) scaled, then moved";

  // multMatrix has to read all it needs of the left operand before it overwrites it; callers may
  // accumulate into one matrix.
  VyxMatrix inPlace = translate;
  multMatrix(inPlace, scale, inPlace);
  EXPECT_TRUE(Same(inPlace, out)) << "the result may be the left operand";
}

TEST(VyxRenderingContextTest, ColourAdditionsAreSummedAndMultipliersMultiply) {
  VyxRenderingContext context;
  const VyxCXForm first{{0.5f, 2, 1, 1}, {0.1f, 0.1f, 0, 0}};
  const VyxCXForm second{{0.5f, 0.25f, 3, 1}, {0.2f, 0.2f, 0, 0}};
  context.appendColourTransform(&first);
  context.appendColourTransform(&second);
  const VyxCXForm& current = context.CurrentColourTransform();
  // 0.1 + 0.2 in both channels, although their multipliers differ. Were the second addition scaled
  // by the first multiplier, channel 0 would give 0.2 and channel 1 would give 0.5.
  EXPECT_FLOAT_EQ(current.add[0], 0.3f);
  EXPECT_FLOAT_EQ(current.add[1], 0.3f) << "whatever the multipliers";
  EXPECT_FLOAT_EQ(current.multiply[0], 0.25f);
  EXPECT_FLOAT_EQ(current.multiply[1], 0.5f);
  EXPECT_FLOAT_EQ(current.multiply[2], 3.0f);
}

TEST(VyxRenderingContextTest, VertexMatrixIsTheIdentityUntilAPush) {
  VyxRenderingContext context;
  const VyxMatrix moved{2, 0, 0, 2, 7, 8};
  // Appending changes the current matrix, while getVertexMatrix reads the top of the stack. The
  // change becomes visible there only when a push copies the current matrix.
  context.appendVertexMatrix(&moved);
  VyxMatrix out{};
  context.getVertexMatrix(&out);
  EXPECT_TRUE(Same(out, VyxMatrix{1, 0, 0, 1, 0, 0})) << "no push yet";
  ASSERT_TRUE(context.pushVertexMatrix());
  context.getVertexMatrix(&out);
  EXPECT_TRUE(Same(out, moved));
  context.popVertexMatrix();
}

TEST(VyxRenderingContextTest, BoundsWidenByTheCornersMappedThroughTheCurrentMatrix) {
  VyxRenderingContext context;
  const VyxMatrix quarterTurn{0, 1, -1, 0, 0, 0};
  context.appendVertexMatrix(&quarterTurn);
  const VyxRect bounds{0, 0, 10, 10};
  VyxRect rect{0, 0, 0, 0};
  // The quarter turn maps (x, y) to (-y, x), so the corner (10, 0) goes to (0, 10) and (0, 10)
  // goes to (-10, 0). Unlike getVertexMatrix, this uses the current matrix without a push.
  context.expandBoundingRect(&rect, &bounds);
  EXPECT_EQ(rect.left, -10.0f);
  EXPECT_EQ(rect.top, 0.0f);
  EXPECT_EQ(rect.right, 0.0f);
  EXPECT_EQ(rect.bottom, 10.0f);
}

class VyxStackLimitTest : public vyxtest::VyxHarness {};

// Both stacks are filled to the same depth first, so that the next push of either kind is the one
// refused.
TEST_F(VyxStackLimitTest, FullStacksRefuseAPushAndSayItOncePerFrame) {
  VyxRenderingContext context;
  for (int i = 0; i < VyxRenderingContext::kStackDepth; ++i) {
    ASSERT_TRUE(context.pushVertexMatrix());
    ASSERT_TRUE(context.pushColourTransform());
  }
  EXPECT_FALSE(context.pushVertexMatrix());
  EXPECT_FALSE(context.pushColourTransform());
  // A refused push leaves the depth as it was, so a caller must not pop for it.
  EXPECT_EQ(context.MatrixDepth(), VyxRenderingContext::kStackDepth);
  // Both refusals share one print: the limit is per frame and not per stack. BeginFrame rearms it,
  // and the next refusal adds the second line.
  EXPECT_EQ(Rec().lines.size(), 1u) << "one print per frame";
  context.BeginFrame();
  EXPECT_FALSE(context.pushVertexMatrix());
  EXPECT_EQ(Rec().lines.size(), 2u);
}

TEST_F(VyxStackLimitTest, ClipStackEntriesAreUnitEntriesUpToTheBlocksEnd) {
  // This is a copy of the live-block map, so the block made by ClipStackInit can be recognised
  // below as the one missing from it.
  const auto before = Rec().live;
  VyxMath::ClipStackInit(1);
  // Init already leaves one entry on the stack, which is why the filling loop starts at 1 and not
  // at 0.
  ASSERT_EQ(VyxMath::ClipStackDepth(), 1);
  ASSERT_EQ(Rec().live.size(), before.size() + 1);
  for (const auto& [block, size] : Rec().live) {
    if (before.count(block)) continue;
    EXPECT_EQ(size, VyxMath::kClipStackBytes) << "the size asked for changes nothing";
  }
  EXPECT_EQ(VyxMath::kClipStackEntries, 170);
  for (int i = 1; i < VyxMath::kClipStackEntries; ++i) ASSERT_TRUE(VyxMath::ClipStackPushUnit());
  const VyxMath::ClipTransform_t* top = VyxMath::ClipStackTop();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) EXPECT_EQ(top->matrix[row][column], row == column ? 1.0f : 0.0f);
    EXPECT_EQ(top->multiply[row], 1.0f);
    EXPECT_EQ(top->add[row], 0.0f);
  }
  EXPECT_FALSE(VyxMath::ClipStackPushUnit()) << "the 171st entry lies past the block";
  EXPECT_EQ(VyxMath::ClipStackDepth(), VyxMath::kClipStackEntries);
  EXPECT_EQ(Rec().lines.size(), 1u);
  // The refused push took no entry, so one pop from the full stack leaves exactly one less than
  // the limit.
  VyxMath::ClipStackPop();
  EXPECT_EQ(VyxMath::ClipStackDepth(), VyxMath::kClipStackEntries - 1);
  VyxMath::ClipStackShutdown();
  EXPECT_EQ(VyxMath::ClipStackTop(), nullptr);
}

// --- holders over a running runtime

class HolderTest : public vyxtest::ShownMovieTest {};

using vyxtest::Unit;

TEST_F(HolderTest, ProceduralPropertiesReadTheMatrixInScriptUnits) {
  VyxCIH* root = Show("movie\nshape 1 bounds=0,0,10,10\nframe\nplace depth=1 char=1\n");
  VyxCIH* shape = Child(root, 1);
  ASSERT_NE(shape, nullptr);
  // One matrix and the properties it should read back as: rotation in degrees, scales in percent.
  struct Case {
    VyxMatrix matrix;
    float rotation, xScale, yScale;
  };
  // Rotation and scale signs must be read together. The matrix {0, 1, -1, 0} comes back as -90
  // with both scales at -100, which describes the same transform as 90 with both at 100. A half
  // turn likewise reads as rotation 0 with both scales negative.
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0}, 0, 100, 100},      {{0, -1, 1, 0, 0, 0}, -90, 100, 100},
      {{0, 1, -1, 0, 0, 0}, -90, -100, -100}, {{-1, 0, 0, -1, 0, 0}, 0, -100, -100},
      {{2, 0, 0, 1, 0, 0}, 0, 200, 100},
  };
  for (const Case& c : cases) {
    auto* holder = new VyxCIH(kVyxTypeCIHShape, nullptr, "");
    holder->AddRef();
    holder->setMatrix(c.matrix);
    // This must follow setMatrix, since the properties are worked out from the matrix just set.
    holder->setupProceduralProperty();
    EXPECT_NEAR(holder->getProceduralProperty(kVyxPropRotation), c.rotation, 1e-4) << c.matrix.a << "," << c.matrix.b;
    EXPECT_NEAR(holder->getProceduralProperty(kVyxPropXScale), c.xScale, 1e-3) << c.matrix.a << "," << c.matrix.b;
    EXPECT_NEAR(holder->getProceduralProperty(kVyxPropYScale), c.yScale, 1e-3) << c.matrix.a << "," << c.matrix.b;
    EXPECT_EQ(holder->getProceduralProperty(kVyxPropVisible), 1.0f);
    holder->Release();
  }

  // Alpha has a floor but no ceiling; writes set the change bit when asked to.
  shape->setProceduralProperty(kVyxPropAlpha, -20, true);
  // Channel 0 is alpha, stored as a fraction of 100: -20 is clamped to 0, while 250 is kept as
  // 2.5.
  EXPECT_EQ(shape->getCXForm().multiply[0], 0.0f);
  EXPECT_TRUE(shape->getProceduralChanged());
  shape->setProceduralProperty(kVyxPropAlpha, 250, false);
  EXPECT_FLOAT_EQ(shape->getCXForm().multiply[0], 2.5f);
  // After a write with `false` the bit reads false, though the write before it had set it.
  EXPECT_FALSE(shape->getProceduralChanged());
  shape->setProceduralProperty(kVyxPropRed, 255, true);
  // Red goes to the additive part, as a fraction of 255, and channel 1 is red because alpha comes
  // first.
  EXPECT_FLOAT_EQ(shape->getCXForm().add[1], 1.0f);
  shape->setProceduralProperty(kVyxPropX, 30, true);
  shape->setProceduralProperty(kVyxPropXScale, 200, true);
  // Setting the scale rebuilds the matrix from the properties but keeps the position of 30. The
  // rebuild can leave a negative zero, which Same treats as zero.
  EXPECT_TRUE(Same(shape->getMatrix(), VyxMatrix{2, 0, -0.0f, 1, 30, 0}));

  // Visible: drawn from 0.5 up.
  shape->setProceduralProperty(kVyxPropVisible, 0.4f, false);
  EXPECT_TRUE(Render().empty());
  shape->setProceduralProperty(kVyxPropVisible, 0.5f, false);
  EXPECT_EQ(Units(Render()), std::vector<void*>{Unit(1)});
}

TEST_F(HolderTest, StaticTextCarriesItsPenAcrossRecordsAtOnePositionAndSkipsGlyphsWithoutShapes) {
  VyxCIH* root = Show(R"(movie
shape 1 bounds=0,0,10,10
shape 2
shape 3
font 4 glyphs=2,3
stext 5 bounds=0,0,100,20 matrix=1,0,0,1,5,0 {
  text font=4 x=10 y=20 height=2 glyphs=0:100,1:40
  text font=4 x=10 y=20 height=2 glyphs=1:20,7:20,-1:0
  text font=4 x=50 y=20 height=2 glyphs=0:0
  text font=1 x=0 y=0 height=1 glyphs=0:0
  text font=99 x=0 y=0 height=1 glyphs=0:0
}
frame
place depth=1 char=5
)");
  ASSERT_NE(Child(root, 1), nullptr);
  EXPECT_EQ(Child(root, 1)->getVtblIndex(), uint32_t(kVyxTypeCIHStaticText));
  const std::vector<DrawnUnit> drawn = Render();
  // Font 4 maps glyph 0 to shape 2 and glyph 1 to shape 3, so the drawn glyphs 0, 1, 1, 0 give
  // these units.
  ASSERT_EQ(Units(drawn), (std::vector<void*>{Unit(2), Unit(3), Unit(3), Unit(2)}))
      << "glyph 7 of a two-glyph font, glyph -1, a shape named as font and a missing font draw nothing";
  // Text matrix (tx 5), then the glyph matrix: scale = height, x = record x + pen advance.
  const float expectedX[] = {5 + 10, 5 + 10 + 100 * 0.05f, 5 + 10 + 140 * 0.05f, 5 + 50};
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_FLOAT_EQ(drawn[i].matrix.tx, expectedX[i]) << "glyph " << i;
    EXPECT_FLOAT_EQ(drawn[i].matrix.ty, 20);
    EXPECT_FLOAT_EQ(drawn[i].matrix.a, 2);
  }
  VyxRect rect{};
  // The rectangle is the one given in `bounds`; the text matrix's offset of 5 is not added, or
  // right would be 105.
  Child(root, 1)->getBoundingRect(&rect);
  EXPECT_EQ(rect.left, 0.0f);
  EXPECT_EQ(rect.right, 100.0f);
  EXPECT_EQ(rect.bottom, 20.0f);
}

TEST_F(HolderTest, AMorphCrossFadesItsShapesByAlphaAndHasNoBounds) {
  VyxCIH* root = Show(R"(movie
shape 1
shape 2
morph 3 start=1 end=2
frame
place depth=1 char=3 ratio=0 cxform=128,255,255,255,0,0,0,0
place depth=2 char=3 ratio=1
)");
  const std::vector<DrawnUnit> drawn = Render();
  // Each morph draws both shapes, start before end, even when one has alpha 0, so two holders give
  // four units.
  ASSERT_EQ(Units(drawn), (std::vector<void*>{Unit(1), Unit(2), Unit(1), Unit(2)}));
  EXPECT_EQ(drawn[0].cxform.multiply[0], 1.0f) << "ratio 0: the start shape opaque, the parents' alpha not applied";
  EXPECT_EQ(drawn[1].cxform.multiply[0], 0.0f);
  EXPECT_EQ(drawn[2].cxform.multiply[0], 0.0f) << "ratio 1: the reverse";
  EXPECT_EQ(drawn[3].cxform.multiply[0], 1.0f);
  VyxRect rect{};
  // The rectangle goes in as all zeros and comes back inverted, so getBoundingRect resets it to an
  // empty one before anything widens it.
  Child(root, 1)->getBoundingRect(&rect);
  EXPECT_GT(rect.left, rect.right) << "a morph adds nothing to a rectangle";
}

TEST_F(HolderTest, AMaskCoversTheEntriesUpToItsClipDepth) {
  VyxCIH* root = Show(R"(movie
shape 1 bounds=-50,-50,50,50
shape 2 bounds=0,0,10,10
shape 3 bounds=0,0,10,10
shape 4 bounds=0,0,10,10
frame
place depth=1 char=1 clipdepth=3
place depth=2 char=2
place depth=3 char=3
place depth=4 char=4
)");
  ASSERT_NE(Child(root, 4), nullptr);
  const std::vector<DrawnUnit> drawn = Render();
  std::vector<std::pair<void*, int>> calls;
  for (const DrawnUnit& d : drawn) calls.emplace_back(d.unit, d.operation);
  // Operation 1 opens the mask, 0 draws normally and -1 closes it. The clip depth is inclusive:
  // the entry at depth 3 is still masked, and the mask closes before depth 4.
  EXPECT_EQ(calls, (std::vector<std::pair<void*, int>>{
                       {Unit(1), 1}, {Unit(2), 0}, {Unit(3), 0}, {Unit(1), -1}, {Unit(4), 0}}));
  VyxRect rect{};
  root->getBoundingRect(&rect);
  // The mask's own bounds reach from -50 to 50, so left would be -50 had they been counted.
  EXPECT_EQ(rect.left, 0.0f) << "the mask adds nothing";
  EXPECT_EQ(rect.bottom, 10.0f);
}

TEST_F(HolderTest, NestingPastTheContextStacksIsNotDrawnAndSaidOncePerFrame) {
  // Sprite n places sprite n + 1; the last places the shape.
  std::string text = "movie\nshape 1\n";
  constexpr int kSprites = 20;
  for (int n = 2; n < 2 + kSprites; ++n) {
    // Ids run from 2 to 21. Each sprite names the next id, and sprite 21, which has no next,
    // places shape 1.
    const int child = n + 1 < 2 + kSprites ? n + 1 : 1;
    text += "sprite " + std::to_string(n) + " {\nframe\nplace depth=1 char=" + std::to_string(child) + "\n}\n";
  }
  text += "frame\nplace depth=1 char=2\n";
  VyxCIH* root = Show(text);
  VyxCIH* holder = root;
  int depth = 0;
  // Walks down through depth 1 until a holder has no child there, ending at the shape. The count
  // is the 20 sprites plus the shape.
  while (VyxCIH* child = Child(holder, 1)) {
    holder = child;
    ++depth;
  }
  ASSERT_EQ(depth, kSprites + 1) << "every level placed";
  EXPECT_EQ(holder->getVtblIndex(), uint32_t(kVyxTypeCIHShape));
  // Clears what placing the movie may have printed, so the counts below belong to rendering alone.
  Rec().lines.clear();
  EXPECT_TRUE(Render().empty()) << "the shape lies deeper than 16 pushes";
  EXPECT_EQ(Rec().lines.size(), 1u);
  Render();
  EXPECT_EQ(Rec().lines.size(), 2u) << "once per frame";
  // Drawing gives up partway down, so both depths must be back at 0: a level pops only what it
  // managed to push.
  EXPECT_EQ(gpRenderingContext->MatrixDepth(), 0) << "every push was matched";
  EXPECT_EQ(gpRenderingContext->ColourDepth(), 0);
}

TEST_F(HolderTest, HandlerMembersEnterTheKeyEventSetOrSetTheButtonsFlags) {
  VyxCIH* root = Show(R"(movie
shape 1
button 2 {
  record states=1 char=1
}
sprite 3 {
  frame
}
frame
place depth=1 char=2 name="button"
place depth=2 char=3 name="clip"
place depth=3 char=1 name="shape"
)");
  VyxCIH* button = Child(root, 1);
  VyxCIH* clip = Child(root, 2);
  VyxCIH* shape = Child(root, 3);
  ASSERT_TRUE(button && clip && shape);
  EXPECT_EQ(Child(button, 0)->getVtblIndex(), uint32_t(kVyxTypeCIHShape)) << "the up state is placed";
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  // Sets a member as a script would, by name on a holder. A null value removes the member, and the
  // result is 0 when the holder takes no variables.
  auto set = [&](VyxCIH* holder, const char* name, VyxValue* value) {
    const QelStringC member(name);
    return interpreter.setVariable(holder, nullptr, &member, value, 1, 1, 1);
  };
  VyxValue* value = VyxString::Create();
  // The test keeps its own reference because the value is put into several holders and removed
  // again; it is released on the last line.
  value->AddRef();

  // Sprites: an event member set (letter case as written) enters the key-event set once.
  const int before = gpPool->KeyEventCount();
  set(clip, "onenterframe", value);
  EXPECT_FALSE(gpPool->IsInKeyEventSet(clip)) << "the member index matches letter case";
  set(clip, "onEnterFrame", value);
  set(clip, "onEnterFrame", value);
  EXPECT_TRUE(gpPool->IsInKeyEventSet(clip));
  // The second identical assignment did not add a second entry for the clip.
  EXPECT_EQ(gpPool->KeyEventCount(), before + 1);
  set(clip, "onEnterFrame", nullptr);
  EXPECT_TRUE(gpPool->IsInKeyEventSet(clip)) << "removing changes nothing";

  // Buttons: the flag of a handler name, letter case ignored; other names set nothing.
  auto* instance = static_cast<VyxCharacterButtonInst*>(button->getInstance());
  set(button, "ONPRESS", value);
  // The handlers are kept as a bit mask, one bit for each recognised name.
  EXPECT_EQ(instance->m_buttonHandlers, uint32_t(kVyxEventPress));
  set(button, "onFocus", value);
  // "onFocus" is not a name the mask knows, so the press bit set before stays the only one.
  EXPECT_EQ(instance->m_buttonHandlers, uint32_t(kVyxEventPress));
  EXPECT_FALSE(gpPool->IsInKeyEventSet(button));
  const QelStringC landed("onFocus");
  EXPECT_EQ(clip->GetNativeHashVirtual()->Lookup(&landed), nullptr);
  EXPECT_EQ(root->GetNativeHashVirtual()->Lookup(&landed), value) << "a button's variable lands in its parent";
  set(button, "onpress", nullptr);
  // Removing a handler clears a button's bit, in contrast to a sprite, which stays in the
  // key-event set.
  EXPECT_EQ(instance->m_buttonHandlers, 0u);

  // Shapes take no variables.
  EXPECT_EQ(set(shape, "anything", value), 0);
  value->Release();
}

TEST_F(HolderTest, AFullKeyEventSetRefusesWithAPrint) {
  std::vector<VyxCIH*> holders;
  // The bound is inclusive on purpose: it makes one holder more than the set has slots, and the
  // last one is the spare that finds no room.
  for (int i = 0; i <= VyxAnimationPoolData::kSetSlots; ++i) {
    auto* holder = new VyxCIH(kVyxTypeCIHSprite, nullptr, "");
    holder->AddRef();
    holders.push_back(holder);
  }
  Rec().lines.clear();
  for (int i = 0; i < VyxAnimationPoolData::kSetSlots; ++i) ASSERT_TRUE(gpPool->addToKeyEventSet(holders[i]));
  // Membership is checked before room, so adding a present holder succeeds even when the set is
  // full.
  EXPECT_TRUE(gpPool->addToKeyEventSet(holders[0])) << "already there";
  EXPECT_FALSE(gpPool->addToKeyEventSet(holders.back()));
  EXPECT_EQ(gpPool->KeyEventCount(), VyxAnimationPoolData::kSetSlots);
  EXPECT_EQ(Rec().lines.size(), 1u);
  gpPool->removeFromKeyEventSet(holders[7]);
  EXPECT_TRUE(gpPool->addToKeyEventSet(holders.back())) << "a freed slot takes it";
  for (VyxCIH* holder : holders) {
    // Each holder leaves the set before its reference is dropped, so the pool keeps no pointer to
    // a freed one. Holder 7 has already left, and removing it again changes nothing.
    gpPool->removeFromKeyEventSet(holder);
    holder->Release();
  }
}

// An instance that writes down its teardown.
std::vector<std::string>* gTeardown = nullptr;
// Each step is noted in gTeardown, which must point at a live vector for as long as an instance
// exists. DestroyGCPointers also passes on to the base, so the base's own cleanup still happens.
class WatchedInst final : public VyxCharacterInst {
 public:
  using VyxCharacterInst::VyxCharacterInst;
  ~WatchedInst() override { gTeardown->push_back("destructor"); }
  void PreDestroy() override { gTeardown->push_back("PreDestroy"); }
  void DestroyGCPointers() override {
    gTeardown->push_back("DestroyGCPointers");
    VyxCharacterInst::DestroyGCPointers();
  }
};

TEST_F(HolderTest, AnInstanceIsTornDownInOrderAndAScriptCreatedCopyOwnsItsOwnRecord) {
  std::vector<std::string> teardown;
  gTeardown = &teardown;
  auto* holder = new VyxCIH(kVyxTypeCIHShape, nullptr, "");
  holder->AddRef();
  holder->setInstance(new WatchedInst(nullptr));
  // Tears down the instance but not the holder, which the test's reference keeps alive for the
  // checks after it.
  holder->ClearCIH(true);
  EXPECT_EQ(teardown, (std::vector<std::string>{"PreDestroy", "DestroyGCPointers", "destructor"}));
  EXPECT_EQ(holder->getInstance(), nullptr);
  EXPECT_EQ(holder->getGCRoot(), 0u);
  holder->Release();
  gTeardown = nullptr;

  // Two clips made by scripts, one copied from the other: each frees only its own record (the
  // harness fails a second free of one block).
  VyxCharacter* record = VyxCharacterSpriteInstBase::NewScriptCharacter(nullptr);
  auto* source = new VyxCharacterSpriteInst(record);
  // Makes `source` the owner of the record it was built on.
  source->TakeScriptCharacter(record);
  // The copy starts out on the source's record; CopyScriptCreatedFrom then gives it one of its
  // own. Without that step both instances would free the same block.
  auto* copy = new VyxCharacterSpriteInst(record);
  copy->CopyScriptCreatedFrom(*source);
  EXPECT_NE(copy->getCharacter(), source->getCharacter());
  EXPECT_EQ(copy->m_scriptCreated, 1);
  EXPECT_EQ(copy->getCharacter()->type, uint32_t(kVyxCharSprite));
  for (VyxCharacterInst* instance : {static_cast<VyxCharacterInst*>(source), static_cast<VyxCharacterInst*>(copy)}) {
    // The same three steps, in the same order, that ClearCIH went through above; here no holder
    // exists to run them.
    instance->PreDestroy();
    instance->DestroyGCPointers();
    delete instance;
  }
}

TEST_F(HolderTest, ARemovedHolderThatScriptsHoldReadsUndefined) {
  VyxCIH* root = Show("movie\nshape 1\nsprite 2 {\nframe\n}\nframe\nplace depth=1 char=2 name=\"clip\"\n");
  VyxCIH* clip = Child(root, 1);
  ASSERT_NE(clip, nullptr);
  const QelStringC name("clip");
  EXPECT_EQ(root->GetNativeHashVirtual()->Lookup(&name), clip);
  clip->AddRef();  // a script's
  // Removal empties the holder at once, whoever still refers to it. The script's reference keeps
  // the object itself valid, but it has no instance and no members, and its name is gone from the
  // parent.
  root->getDisplayList()->removeObject(clip);
  EXPECT_TRUE(clip->isUndefined());
  EXPECT_EQ(clip->getInstance(), nullptr);
  EXPECT_EQ(Child(root, 1), nullptr);
  EXPECT_EQ(root->GetNativeHashVirtual()->Lookup(&name), nullptr);
  EXPECT_EQ(clip->GetNativeHashVirtual(), nullptr);
  clip->Release();
}

}  // namespace

namespace {

TEST_F(HolderTest, ClipActionsRunAtOnceOrQueueByTheirEvent) {
  VyxCIH* root = Show(R"(movie duration=40
sprite 2 {
  frame
  frame
}
frame
place depth=1 char=2 name="clip" {
  event 0x200 {
    Push "/:init", 1
    SetVariable
  }
  event 0x2 {
    Push "/:enter", 1
    SetVariable
  }
  event 0x4 {
    Push "/:unload", 1
    SetVariable
  }
}
frame
)");
  VyxCIH* clip = Child(root, 1);
  ASSERT_NE(clip, nullptr);
  // The actions write through "/:", so their variables land on the root and not on the clip that
  // runs them. Presence of the name is enough to show that an event ran.
  auto member = [&](const char* name) {
    const QelStringC key(name);
    return root->GetNativeHashVirtual()->Lookup(&key) != nullptr;
  };
  EXPECT_TRUE(member("init")) << "initialize runs as the clip is placed";
  EXPECT_FALSE(member("enter")) << "the tick that delivers the load events has no enter-frame event";
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(clip->getInstance());
  // Frames count from 0, so the clip still stands on its first frame after Show.
  EXPECT_EQ(sprite->getCurrentFrame(), 0);
  EXPECT_FALSE(sprite->getLoadPending());

  // One frame lasts 40, so this advances the movie by exactly one tick.
  VyxUpdate(40);
  EXPECT_TRUE(member("enter")) << "queued by the next tick, run by the queue";
  EXPECT_EQ(sprite->getCurrentFrame(), 1);
  EXPECT_EQ(gpPool->GetDequeSize(), 0) << "the pass empties the queue";

  EXPECT_FALSE(member("unload"));
  // Unload has to run before the clip's contents are torn down, so its effect is already visible
  // when removeObject returns.
  root->getDisplayList()->removeObject(clip);
  EXPECT_TRUE(member("unload")) << "unload runs at once on removal";
  EXPECT_EQ(Child(root, 1), nullptr);
}

}  // namespace

namespace {

TEST_F(HolderTest, KindsWithoutInstancesAndEmptyIdsAreNotPlaced) {
  VyxCIH* root = Show(R"(movie count=10
shape 1
font 2
sound 3
bitmap 4
frame
place depth=1 char=2
place depth=2 char=3
place depth=3 char=4
place depth=4 char=9
place depth=5 char=1
)");
  // Depths 1 to 3 name a font, a sound and a bitmap, which are defined but cannot be placed. Id 9
  // fits in a table of 10 but has nothing defined.
  for (int depth = 1; depth <= 4; ++depth) EXPECT_EQ(Child(root, depth), nullptr) << depth;
  ASSERT_NE(Child(root, 5), nullptr);
  EXPECT_EQ(Units(Render()), std::vector<void*>{Unit(1)});
}

TEST_F(HolderTest, AButtonRebuildsItsChildrenOnlyOnAStateChange) {
  VyxCIH* root = Show(R"(movie
shape 1
shape 2
button 3 {
  record states=1 char=1
  record states=6 char=2 matrix=1,0,0,1,4,0
}
frame
place depth=1 char=3
)");
  VyxCIH* button = Child(root, 1);
  ASSERT_NE(button, nullptr);
  // Children are stored at the index of their record, so the up shape from record 0 is at depth 0.
  VyxCIH* up = Child(button, 0);
  ASSERT_NE(up, nullptr);
  button->gotoState(VyxCharacterButtonInst::kUp);
  // Comparing pointers and not types is what shows the child was kept and not made again.
  EXPECT_EQ(Child(button, 0), up) << "already up: nothing rebuilt";
  button->gotoState(VyxCharacterButtonInst::kDown);
  // The down state uses only record 1, whose states value 6 covers it, so the child of record 0 is
  // removed.
  EXPECT_EQ(Child(button, 0), nullptr);
  ASSERT_NE(Child(button, 1), nullptr) << "placed at its record's index";
  EXPECT_EQ(Child(button, 1)->getMatrix().tx, 4.0f);
  const std::vector<DrawnUnit> drawn = Render();
  EXPECT_EQ(Units(drawn), std::vector<void*>{Unit(2)});
  // Joining happens while drawing, so this check has to come after Render.
  EXPECT_EQ(gpPool->BILCount(), 1) << "a drawn button joins the button input list";
  EXPECT_TRUE(gpPool->IsInButtonSet(button));
}

}  // namespace

namespace {

class SmallListsTest : public HolderTest {
 protected:
  // googletest constructs the fixture before SetUp and the test body, so the small sizes are in
  // place before the first Show.
  SmallListsTest() {
    m_parms.newInstanceListSize = 2;
    m_parms.buttonListSize = 1;
  }
};

TEST_F(SmallListsTest, FullNewInstanceAndButtonInputListsRefuseWithAPrint) {
  VyxCIH* root = Show(R"(movie
shape 1
button 2 {
  record states=1 char=1
}
sprite 3 {
  frame
}
frame
place depth=1 char=3
place depth=2 char=3
place depth=3 char=2
place depth=4 char=2
)");
  for (int depth = 1; depth <= 4; ++depth) ASSERT_NE(Child(root, depth), nullptr) << "placed all the same";
  int refused = 0;
  // Adds 1 for each matching line and ignores other prints. Four instances are placed and the list
  // holds two, so two are refused.
  for (const std::string& line : Rec().lines) refused += line.find("new-instance list is full") != std::string::npos;
  EXPECT_EQ(refused, 2) << "two of the four new instances found no room";
  Rec().lines.clear();
  // The sprites are empty, so the two units are the up shapes of the two buttons. Both are drawn,
  // though only one finds room in the input list.
  EXPECT_EQ(Units(Render()), (std::vector<void*>{Unit(1), Unit(1)}));
  EXPECT_EQ(gpPool->BILCount(), 1);
  ASSERT_EQ(Rec().lines.size(), 1u);
  EXPECT_NE(Rec().lines[0].find("button input list is full"), std::string::npos);
}

}  // namespace
