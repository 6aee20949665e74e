// Whole movies fixed up, linked and unresolved in place: owner words, the game's objects for
// shapes, sounds and bitmaps (a sound exported twice loads under the later name), linked ids,
// and the assembler's bytes back again; a game object beyond 32-bit memory fails the fix-up
// with nothing written.

#include "uimovie/vyxcharacteranimation.h"

#include <map>
#include <string>
#include <vector>

#include "scriptrun.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxmovie_local.h"
#include "uimovie/vyxmoviecheck.h"

namespace {

// The ids matter to the tests: the button's record and the morph both point at shape 1, the
// button's first sound is 6, and sound 6 is exported under two names to show which one is used.
// The expected handles follow the ids as well, such as 0x1001 for shape 1 and 0x6006 for sound 6.
const char* const kEveryAnimatedKind = R"(movie version=7
shape 1
edittext 2 text="hello" var="v"
font 3 glyphs=1,1
button 4 {
  record char=1
  action {
    Push "pressed"
  }
  sounds 6,0,0,0
}
sprite 5 {
  frame
  actions {
    Push "in sprite"
  }
}
sound 6
bitmap 7
morph 8 start=1 end=1
stext 10 {
  text
}
import "other" "thing" 11
export "click" 6
export "click2" 6
frame
label "start"
place depth=1 char=5 name="clip"
init 5 {
  Push "init"
}
)";

// What the fake game callbacks saw: calls counts them by callback name, soundName keeps the last
// name given to loadSound, and bitmap is the handle loadTexture hands out, which a test may
// replace before the fix-up.
struct GameObjects {
  std::map<std::string, int> calls;
  std::string soundName;
  void* bitmap = reinterpret_cast<void*>(uintptr_t(0x7000));
};
// The callbacks are plain functions, so they reach the running test's record through this pointer,
// which is set in SetUp and cleared in TearDown.
GameObjects* gGame = nullptr;

void* LoadUnit(void*, int id) {
  ++gGame->calls["loadRenderingUnit"];
  return reinterpret_cast<void*>(uintptr_t(0x1000 + id));
}
void* LoadSound(void*, int id, const char* name) {
  ++gGame->calls["loadSound"];
  gGame->soundName = name ? name : "(none)";
  return reinterpret_cast<void*>(uintptr_t(0x6000 + id));
}
void* LoadTexture(void*, int) {
  ++gGame->calls["loadTexture"];
  return gGame->bitmap;
}
// Counts under "bind" only when the texture is the one LoadTexture handed out; another handle
// lands under "bind other" and leaves the expected count short.
void BindTexture(void*, int, void* texture) { gGame->calls[texture == gGame->bitmap ? "bind" : "bind other"]++; }
void FreeUnit(void*) { ++gGame->calls["freeRenderingUnit"]; }
void FreeSound(void*) { ++gGame->calls["freeSound"]; }
void FreeTexture(void*) { ++gGame->calls["freeTexture"]; }

class CharacterAnimationTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    gGame = &m_game;
    gVyxFuncs.loadRenderingUnit = LoadUnit;
    gVyxFuncs.loadSound = LoadSound;
    gVyxFuncs.loadTexture = LoadTexture;
    gVyxFuncs.bindTexture = BindTexture;
    gVyxFuncs.freeRenderingUnit = FreeUnit;
    gVyxFuncs.freeSound = FreeSound;
    gVyxFuncs.freeTexture = FreeTexture;
    std::string error;
    ASSERT_TRUE(tools::BuildVyxMovieText(kEveryAnimatedKind, m_built, &error)) << error;
    m_placed = std::make_unique<ArenaMovie>(m_built);
    // The copy must be taken before a fix-up writes to the image, since Stored() compares against
    // it.
    m_stored.assign(m_placed->image(), m_placed->image() + m_placed->imageSize());
    m_const = VyxConstFile{m_placed->constants(), uint32_t(m_placed->constantsSize())};
    ASSERT_EQ(VyxCheckMovie(m_placed->image(), uint32_t(m_placed->imageSize()), m_const), nullptr);
  }
  // After this a game callback would go through a null gGame, so a test that fixes up its image
  // has to unresolve it before it ends.
  void TearDown() override {
    gGame = nullptr;
    ScriptTest::TearDown();
  }

  VyxImageWords Image() const { return VyxImageWords(m_placed->image(), uint32_t(m_placed->imageSize())); }
  uint32_t Char(int id) const { return m_built.fields.at("char" + std::to_string(id)); }
  bool Stored() const {
    return std::vector<uint8_t>(m_placed->image(), m_placed->image() + m_placed->imageSize()) == m_stored;
  }

  GameObjects m_game;
  tools::VyxMovieImage m_built;
  std::unique_ptr<ArenaMovie> m_placed;
  std::vector<uint8_t> m_stored;
  VyxConstFile m_const;
};

