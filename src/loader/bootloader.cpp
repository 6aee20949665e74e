/*
 * Startup code that brings up the display, on-screen text, disc messages, the font and the pads,
 * then loads the first module. The text screen receives its render mode from InitDisplay before
 * the disc callbacks that draw through it are installed.
 */
#include "loader/bootloader.h"

#include "corelib/pad.h"
#include "loader/gcscreenmode_local.h"
#include "loader/qrvloader.h"
#include "platform/gx/gx.h"
#include "platform/romfont/romfont.h"
#include "platform/vi/vi.h"
#include "system/gc/discdrive.h"
#include "system/gc/discfont.h"

namespace {

// The loader allocates nothing for its font.
alignas(32) u8 s_romFontBuffer[OS_FONT_SIZE_ANSI];

void ShowMessageScreen(const char* const lines[DISCDRIVE_LINES]) {
  GCScreenText* text = GCScreenText::Instance();
  text->Begin();
  text->SetCurrLine(text->DetermineFirstLine(DISCDRIVE_LINES));
  // A null entry is written as an empty line, so the lines after it keep their rows.
  for (int i = 0; i < DISCDRIVE_LINES; ++i) text->WriteLine(lines[i] ? lines[i] : "", 1);
  text->End();
}

// The frame was cleared by the last message's copy: copying it out again shows black.
void ShowClearedScreen() {
  GXCopyDisp(VIGetCurrentFrameBuffer(), GX_FALSE);
  // Waits until the copy has finished before waiting for the retrace.
  GXDrawDone();
  VIWaitForRetrace();
}

}  // namespace

void BootLoaderInstallDiscScreens() {
  // Value-initialised, so members not set below are zero.
  DiscDriveServices services{};
  services.showMessage = ShowMessageScreen;
  services.showLastFrame = ShowClearedScreen;
  DiscDriveSetServices(services);
}

void BootLoaderMain() {
  QrvLoader* loader = QrvLoader::Instance();
  loader->Initialize();
  loader->InitVideo();
  GCScreenText::Instance()->SetRenderModeObj(GCScreenMode::Instance()->InitDisplay());
  BootLoaderInstallDiscScreens();
  RomFontUseStaticBuffer(reinterpret_cast<OSFontHeader*>(s_romFontBuffer));
  InitRomFont();
  PAD_init();
  loader->LoadModule("STUBRDVD.ELF");
}
