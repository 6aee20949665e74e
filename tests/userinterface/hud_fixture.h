// The HUD tests' world: the 2D pass of the graphics tests with a device, fonts and sprites ready,
// a 640 x 480 screen with HUD scales and a safe-area displacement, the split-screen viewports,
// a disc root made by the test, the persistent block, a fixed-advance font in the font writer's format, and a player
// whose camera the test points at a view.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../gfx/twod_fixture.h"
#include "corelib/filesys.h"
#include "corelib/sysprint_host.h"
#include "display/camera.h"
#include "display/screen.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "scene/iavatarcontext.h"
#include "system/alloc.h"
#include "testing/camerahooks.h"
#include "testing/low_memory.h"
#include "testing/tempdisc.h"
#include "userinterface/fontmanager.h"
#include "userinterface/headsupdisplay.h"
#include "writers/bigarchive.h"
#include "writers/fntg.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace hudtest {

namespace fs = std::filesystem;

// Every glyph of the test font is 8 x 8 texels and advances 8: a text measures 8 per character.
constexpr int kAdvance = 8;

// Face names whose CRC-32 are the faces the HUD asks for: the default face and the narrow one.
constexpr const char* kDefaultFaceName = "hud3143ep8x";
constexpr const char* kNarrowFaceName = "narrow4528hl7";

// A font of the blank, the digits and the letters, with its two baseline bytes.
inline std::vector<uint8_t> FixedFont(uint8_t baseline0 = 10, uint8_t baseline1 = 20) {
  tools::FntgFont font;
  font.lineSpacing[0] = baseline0;
  font.lineSpacing[1] = baseline1;
  std::vector<uint16_t> codes = {' '};
  for (char c = '0'; c <= '9'; ++c) codes.push_back(uint16_t(c));
  for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(uint16_t(c));
  for (char c = 'a'; c <= 'z'; ++c) codes.push_back(uint16_t(c));
  int index = 0;
  for (uint16_t code : codes) {
    tools::FntgChar c;
    c.code = code;
    c.width = kAdvance;
    c.height = kAdvance;
    c.u = uint16_t(index % 4 * 8);
    c.v = uint16_t(index / 4 % 4 * 8);
    c.advance = kAdvance;
    font.chars.push_back(c);
    ++index;
  }
  constexpr int kSide = 32;
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 255);
  font.image.id = 0x11;  // I8
  font.image.width = font.image.height = kSide;
  font.image.pixels = tools::EncodeGXTexture(GX_TF_I8, rgba, kSide, kSide);
  return tools::WriteFntg(font);
}

// A 16 x 8 white picture.
inline std::unique_ptr<CSprite> WhitePicture() {
  std::vector<uint8_t> rgba(16 * 8 * 4, 255);
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = 16;
  image.height = 8;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 16, 8);
  return std::make_unique<CSprite>(reinterpret_cast<ShapeFile*>(tools::LowCopy(tools::WriteShpg({image})).data()));
}

// A player whose camera a test sets.
class FakeAvatar : public IAvatarContext {
 public:
  CCamera* GetCamera() const override { return m_camera; }
  float GetHealth() const override { return 1.0f; }
  float GetHealthMax() const override { return 1.0f; }
  bool SetHealth(float) override { return false; }
  CCamera* m_camera = nullptr;
};

class HudTest : public twod::TwoDTest {
 protected:
  static constexpr int kScreenW = 640;
  static constexpr int kScreenH = 480;
  static constexpr float kWidthScale = 2.0f;
  static constexpr float kHeightScale = 1.5f;
  static constexpr float kXDisp = 20.0f;
  static constexpr float kYDisp = 15.0f;

