// Entry of the boot loader on the host: the first program of the start chain. It brings up the
// console's services and the loader object, then hands over to the next program of the chain,
// "STUBRDVD.ELF", through the persistent block, with its own host options handed on unchanged.
// The console program never regains control; should the hand-over fail, the host one says why
// and stops with a status that is not 0 instead of spinning for ever.

#include "bootloader/startchain.h"
#include "corelib/pad.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/pad/pad.h"
#include "platform/vi/vi.h"
#include "system/gc/discfont.h"

int main(int argc, char** argv) {
  HostOptions o;
  if (const int status = StartChainSetUp("loader", argc, argv, o); status >= 0) return status;

  OSInit();
  DVDInit();
  VIInit();
  PADInit();
  QrvLoader* loader = QrvLoader::Instance();
  loader->Initialize();
  loader->InitVideo();
  InitRomFont();
  PAD_init();
  return HandOverTo("loader", "STUBRDVD.ELF");
}
