/*
 * Shared start and failure path of the host programs in the start chain. Set-up turns the command
 * line into a prepared disc, persistent block, pad script and hand-over arguments, stopping at the
 * first step that fails. A hand-over that comes back is turned into a message and an exit status,
 * and a wait for the drive ends the process outright.
 */
#include "bootloader/startchain_local.h"

#include <unistd.h>

#include <cstdio>

#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi_host.h"
#include "system/gc/discdrive.h"

namespace {

const char* s_program = "";

// Nobody can open the cover or change the disc of a host program of the start chain: the
// frames of the run are spent in the wait, and the run ends, saying why.
void EndTheWaitForThePerson(DiscDriveState) {
  std::fprintf(stderr, "%s: the drive waits for the cover or the disc, which this run cannot change\n", s_program);
  OSHostSyncPersistent();
  // _exit runs no exit handlers and flushes no streams, so the block and the output are written
  // out by hand first.
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

int StartChainSetUp(const char* program, int argc, char** argv, HostOptions& o) {
  bool help = false;
  if (!ParseOptions(program, argc, argv, o, help)) {
    PrintUsage(program, stderr);
    return 2;
  }
  if (help) {
    PrintUsage(program, stdout);
    return 0;
  }
  // Tested after the help request, so that asking for usage works without a disc.
  if (!o.disc) {
    std::fprintf(stderr, "%s: --disc DIR is required\n", program);
    return 2;
  }
  if (!UseDiscRoot(program, o.disc)) return 2;
  if (!CheckHostFiles(program, o)) return 2;
  OSHostSetVerbose(o.verbose);
  if (!OSHostMapPersistent(o.persist)) {
    std::fprintf(stderr, "%s: cannot use the persistent block file %s\n", program, o.persist);
    return 2;
  }
  if (o.input && !PADHostLoadInput(o.input)) return 2;
  VIHostSetTvFormat(o.tvFormat);
  QrvLoaderHostSetHandOverArgs(HandOverArgs(o));
  // Set before the wait hook is installed, because the hook's message prints it.
  s_program = program;
  DiscDriveSetWaitHook(EndTheWaitForThePerson);
  return -1;
}

int HandOverTo(const char* program, const char* discName) {
  // Coming back from this call is itself the failure, so no result is tested.
  QrvLoader::Instance()->LoadModule(discName);
  return HandOverFailed(program, discName);
}

int HandOverFailed(const char* program, const char* discName) {
  const char* why = QrvLoaderHostRefusal();
  // The loader's own reason takes precedence; only when it gives none does a disc lookup tell a
  // missing program from one that would not start.
  if (!*why) why = DVDConvertPathToEntrynum(discName) >= 0 ? "its program cannot be started" : "it is not on the disc";
  std::fprintf(stderr, "%s: cannot hand over to %s: %s\n", program, discName, why);
  OSHostSyncPersistent();
  return 1;
}
