#include "bootloader/startchain.h"

#include <cstdio>

#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi_host.h"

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
  if (!o.disc) {
    std::fprintf(stderr, "%s: --disc DIR is required\n", program);
    return 2;
  }
  if (!UseDiscRoot(program, o.disc)) return 2;
  OSHostSetVerbose(o.verbose);
  if (!OSHostMapPersistent(o.persist)) {
    std::fprintf(stderr, "%s: cannot use the persistent block file %s\n", program, o.persist);
    return 2;
  }
  if (o.input && !PADHostLoadInput(o.input)) return 2;
  VIHostSetTvFormat(o.tvFormat);
  QrvLoaderHostSetHandOverArgs(HandOverArgs(o));
  return -1;
}

int HandOverTo(const char* program, const char* discName) {
  QrvLoader::Instance()->LoadModule(discName);
  return HandOverFailed(program, discName);
}

int HandOverFailed(const char* program, const char* discName) {
  const bool onDisc = DVDConvertPathToEntrynum(discName) >= 0;
  std::fprintf(stderr, "%s: cannot hand over to %s: %s\n", program, discName,
               onDisc ? "the program file was refused or its program cannot be started" : "it is not on the disc");
  OSHostSyncPersistent();
  return 1;
}
