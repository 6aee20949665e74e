/*
 * Puts the loading pictures, the bar and the meter on the screen as sprites in 2D frames.
 * StartLoading picks the picture's name, loads the bar and the meter and sets two flags; the next
 * DrawLoadingProgress then runs DrawScreens, which reads the quarter images into a block borrowed
 * from the world and draws them. StopLoading drops only the bar and the meter. The images and
 * their block stay until ReturnAnyBorrowedMemory, which hands the block back only while g_pWorld
 * exists.
 */
#include "shell/staticscreen.h"

#include <cstdio>

#include "corelib/sysprint.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "display/screenqelgl.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "loader/qrvloader.h"
#include "system/dornalfilesystem.h"
#include "system/stringtable.h"

CStaticScreen g_StaticScreen;

namespace {

constexpr const char* kProgressBarFile = "data\\loading\\loadbar.gsh";
constexpr const char* kCrashMeterFile = "data\\loading\\crashmtr.gsh";
constexpr const char* kArchiveFormat = "%s\\loading.viv";
constexpr const char* kImageFormat = "%s|%s%d%s";
constexpr const char* kImageExtension = ".gsh";
// Archive entry names: the archive's path, the base name, the number and the extension.
constexpr int kEntryNameSize = 2 * CStaticScreen::kNameSize;
constexpr int kLastLanguage = 12;
constexpr int kScreenFrames = 5;
constexpr int kTextFrames = 3;
constexpr int kArchivePriority = 0;

// Layout in design units of the screen's scales.
constexpr float kMeterX = 507, kMeterY = 344, kMeterSide = 32;
constexpr int kMeterSheetColumns = 4;
constexpr float kMeterCell = 0.25f;  // of the texture, both ways
constexpr float kBarX = 0x45, kBarY = 358, kBarHeight = 7, kBarWidth = 437;
constexpr float kTextX = 55, kTextY = 390;  // x is not scaled
constexpr int32_t kLoadingText = 0x52F8697D;
// The common data's first asset is the loading text's font.
constexpr int kLoadingFontAsset = 0;

constexpr QelGL::Colour kWhite = {255, 255, 255, 255};
constexpr QelGL::Colour kProgressColour = {128, 128, 128, 255};
constexpr CColor kTextColour = {95, 95, 95, 255};

// The picture's name by how the last mission ended.
constexpr const char* kStartImage = "loadimg";
constexpr const char* kFailedImage = "loadfal";
constexpr const char* kFirstMissionWonImage = "loadpro";
constexpr const char* kWonImage = "loadsuc";

// The 2D frame the loading screens draw in: null without a screen.
CDrawContext* BeginScreenFrame() {
  CDrawContext* ortho = g_screen.GetOrthographicDrawContext();
  if (ortho) ortho->BeginDraw(true);
  return ortho;
}

void EndScreenFrame(CDrawContext* ortho) {
  ortho->EndDraw();
  WaitScreen();
}

// A rectangle as one four-corner polygon: corners clockwise from the top left.
void DrawRect(CSprite* sprite, float l, float t, float r, float b, float u0, float v0, float u1, float v1,
              QelGL::Colour colour) {
  const _spritepolyvert corners[4] = {
      {u0, v0, l, t, 0, colour}, {u1, v0, r, t, 0, colour}, {u1, v1, r, b, 0, colour}, {u0, v1, l, b, 0, colour}};
  sprite->DrawPoly(corners, 4, CSprite::POLY_POLYGON);
}

CSprite* LoadScreenSprite(const char* name) {
  auto* sprite = new CSprite(name, SPRITE_LOAD_DEFAULT);
  sprite->SetSnap(false, false);
  return sprite;
}

}  // namespace

CStaticScreen::~CStaticScreen() {
  delete m_progressBar;
  delete m_crashMeter;
  for (CSprite*& image : m_images) {
    delete image;
    image = nullptr;
  }
}

// A repeated call keeps the picture's name but restarts the meter, and the zeroed counter makes
// the next DrawLoadingProgress draw at once.
void CStaticScreen::Init(CScreen* screen) {
  m_screen = screen;
  if (!m_initialised) {
    m_initialised = true;
    m_imageBaseName[0] = 0;
  }
  m_meterFrame = 0;
  m_drawCounter = 0;
}

