/*
 * Readies the engine for one shell test and puts it back afterwards. SetUp mounts a temporary
 * disc, starts the file services on the first test only, then for each test points the graphics
 * library at the arena and makes the screen current. Tests add their files through Write, and
 * TearDown releases the screen, the persistent block and the disc.
 */
#include "fixture.h"

#include <stdlib.h>

#include "corelib/asyncfile.h"
#include "corelib/filesys.h"
#include "corelib/synctask.h"
#include "display/screenqelgl.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"
#include "platform/vp6/vp6_host.h"
#include "shell/movieplayer.h"
#include "system/alloc.h"
#include "system/registry.h"

namespace shell_test {

namespace fs = std::filesystem;

namespace {

// The graphics library's memory from the arena: drawers hand their buffers to the processor by
// 32-bit address.
void* HeapAllocate(uint32_t size, const char*) { return ZNK_alloc(ZNK_LABEL, size, 0); }
void HeapFree(void* memory, uint32_t) { ZNK_free(memory); }

}  // namespace

void ShellTest::SetUp() {
  ASSERT_TRUE(m_disc.Make("shell_test"));
  ASSERT_TRUE(m_disc.Mount());
  static bool started = false;
  // These services have no counterpart in TearDown: they stay up for the tests that follow.
  if (!started) {
    started = true;
    OSInit();
    DVDInit();
    FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
    FILESYS_init(0, 1500, 0);
    ASYNCFILE_init(8, 0);
    SYNCTASK_init();
    System::Registry::Manager::InitClass();  // the string tables that hold level paths
  }
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  QelGL::Device::SetNewOverride(HeapAllocate);
  QelGL::Device::SetDeleteOverride(HeapFree);
  QrvLoader::Instance()->m_tvFormat = 0;
  VIHostSetTvFormat(VI_NTSC);
  m_videoMode = CScreen::m_sVideoMode;
  g_screen.SetCurrent();
  VP6HostUseFake(true);
  CMoviePlayer::InitClass();
}

void ShellTest::TearDown() {
  VP6HostUseFake(false);
  // The screen goes down before the default allocators return, so that what it frees here still
  // reaches HeapFree.
  g_screen.Shutdown();
  CScreen::m_sVideoMode = m_videoMode;
  QelGL::Device::SetNewOverride(QelGLInternal::DefaultMalloc);
  QelGL::Device::SetDeleteOverride(QelGLInternal::DefaultFree);
  OSHostUnmapPersistent();
  m_disc.Remove();
}

void ShellTest::Write(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(m_disc.Write(path, bytes));
  // A failed ASSERT here leaves only Write, so the calling test runs on.
  ASSERT_TRUE(m_disc.Mount());
}

}  // namespace shell_test
