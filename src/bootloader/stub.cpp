// Entry of the stub on the host: the program the boot loader starts. It only carries the start
// chain on to the game program; the loader object sets the returning flag again before the
// hand-over, so the game data in the persistent block survive into the game program.

#include "bootloader/startchain_local.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/pad/pad.h"
#include "platform/vi/vi.h"

int main(int argc, char** argv) {
  HostOptions o;
  if (const int status = StartChainSetUp("stubrdvd", argc, argv, o); status >= 0) return status;

  OSInit();
  DVDInit();
  VIInit();
  PADInit();
  QrvLoader::Instance();
  return HandOverTo("stubrdvd", "QRV4RDVD.ELF");
}