// Follows one image through all its states. Fix-up puts in addresses and the game's handles, link
// turns character ids into addresses, and unresolve has to undo both, down to the last byte.
TEST_F(CharacterAnimationTest, FixupLinkAndUnresolveGiveBackTheStoredBytes) {
  VyxImageWords image = Image();
  const uint32_t main = m_built.fields.at("main");
  unsigned char* base = image.Base();
  ASSERT_TRUE(VyxCharacterAnimation::Fixup(image, main, &m_const, nullptr));
  // The word at offset 4 holds the address of the owning movie, for the main character itself as
  // for button 4.
  EXPECT_EQ(image.Pointer<unsigned char>(main + 4), base + main);
  EXPECT_EQ(image.Pointer<unsigned char>(Char(4) + 4), base + main);
  EXPECT_EQ(image.Pointer<void>(Char(1) + kVyxShapeHandle), reinterpret_cast<void*>(0x1001));
  EXPECT_EQ(image.Pointer<void>(Char(6) + kVyxSoundHandle), reinterpret_cast<void*>(0x6006));
  EXPECT_EQ(m_game.soundName, "click2");
  EXPECT_STREQ(image.Pointer<const char>(Char(2) + kVyxEditTextInitial), "hello");
  // Character 11 is the first import and answers 0; sprite 5 is defined in the movie itself and
  // answers -1.
  EXPECT_EQ(VyxCharacterAnimation::IsImport(image, main, 11), 0);
  EXPECT_EQ(VyxCharacterAnimation::IsImport(image, main, 5), -1);
  EXPECT_EQ(VyxCharacterAnimation::UnmapCharacter(image, main, base + Char(8)), 8);
  const QelStringC start("start");
  EXPECT_EQ(Text(VyxMovie::Labels(image, main + kVyxMovieTimeline)->Lookup(&start)), "0");

  VyxCharacterAnimation::Link(image, main, nullptr);
  EXPECT_EQ(image.Pointer<unsigned char>(Char(8) + kVyxMorphStart), base + Char(1));
  const uint32_t buttonRecords = image.OffsetAt(Char(4) + kVyxButtonRecords);
  EXPECT_EQ(image.Pointer<unsigned char>(buttonRecords + 4), base + Char(1));
  const uint32_t sounds = image.OffsetAt(Char(4) + kVyxButtonSounds);
  EXPECT_EQ(image.Pointer<unsigned char>(sounds), base + Char(6));
  // An empty sound slot stays 0 instead of becoming the address of a character.
  EXPECT_EQ(image.Stored(sounds + 4), 0u);
  EXPECT_EQ(m_game.calls["bind"], 1);

  // The last argument is true because Link has run; the next test, which skips Link, passes false.
  VyxCharacterAnimation::Unresolve(image, main, true);
  EXPECT_TRUE(Stored());
  EXPECT_EQ(m_game.calls["freeRenderingUnit"], 1);
  EXPECT_EQ(m_game.calls["freeSound"], 1);
  EXPECT_EQ(m_game.calls["freeTexture"], 1);
}

