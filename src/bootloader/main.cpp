// Entry of the boot loader on the host: the first program of the start chain. It runs the
// loader's start-up, which shows the disc messages while the drive needs attention and hands
// over to the next program of the chain, "STUBRDVD.ELF", through the persistent block, with
// its own host options handed on. The console program never regains control; should the
// hand-over fail, the host one says why and stops with a status that is not 0 instead of
// spinning for ever. A screenshot asked of the chain is taken by the program that shows its
// frame: the loader writes the picture it shows at retrace N (--at N) when the hand-over comes
// later, and otherwise hands the request on with the retraces it showed counted off (without
// --at the chain's last frame is the game program's).

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bootloader/startchain_local.h"
#include "loader/bootloader.h"
#include "loader/loader_host.h"
#include "platform/gx/output/png.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"

namespace {

const char* s_screenshot = nullptr;
long s_screenshotAt = -1;
bool s_screenshotFailed = false;
long s_retraces = 0;
// Sized for the largest picture before the start-up: the last retraces come after the memory
// is torn down for the hand-over, when nothing may be allocated any more.
std::vector<u8> s_picture;

void WriteScreenshot() {
  u32 width = 0, height = 0;
  if (!VIHostReadShownYuv422(&s_picture, &width, &height)) {
    std::fprintf(stderr, "loader: nothing is shown at retrace %ld; %s not written\n", s_retraces, s_screenshot);
    s_screenshotFailed = true;
  } else if (!GXPngWrite(s_screenshot, s_picture.data(), width, height)) {
    std::fprintf(stderr, "loader: cannot write %s\n", s_screenshot);
    s_screenshotFailed = true;
  } else {
    std::printf("loader: retrace %ld written to %s\n", s_retraces, s_screenshot);
  }
  s_screenshot = nullptr;
}

void CountRetrace(u32 /*retraceCount*/) {
  ++s_retraces;
  if (s_screenshot && s_retraces == s_screenshotAt) WriteScreenshot();
}

void DropOption(std::vector<std::string>& args, const char* option) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      return;
    }
  }
}

// The loader shows one more retrace after the options are made, as it hands over.
constexpr long kRetracesAfterTheOptions = 1;

// A screenshot still due goes on with the retraces shown so far counted off; one the loader
// takes at its last retrace, or has taken, stays here.
void HandOnTheScreenshot(std::vector<std::string>& args) {
  const long left = s_screenshotAt - s_retraces - kRetracesAfterTheOptions;
  if (s_screenshot && s_screenshotAt < 0) return;  // the chain's last frame
  if (!s_screenshot || left < 1) {
    DropOption(args, "--screenshot");
    DropOption(args, "--at");
    return;
  }
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--at") args[i + 1] = std::to_string(left);
  }
  s_screenshot = nullptr;
}

// A picture the loader could not write ends the chain here: its status says so.
void OnShutdown(s32 reset, u32 resetCode, BOOL forceMenu) {
  if (reset == OS_RESET_SHUTDOWN && s_screenshotFailed) {
    std::fprintf(stderr, "loader: the start chain stops: the screenshot asked for was not written\n");
    OSHostSyncPersistent();
    std::fflush(nullptr);
    _exit(1);
  }
  OSHostSetResetHook(nullptr);
  OSResetSystem(reset, resetCode, forceMenu);
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions o;
  if (const int status = StartChainSetUp("loader", argc, argv, o); status >= 0) return status;
  // A movie's picture is the game program's to take: the option goes on as it stands.
  if (o.screenshot && o.screenshotAtMovieFrame < 0) {
    s_screenshot = o.screenshot;
    s_screenshotAt = o.screenshotAt;
    s_picture.reserve(size_t(640) * 574 * 4);
    VIHostSetRetraceListener(CountRetrace);
    OSHostSetResetHook(OnShutdown);
    QrvLoaderHostSetHandOverArgsHook(HandOnTheScreenshot);
  }
  BootLoaderMain();
  return HandOverFailed("loader", "STUBRDVD.ELF");
}
