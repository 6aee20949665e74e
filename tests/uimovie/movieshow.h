#pragma once
// A running runtime showing one assembled movie on level 0, completed through the harness's
// slot 8; rendering units are the character id over 0x100 and never dereferenced.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "harness.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxloader.h"
#include "writers/vyxmovietext.h"

namespace vyxtest {

struct Game {
  std::vector<VyxSharedPtr<VyxFile>> requests;
};
inline Game* gGame = nullptr;

inline void LoadAnimation(const char*, VyxSharedPtr<VyxFile> file) { gGame->requests.push_back(file); }
inline void FreeAnimation(void*) {}
inline void FreeConstantTable(void*) {}
// Rendering units are the character id over 0x100: never dereferenced.
inline void* LoadUnit(void*, int id) { return reinterpret_cast<void*>(uintptr_t(0x100 + id)); }
inline void FreeUnit(void*) {}
inline void* Unit(int id) { return LoadUnit(nullptr, id); }

class ShownMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Rec() = vyxtest::Recorder();
    gVyxFuncs = vyxtest::RecordingTable();
    gVyxFuncs.LoadAnimation = LoadAnimation;
    gVyxFuncs.FreeAnimation = FreeAnimation;
    gVyxFuncs.FreeConstantTable = FreeConstantTable;
    gVyxFuncs.loadRenderingUnit = LoadUnit;
    gVyxFuncs.freeRenderingUnit = FreeUnit;
    gGame = &m_game;
    ASSERT_TRUE(VyxInitialize(&m_parms));
  }
  void TearDown() override {
    m_game.requests.clear();
    VyxShutdown(0);
    EXPECT_EQ(vyxtest::LiveBlocks(), 0u) << "blocks outlived the runtime";
    gGame = nullptr;
    gVyxFuncs = VyxUserFunctions();
  }

  // Shows the movie written as `text` on level 0, its first frame placed.
  VyxCIH* Show(const std::string& text) {
    std::string error;
    tools::VyxMovieImage built;
    EXPECT_TRUE(tools::BuildVyxMovieText(text, built, &error)) << error;
    m_movie = std::make_unique<ArenaMovie>(built);
    VyxLoadAnimation("m", "_level0");
    VyxUpdate(0);
    EXPECT_EQ(m_game.requests.size(), 1u);
    for (auto& file : m_game.requests) {
      VyxCompleteAnimationAsyncLoad(file, m_movie->image(), uint32_t(m_movie->imageSize()), m_movie->constants(),
                                    uint32_t(m_movie->constantsSize()), nullptr);
    }
    m_game.requests.clear();
    VyxUpdate(0);
    VyxCIH* level0 = VyxLevelHolder(0);
    EXPECT_TRUE(level0 && level0->getInstance()) << "the movie is shown";
    return level0;
  }
  // The child of `parent` at `depth`.
  static VyxCIH* Child(VyxCIH* parent, int depth) {
    VyxDisplayList* list = parent ? parent->getDisplayList() : nullptr;
    return list && list->getState() ? list->getState()->findInst(depth) : nullptr;
  }
  // The shapes one frame draws.
  static std::vector<DrawnUnit> Render() {
    Rec().draws.clear();
    VyxRender();
    return DrawnUnits();
  }
  static std::vector<void*> Units(const std::vector<DrawnUnit>& drawn) {
    std::vector<void*> units;
    for (const DrawnUnit& d : drawn) units.push_back(d.unit);
    return units;
  }

  VyxInitParmsT m_parms;
  Game m_game;
  std::unique_ptr<ArenaMovie> m_movie;
};

}  // namespace vyxtest