// Only a load of the shell with valid game data counts as coming back from a mission; other loads
// keep the start picture. A multiplayer level gives the failed picture whatever the success flag
// says, and winning mission 1 of campaign 1 has a picture of its own. The name gets its folder
// here but no number yet: LoadImages adds 1 to 4.
void CStaticScreen::PickImageBaseName(const char* languageDir) {
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  const Level* loading = levels.GetCurrentLevel();
  const Level* played = levels.GetPreviousLevel();
  const char* image = kStartImage;
  if (loading && loading->GetType() == Level::SHELL && QrvLoader::Instance()->m_gameDataValid == 1) {
    if ((played && played->GetType() == Level::MULTIPLAYER) || !g_GameSettings.GetMissionSuccess()) {
      image = kFailedImage;
    } else if (played && played->m_campaignNumber == 1 && played->m_missionNumber == 1) {
      image = kFirstMissionWonImage;
    } else {
      image = kWonImage;
    }
  }
  std::snprintf(m_imageBaseName, sizeof m_imageBaseName, "%s/%s", languageDir, image);
}

void CStaticScreen::StartLoading() {
  int language = g_GameSettings.GetLanguage();
  if (language < 0 || language > kLastLanguage) language = 0;
  PickImageBaseName(g_LanguageDir[language]);
  delete m_progressBar;
  delete m_crashMeter;
  m_progressBar = LoadScreenSprite(kProgressBarFile);
  m_crashMeter = LoadScreenSprite(kCrashMeterFile);
  // LoadImages skips slots that are filled, so the old images must go for the new picture to be
  // read.
  for (CSprite*& image : m_images) {
    delete image;
    image = nullptr;
  }
  m_loading = 1;
  // DrawScreens does nothing without m_imagesWanted; m_screensPending makes the next
  // DrawLoadingProgress call it.
  m_imagesWanted = 1;
  m_screensPending = 1;
}

void CStaticScreen::StopLoading() {
  delete m_progressBar;
  delete m_crashMeter;
  m_progressBar = nullptr;
  m_crashMeter = nullptr;
  m_loading = 0;
}

bool CStaticScreen::LoadImages() {
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  char archive[kNameSize];
  const char* path = level ? level->GetDataPath() : nullptr;
  // snprintf returns the length the whole name needs, so 64 or more means it was cut, and the load
  // is given up.
  const int n = std::snprintf(archive, sizeof archive, kArchiveFormat, path ? path : "");
  if (n < 0 || n >= int(sizeof archive)) {
    SysPrintMsg("CStaticScreen: the loading archive's name is too long\n");
    return false;
  }
  // Without the level's archive there is nothing to show: the world's memory is not borrowed.
  FILEHANDLE big{};
  if (!DornalFileSystem::File_Exists(archive) ||
      DornalFileSystem::FILESYS_addbigsync(archive, 0, kArchivePriority, &big) <= 0) {
    SysPrintMsg("CStaticScreen: no loading archive \"%s\"\n", archive);
    return false;
  }
  // A block borrowed by an earlier call is used again; with null, the loop borrows one at the
  // first image it has to load.
  uint8_t* block = m_memoryToken.GetBorrowedMem();
  int used = 0;
  for (int i = 0; i < kImages; ++i) {
    if (m_images[i]) continue;
    char entry[kEntryNameSize];
    // For the first "loadimg" image in a folder xx the name ends in loading.viv|xx/loadimg1.gsh:
    // the archive, a bar, then the entry.
    const int m = std::snprintf(entry, sizeof entry, kImageFormat, archive, m_imageBaseName, i + 1, kImageExtension);
    if (m < 0 || m >= int(sizeof entry)) {
      SysPrintMsg("CStaticScreen: the loading image name of \"%s\" is too long\n", m_imageBaseName);
      continue;
    }
    if (!block) {
      if (!g_pWorld) break;
      m_memoryToken = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, kImageMemory);
      block = m_memoryToken.FinalizeMemoryAcquire() ? m_memoryToken.GetBorrowedMem() : nullptr;
      if (!block) {
        SysPrintMsg("CStaticScreen: the world lends no memory for the loading images\n");
        break;
      }
    }
    int taken = 0;
    // The sprites are packed one after another: if the first takes 0x40000 bytes, the second
    // starts at block + 0x40000 with 0x2C0000 left. They are built in the world's block, so they
    // must be deleted before it is returned.
    m_images[i] = new CSprite(entry, SPRITE_LOAD_DEFAULT, block + used, kImageMemory - used, taken);
    m_images[i]->SetSnap(false, false);
    used += taken;
  }
  DornalFileSystem::FILESYS_delbigsync(big, kArchivePriority);
  return block != nullptr;
}

void CStaticScreen::DrawScreens() {
  static bool s_drawing = false;
  // The static flag turns away a call that arrives while the loading or the frames below are still
  // running.
  if (s_drawing || !m_imagesWanted) return;
  s_drawing = true;
  LoadImages();
  for (int pass = 0; pass < kScreenFrames; ++pass) {
    CDrawContext* ortho = BeginScreenFrame();
    if (!ortho) break;
    for (int i = 0; i < kImages; ++i) DrawLoadingScreen(m_images[i], i + 1);
    EndScreenFrame(ortho);
  }
  if (g_screen.GetOrthographicDrawContext()) WaitScreen();
  // Cleared even when nothing was loaded, so the progress calls don't try the archive again.
  // m_imagesWanted stays set, so a later direct call still draws the images already held.
  m_screensPending = 0;
  s_drawing = false;
}

