// The Sound object over a shown movie: attaching exports by name in any letter case (the first
// match, sound characters only, the creating clip's movie only), starting through slot 23, stop
// doing nothing, and a Sound that outlives its movie's place on the level.

#include "uimovie/vyxsound_local.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movieshow.h"
#include "nativecall.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacteranimationinst_local.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::Str;

std::vector<std::pair<uintptr_t, std::string>>* gStarts = nullptr;
void* LoadSound(void*, int id, const char*) { return reinterpret_cast<void*>(uintptr_t(0x700 + id)); }
void FreeSound(void*) {}
void StartSound(void* sound, const char* name) { gStarts->emplace_back(reinterpret_cast<uintptr_t>(sound), name); }

// Long enough for a tick of any frame duration: the linker runs inside ticks.
constexpr unsigned kTicks = 1000;

constexpr const char* kMovie = R"(movie
sound 1
sound 2
shape 3
sprite 4 {
  frame
}
export "Click" 1
export "CLICK" 2
export "Pic" 3
frame
place depth=1 char=4 name="inner"
)";

class SoundTest : public vyxtest::ShownMovieTest {
 protected:
  void SetUp() override {
    ShownMovieTest::SetUp();
    gVyxFuncs.loadSound = LoadSound;
    gVyxFuncs.freeSound = FreeSound;
    gVyxFuncs.startSound = StartSound;
    gStarts = &m_starts;
  }
  void TearDown() override {
    for (VyxValue* v : m_held) v->Release();
    m_held.clear();
    ShownMovieTest::TearDown();
    gStarts = nullptr;
  }
  VyxSound* SoundOn(VyxValue* holder) {
    auto* sound = new VyxSound(holder);
    sound->AddRef();
    m_held.push_back(sound);
    return sound;
  }

  std::vector<std::pair<uintptr_t, std::string>> m_starts;
  std::vector<VyxValue*> m_held;
  std::unique_ptr<ArenaMovie> m_second;  // outlives the runtime, which holds its image to the end
};

TEST_F(SoundTest, AttachesTheFirstSoundExportInAnyLetterCase) {
  VyxCIH* level0 = Show(kMovie);
  VyxSound* sound = SoundOn(Child(level0, 1));
  EXPECT_EQ(CallDescribed(sound, "start"), "undefined");
  EXPECT_TRUE(m_starts.empty()) << "nothing attached yet";

  EXPECT_EQ(CallDescribed(sound, "attachSound", {Str("cLiCk")}), "undefined");
  EXPECT_EQ(sound->getSound(), reinterpret_cast<void*>(0x701)) << "the earlier of two case-equal exports";
  EXPECT_STREQ(sound->getExportName().c_str(), "Click");
  CallDescribed(sound, "start", {vyxtest::Int(2), vyxtest::Int(5)});
  CallDescribed(sound, "stop");
  ASSERT_EQ(m_starts.size(), 1u) << "start with arguments starts once; stop stops nothing";
  EXPECT_EQ(m_starts[0], std::make_pair(uintptr_t(0x701), std::string("Click")));

  // A shape export, an unknown name and no argument keep the attachment.
  CallDescribed(sound, "attachSound", {Str("Pic")});
  CallDescribed(sound, "attachSound", {Str("Missing")});
  CallDescribed(sound, "attachSound");
  EXPECT_EQ(sound->getSound(), reinterpret_cast<void*>(0x701));
  EXPECT_EQ(CallDescribed(sound, "Start"), "(no method)") << "names are case-sensitive";

  // Another object as this does nothing.
  const QelStringC start("start");
  VyxValue* method = sound->objectMemberLookup(sound, &start);
  gVyxActionInterpreter.callFunction(level0, method, 0);
  gVyxActionInterpreter.Pop();
  EXPECT_EQ(m_starts.size(), 1u);
  VyxSound::CleanNativeFunctions();
  EXPECT_EQ(VyxSound::psMethod_start, nullptr);
}

TEST_F(SoundTest, OnlyTheCreatingClipsMovieAndOnlyWhileItIsLoaded) {
  VyxCIH* level0 = Show(kMovie);
  // A second movie on level 1 exports its own sound.
  std::string error;
  tools::VyxMovieImage built;
  ASSERT_TRUE(tools::BuildVyxMovieText("movie\nsound 1\nexport \"Bell\" 1\nframe\n", built, &error)) << error;
  m_second = std::make_unique<ArenaMovie>(built);
  ArenaMovie& placed = *m_second;
  VyxLoadAnimation("n", "_level1");
  VyxUpdate(kTicks);
  ASSERT_EQ(m_game.requests.size(), 1u);
  VyxCompleteAnimationAsyncLoad(m_game.requests[0], placed.image(), uint32_t(placed.imageSize()), placed.constants(),
                                uint32_t(placed.constantsSize()), nullptr);
  m_game.requests.clear();
  VyxUpdate(kTicks);
  ASSERT_NE(VyxLevelHolder(1), nullptr);

  VyxSound* sound = SoundOn(level0);
  CallDescribed(sound, "attachSound", {Str("Bell")});
  EXPECT_EQ(sound->getSound(), nullptr) << "the other movie's export is not this one's";
  CallDescribed(sound, "attachSound", {Str("CLICK")});
  EXPECT_EQ(sound->getSound(), reinterpret_cast<void*>(0x701));

  // The level's movie goes; the Sound still holds the movie's file and starts with no stale read.
  VyxLoadAnimation("n", "_level0");
  VyxUpdate(kTicks);
  VyxUpdate(kTicks);
  auto* shown = static_cast<VyxCharacterAnimationInst*>(VyxLevelHolder(0)->getInstance());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->getFile()->m_name, QelStringC("n"));
  CallDescribed(sound, "start");
  ASSERT_EQ(m_starts.size(), 1u) << "the held movie keeps its sounds";
  EXPECT_EQ(m_starts[0].first, uintptr_t(0x701));
}

}  // namespace