TEST_F(CharacterAnimationTest, AnUnlinkedImageUnresolvesToo) {
  VyxImageWords image = Image();
  const uint32_t main = m_built.fields.at("main");
  ASSERT_TRUE(VyxCharacterAnimation::Fixup(image, main, &m_const, nullptr));
  VyxCharacterAnimation::Unresolve(image, main, false);
  EXPECT_TRUE(Stored());
}

TEST_F(CharacterAnimationTest, AGameObjectBeyond32BitMemoryFailsTheFixupWithNothingWritten) {
  // Bit 33 puts the handle above the 4 GiB that a 32-bit word can address. It is set before the
  // fix-up because LoadTexture reads it when called.
  m_game.bitmap = reinterpret_cast<void*>(uintptr_t(1) << 33);
  VyxImageWords image = Image();
  EXPECT_FALSE(VyxCharacterAnimation::Fixup(image, m_built.fields.at("main"), &m_const, nullptr));
  EXPECT_TRUE(Stored());
  // The handles of the shape and the sound would fit, yet they are given back along with the
  // bitmap, once each, because the unchanged image does not refer to them.
  EXPECT_EQ(m_game.calls["freeRenderingUnit"], 1);
  EXPECT_EQ(m_game.calls["freeSound"], 1);
  EXPECT_EQ(m_game.calls["freeTexture"], 1);
}

TEST_F(CharacterAnimationTest, ClassDefinitionsRunOnceBeforeTheFirstInitAction) {
  // Sprite 5's export name begins with __Packages., which makes its init action a class
  // definition. The action of 6 stands first in the text and adds "i", the one of 5 adds "c", so
  // the log tells the running order.
  const char* const text = R"(movie
sprite 5
sprite 6
export "plain" 6
export "__Packages.A" 5
frame
init 6 {
  Push "log"
  PushStringGetVar "log"
  Push "i"
  StringAdd
  SetVariable
}
init 5 {
  Push "log"
  PushStringGetVar "log"
  Push "c"
  StringAdd
  SetVariable
}
)";
  tools::VyxMovieImage built;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText(text, built, &error)) << error;
  ArenaMovie placed(built);
  const std::vector<uint8_t> stored(placed.image(), placed.image() + placed.imageSize());
  const VyxConstFile constFile{placed.constants(), uint32_t(placed.constantsSize())};
  ASSERT_EQ(VyxCheckMovie(placed.image(), uint32_t(placed.imageSize()), constFile), nullptr);
  VyxImageWords image(placed.image(), uint32_t(placed.imageSize()));
  const uint32_t main = built.fields.at("main");
  ASSERT_TRUE(VyxCharacterAnimation::Fixup(image, main, &constFile, nullptr));
  VyxCharacterAnimation::Link(image, main, nullptr);

  VyxCIH* holder = MakeHolder(kVyxTypeCIHMovie);
  VyxCharacterAnimation::ExecuteInitAction(image, main, holder, 6);
  // Asking for 6 alone ran the class definition of 5 first, hence "c" before "i".
  EXPECT_EQ(Text(Member(holder, "log")), "ci");
  VyxCharacterAnimation::ExecuteInitAction(image, main, holder, 6);
  VyxCharacterAnimation::ExportClassDefinitionAssets(image, main, holder);
  EXPECT_EQ(Text(Member(holder, "log")), "ci") << "each ran once";
  VyxCharacterAnimation::ExecuteInitAction(image, main, holder, 9);  // no such init action
  EXPECT_EQ(Text(Member(holder, "log")), "ci");

  VyxCharacterAnimation::Unresolve(image, main, true);
  EXPECT_EQ(std::vector<uint8_t>(placed.image(), placed.image() + placed.imageSize()), stored);
}

TEST_F(CharacterAnimationTest, SignatureVersion) {
  EXPECT_EQ(VyxCharacterAnimation::SignatureVersion(Image()), 7);
  tools::VyxMovieImage plain;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText("movie\nframe\n", plain, &error)) << error;
  // Without version= the assembler writes 6. The signature is read from the image as built, with
  // no fix-up before it.
  EXPECT_EQ(VyxCharacterAnimation::SignatureVersion(VyxImageWords(plain.image.data(), uint32_t(plain.image.size()))),
            6);
}

}  // namespace