  void SetUp() override {
    TwoDTest::SetUp();
    m_device = new QelGL::Device();
    m_device->Init();
    m_context = m_device->NewRenderContext();
    m_context->SetSize(kW, kH);
    m_view = m_context->NewViewPort();
    m_view->SetShape(0, 0, kW, kH, 0, 1);
    m_view->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    m_view->BeginView();
    CFont::InitClass(nullptr);
    CSprite::InitClass(nullptr);
    StartFileSystem();

    m_saved = {CScreen::m_sWidth,       CScreen::m_sHeight, CScreen::m_sWidthScale,
               CScreen::m_sHeightScale, CScreen::m_2dXDisp, CScreen::m_2dYDisp};
    CScreen::m_sWidth = kScreenW;
    CScreen::m_sHeight = kScreenH;
    CScreen::m_sWidthScale = kWidthScale;
    CScreen::m_sHeightScale = kHeightScale;
    CScreen::m_2dXDisp = kXDisp;
    CScreen::m_2dYDisp = kYDisp;
    for (int i = 0; i < CViewport::kNumSlots; ++i) m_savedViewports[i] = g_mpViewports[i];
    // Slot 0 the whole screen, 3 and 4 the halves of a vertical split, 2 the lower half.
    g_mpViewports[0].SetRect(0, 0, kScreenW, kScreenH);
    g_mpViewports[2].SetRect(0, kScreenH / 2, kScreenW, kScreenH);
    g_mpViewports[3].SetRect(0, 0, kScreenW / 2, kScreenH);
    g_mpViewports[4].SetRect(kScreenW / 2, 0, kScreenW, kScreenH);
    Game::s_Game.GetGameFlow().m_inShell = 0;
  }

  void TearDown() override {
    CFontManager::Shutdown();
    CHeadsUpDisplay::ClearSprites();
    for (int i = 0; i < CViewport::kNumSlots; ++i) g_mpViewports[i] = m_savedViewports[i];
    CScreen::m_sWidth = m_saved.width;
    CScreen::m_sHeight = m_saved.height;
    CScreen::m_sWidthScale = m_saved.widthScale;
    CScreen::m_sHeightScale = m_saved.heightScale;
    CScreen::m_2dXDisp = m_saved.xDisp;
    CScreen::m_2dYDisp = m_saved.yDisp;
    m_disc.Remove();
    if (m_view->IsActive()) m_view->EndView();
    delete m_device;
    TwoDTest::TearDown();
  }

  void StartFileSystem() {
    static bool started = false;
    if (!started) {
      started = true;
      DVDInit();
      FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
      FILESYS_init(0, 1500, 0);
    }
    // The game settings (multiplayer flag, controller bindings) live in the persistent block,
    // which a suite of pad tests unmaps when it ends.
    if (!g_pPersistent) {
      ASSERT_TRUE(OSHostMapPersistent(nullptr));
    }
    ASSERT_TRUE(m_disc.Make("userinterface_test"));
    ASSERT_TRUE(m_disc.Mount());
  }

  // Writes a file of the disc; the disc's directory is read again.
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(m_disc.Write(path, bytes));
    ASSERT_TRUE(m_disc.Mount());
  }

  // The level's font archive of these entries, each a copy of the fixed font.
  void WriteFontArchive(const std::vector<std::string>& names, const char* archive = "vantfont.viv") {
    std::vector<tools::BigFile> files;
    for (const std::string& name : names) files.push_back({name, FixedFont()});
    WriteFile(std::string("data/shared/ui/fe/") + archive, tools::WriteBigArchive(files));
  }

  // A font of the default face at the size, loaded through the font manager.
  CFont* LoadDefaultFont(int size) {
    WriteFontArchive({std::string(kDefaultFaceName) + "_" + std::to_string(size) + ".fnt"});
    CFontManager::Init();
    CFont* font = nullptr;
    EXPECT_TRUE(g_fontmanager.FindFont(CFontManager::kDefaultFace, size, &font));
    return font;
  }

  // Draws land on the test frame's pixels one to one.
  static void UseFrameAsScreen() {
    CScreen::m_sWidth = int(kW);
    CScreen::m_sHeight = int(kH);
    CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f;
  }

  static std::unique_ptr<CSprite> MakeSprite() { return WhitePicture(); }

  // A camera looking through a split-screen slot.
  CCamera& CameraForView(int view) {
    m_camera.Initialize(view);
    m_avatar.m_camera = &m_camera;
    return m_camera;
  }

  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_context = nullptr;
  QelGL::ViewPort* m_view = nullptr;
  tools::TempDisc m_disc;
  CCamera m_camera;
  FakeAvatar m_avatar;

 private:
  struct Screen {
    int width, height;
    float widthScale, heightScale, xDisp, yDisp;
  };
  Screen m_saved{};
  CViewport m_savedViewports[CViewport::kNumSlots];
};

// A HUD test whose display is the active one; what the test registers goes with it.
class ActiveHudTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  }
  void TearDown() override {
    m_hud.GetHudManager().ClearObjects();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    HudTest::TearDown();
  }
  template <class T>
  T& Register(T* object) {
    m_hud.AddHudObject(object, HudManager::HUD_MODE_NORMAL);
    return *object;
  }

  CHeadsUpDisplay m_hud;
};

}  // namespace hudtest