void CStaticScreen::DrawLoadingScreen(CSprite* sprite, int index) {
  if (!sprite) return;
  const float w = float(CScreen::m_sWidth), h = float(CScreen::m_sHeight);
  // Quarters 1 to 4 counter-clockwise from the top right; 0 the whole screen.
  struct Area {
    float l, t, r, b;
  };
  const Area areas[] = {
      {0, 0, w, h}, {w / 2, 0, w, h / 2}, {0, 0, w / 2, h / 2}, {0, h / 2, w / 2, h}, {w / 2, h / 2, w, h}};
  if (index < 0 || index > kImages) return;
  const Area& a = areas[index];
  if (index != 0) {
    DrawRect(sprite, a.l, a.t, a.r, a.b, 0, 0, 1, 1, kWhite);
    return;
  }
  CDrawContext* ortho = BeginScreenFrame();
  if (!ortho) return;
  DrawRect(sprite, a.l, a.t, a.r, a.b, 0, 0, 1, 1, kWhite);
  EndScreenFrame(ortho);
}

void CStaticScreen::DrawMeterAndBar(float fraction) {
  CDrawContext* ortho = BeginScreenFrame();
  if (ortho) {
    const float sx = CScreen::m_sWidthScale, sy = CScreen::m_sHeightScale;
    if (m_crashMeter) {
      // Frame 6 is column 2 of row 1, so u is 0.5 and v is 0.25; the 12 frames fill the top three
      // rows of the sheet.
      const float u = float(m_meterFrame % kMeterSheetColumns) * kMeterCell;
      const float v = float(m_meterFrame / kMeterSheetColumns) * kMeterCell;
      DrawRect(m_crashMeter, kMeterX * sx, kMeterY * sy, (kMeterX + kMeterSide) * sx, (kMeterY + kMeterSide) * sy, u, v,
               u + kMeterCell, v + kMeterCell, kProgressColour);
    }
    if (m_progressBar) {
      // The fraction sets both the right edge and the last u, so the texture is uncovered and not
      // squeezed: at 0.5 the bar runs from 69 to 287.5 design units and shows the texture's left
      // half. Nothing here clamps it.
      DrawRect(m_progressBar, kBarX * sx, kBarY * sy, (kBarX + kBarWidth * fraction) * sx, (kBarY + kBarHeight) * sy, 0,
               0, fraction, 1, kProgressColour);
    }
    EndScreenFrame(ortho);
  }
  m_meterFrame = uint16_t((m_meterFrame + 1) % kMeterFrames);
}

void CStaticScreen::DrawLoadingProgress(float fraction) {
  if (m_screensPending) DrawScreens();
  if (m_drawCounter == 0) DrawMeterAndBar(fraction);
  // Counted from a reset, calls 1, 1002 and 2003 draw; those between only count, which spares them
  // the frame wait.
  if (++m_drawCounter >= kProgressCalls) m_drawCounter = 0;
}

void CStaticScreen::DrawLoadingText() {
  auto* data = static_cast<char*>(Level::GetCommonData()->m_assets[kLoadingFontAsset].data);
  if (!data) return;
  CFont font(data);
  font.SetColor(kTextColour);
  font.SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
  const char* text = System::StringTable::Find(kLoadingText);
  // A missing string still runs the frames but draws nothing in them.
  for (int pass = 0; pass < kTextFrames; ++pass) {
    CDrawContext* ortho = BeginScreenFrame();
    if (!ortho) break;
    if (text) font.DrawText(kTextX, kTextY * CScreen::m_sHeightScale, text);
    EndScreenFrame(ortho);
  }
}

bool CStaticScreen::ImageLoaded(int i) const { return HasImage(i) && m_images[i]->GetTexture() != nullptr; }

void CStaticScreen::ReturnAnyBorrowedMemory() {
  // The sprites go before the block they were built in. The emptied token makes the next
  // LoadImages borrow afresh, and clearing m_imagesWanted turns DrawScreens off until
  // StartLoading.
  for (CSprite*& image : m_images) {
    delete image;
    image = nullptr;
  }
  if (m_memoryToken.GetBorrowedMem() && g_pWorld) g_pWorld->ReturnBorrowedMemory();
  m_memoryToken = BorrowMemToken{};
  m_imagesWanted = 0;
}
