// Entry of the boot loader on the host: the first program of the start chain. It runs the
// loader's start-up, which shows the disc messages while the drive needs attention and hands
// over to the next program of the chain, "STUBRDVD.ELF", through the persistent block, with
// its own host options handed on unchanged. The console program never regains control; should
// the hand-over fail, the host one says why and stops with a status that is not 0 instead of
// spinning for ever. --screenshot writes the picture shown at retrace N (--at N; without it,
// the one shown as the loader hands over).

#include <cstdio>
#include <vector>

#include "bootloader/startchain.h"
#include "loader/bootloader.h"
#include "platform/gx/output/png.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"
#include "platform/vi/vi_host.h"

namespace {

const char* s_screenshot = nullptr;
long s_screenshotAt = -1;
long s_retraces = 0;
// Sized for the largest picture before the start-up: the last retraces come after the memory
// is torn down for the hand-over, when nothing may be allocated any more.
std::vector<u8> s_picture;

void WriteScreenshot() {
  u32 width = 0, height = 0;
  if (!VIHostReadShownYuv422(&s_picture, &width, &height)) {
    std::fprintf(stderr, "loader: nothing is shown at retrace %ld; %s not written\n", s_retraces, s_screenshot);
  } else if (!GXPngWrite(s_screenshot, s_picture.data(), width, height)) {
    std::fprintf(stderr, "loader: cannot write %s\n", s_screenshot);
  } else {
    std::printf("loader: retrace %ld written to %s\n", s_retraces, s_screenshot);
  }
  s_screenshot = nullptr;
}

void CountRetrace(u32 /*retraceCount*/) {
  ++s_retraces;
  if (s_screenshot && s_retraces == s_screenshotAt) WriteScreenshot();
}

// The hand-over shuts the loader down: a picture still due is taken now, or named as missed.
void OnShutdown(s32 reset, u32 resetCode, BOOL forceMenu) {
  if (reset == OS_RESET_SHUTDOWN && s_screenshot && s_screenshotAt < 0) {
    WriteScreenshot();
  } else if (reset == OS_RESET_SHUTDOWN && s_screenshot) {
    std::fprintf(stderr, "loader: the hand-over came at retrace %ld, before retrace %ld; %s not written\n", s_retraces,
                 s_screenshotAt, s_screenshot);
  }
  OSHostSetResetHook(nullptr);
  OSResetSystem(reset, resetCode, forceMenu);
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions o;
  if (const int status = StartChainSetUp("loader", argc, argv, o); status >= 0) return status;
  if (o.screenshot) {
    s_screenshot = o.screenshot;
    s_screenshotAt = o.screenshotAt;
    s_picture.reserve(size_t(640) * 574 * 4);
    VIHostSetRetraceListener(CountRetrace);
    OSHostSetResetHook(OnShutdown);
  }
  BootLoaderMain();
  return HandOverFailed("loader", "STUBRDVD.ELF");
}