namespace {

VyxSharedPtr<VyxFile>* gRequested = nullptr;
// Plays the game's part in loading: it keeps the file asked for, and the test completes it by
// hand. A later request replaces the earlier one.
void KeepRequest(const char*, VyxSharedPtr<VyxFile> file) { *gRequested = file; }

// Placing runs the init actions of what the placed timeline's first frame places, then the
// placed character's own; an imported character's come from the movie that exports it.
TEST_F(CharacterAnimationTest, InitActionsOfAPlacedCharacterRunInTheMovieThatHoldsIt) {
  const char* const importer = R"(movie
sprite 5
sprite 6
import "B" "thing" 7
frame
place depth=1 char=6
init 6 {
  Push "log"
  PushStringGetVar "log"
  Push "6"
  StringAdd
  SetVariable
}
init 5 {
  Push "log"
  PushStringGetVar "log"
  Push "5"
  StringAdd
  SetVariable
}
)";
  const char* const exporter = R"(movie
sprite 3 {
  frame
  place depth=1 char=4
}
sprite 4
export "thing" 3
frame
init 4 {
  Push "log"
  PushStringGetVar "log"
  Push "4"
  StringAdd
  SetVariable
}
init 3 {
  Push "log"
  PushStringGetVar "log"
  Push "3"
  StringAdd
  SetVariable
}
)";
  tools::VyxMovieImage builtA, builtB;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText(importer, builtA, &error)) << error;
  ASSERT_TRUE(tools::BuildVyxMovieText(exporter, builtB, &error)) << error;
  ArenaMovie a(builtA), b(builtB);
  const std::vector<uint8_t> storedA(a.image(), a.image() + a.imageSize());
  VyxSharedPtr<VyxFile> request;
  gRequested = &request;
  gVyxFuncs.LoadAnimation = KeepRequest;
  gpLoader = new VyxLoader;
  VyxSharedPtr<VyxFile> fileA = gpLoader->Load("A");
  gpLoader->Update();
  gpLoader->CompleteLoad(request.get(), a.image(), uint32_t(a.imageSize()), a.constants(), uint32_t(a.constantsSize()),
                         nullptr);
  gpLoader->Update();
  // By now request holds another file: A imports from "B", so the loader has asked for that one,
  // and this call completes it.
  gpLoader->CompleteLoad(request.get(), b.image(), uint32_t(b.imageSize()), b.constants(), uint32_t(b.constantsSize()),
                         nullptr);
  request.reset();
  gpLoader->Update();
  ASSERT_EQ(fileA->m_state, kVyxFileLinked);

  VyxCIH* holder = MakeHolder(kVyxTypeCIHMovie);
  holder->setCharacter(reinterpret_cast<VyxCharacter*>(fileA->GetMainCharacter()));
  VyxCharacterAnimation::ExecuteInitActions(holder, 5);
  // A's first frame places 6, so the action of 6 runs ahead of 5's own.
  EXPECT_EQ(Text(Member(holder, "log")), "65");
  VyxCharacterAnimation::ExecuteInitActions(holder, 7);
  // Character 7 is an import: in B it is sprite 3, whose first frame places 4. So "4" and then "3"
  // join the same holder's log, and 6 does not run again.
  EXPECT_EQ(Text(Member(holder, "log")), "6543");
  VyxCharacterAnimation::ExecuteInitActions(holder, 7);
  EXPECT_EQ(Text(Member(holder, "log")), "6543") << "each ran once";

  // The character lies in A's image, so the holder lets go of it before the file and the loader go
  // away and the image returns to its stored bytes.
  holder->setCharacter(nullptr);
  fileA.reset();
  delete gpLoader;
  gpLoader = nullptr;
  gRequested = nullptr;
  EXPECT_EQ(std::vector<uint8_t>(a.image(), a.image() + a.imageSize()), storedA);
}

}  // namespace
