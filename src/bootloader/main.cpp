// Entry of the boot loader on the host: the first program of the start chain. It runs the
// loader's start-up, which shows the disc messages while the drive needs attention and hands
// over to the next program of the chain, "STUBRDVD.ELF", through the persistent block, with
// its own host options handed on unchanged. The console program never regains control; should
// the hand-over fail, the host one says why and stops with a status that is not 0 instead of
// spinning for ever.

#include "bootloader/startchain.h"
#include "loader/bootloader.h"

int main(int argc, char** argv) {
  HostOptions o;
  if (const int status = StartChainSetUp("loader", argc, argv, o); status >= 0) return status;
  BootLoaderMain();
  return HandOverFailed("loader", "STUBRDVD.ELF");
}
