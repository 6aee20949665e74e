// Loading the next program of the start chain. On the host the program file's headers are read
// from the disc and checked as the console reads them, then the host program that stands for
// it is started in this process's place, over the same persistent block file.
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "corelib/pad.h"
#include "loader/elfheader.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "system/gc/discdrive.h"

namespace {

std::vector<std::string> s_handOverArgs;
QrvLoaderExecHook s_execHook = nullptr;
QrvLoaderHandOverArgsHook s_argsHook = nullptr;
// Why the last LoadModule returned, for the host program's last line.
const char* s_refusal = "";

// Names of the programs of the start chain on the disc and the host program for each.
struct StartChainProgram {
  const char* discName;
  const char* hostName;
};
constexpr StartChainProgram kStartChain[] = {
    {"QRV4RDVD.ELF", "qrv4rdvd"},
    {"STUBRDVD.ELF", "stubrdvd"},
};

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

std::string SelfDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
}

// The argument vector of the next program, made while memory can still be allocated.
std::vector<char*> ExecArgv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

bool Refuse(const char* why) {
  s_refusal = why;
  return false;
}

// Allocates nothing: the memory manager is torn down by now.
bool Exec(const std::string& program, const std::vector<std::string>& args, std::vector<char*>& argv) {
  if (s_execHook) return s_execHook(program, args);
  std::fflush(nullptr);
  execv(program.c_str(), argv.data());
  OSReport("LoadModule: cannot start %s\n", program.c_str());
  return Refuse("its host program cannot be started");
}

// Only a person can close the cover or put the right disc in: such a failure is worth waiting
// for. Any other (a folder or an unreadable file in the program's place) stays as it is, and
// retrying it would spin for ever.
bool DriveWaitsForAPerson() {
  const s32 status = DVDGetDriveStatus();
  return status == DVD_STATE_COVER_OPEN || status == DVD_STATE_NO_DISK || status == DVD_STATE_WRONG_DISK;
}

// One attempt at the headers: false when the file could not be opened, read in full or closed.
bool ReadHeaders(s32 entry, ElfProgram& program, bool& refused) {
  DVDFileInfo file{};
  if (!DVDFastOpen(entry, &file)) return Refuse("it cannot be opened as a file");
  alignas(32) static uint8_t buffer[ELF_HEADER_BUFFER];
  const uint32_t length = DVDGetLength(&file);
  // Reads come in 32-byte units; a file shorter than the buffer is read up to its end.
  const uint32_t wanted = length < ELF_HEADER_BUFFER ? (length + 31) & ~31u : ELF_HEADER_BUFFER;
  const int got = wanted ? DVDSafeRead(&file, buffer, static_cast<int>(wanted), 0) : 0;
  const bool closed = DVDClose(&file) != FALSE;
  if (got != static_cast<int>(wanted) || !closed) return Refuse("its headers cannot be read");
  const char* why = nullptr;
  const uint32_t valid = wanted < length ? wanted : length;
  if (!ElfReadProgram(std::span<const uint8_t>(buffer, valid), length, program, &why)) {
    OSReport("LoadModule: refused: %s\n", why);
    s_refusal = why;
    refused = true;
  }
  return true;
}

}  // namespace

bool QrvLoaderGc::LoadModule(const char* path) {
  s_refusal = "";
  const std::string host = QrvLoaderHostProgramFor(path);
  if (host.empty()) {
    OSReport("LoadModule: %s is no program of the start chain\n", path);
    return Refuse("it is no program of the start chain");
  }
  ElfProgram program;
  for (;;) {
    // A name that is not on the disc stays so: retrying would never end.
    const s32 entry = DVDConvertPathToEntrynum(path);
    if (entry < 0) {
      OSReport("LoadModule: %s is not on the disc\n", path);
      return Refuse("it is not on the disc");
    }
    bool refused = false;
    const bool read = ReadHeaders(entry, program, refused);
    if (refused) return false;
    if (IsResetConsoleRequested()) ResetConsole();
    if (read) break;
    if (!DriveWaitsForAPerson()) {
      OSReport("LoadModule: %s: %s\n", path, s_refusal);
      return false;
    }
    // Shows the drive's message and waits, a retrace at a time, until the drive is ready.
    CheckDiscDriveSyncTask(0, 0);
  }
  s_refusal = "";
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  if (IsResetConsoleRequested()) ResetConsole();
  std::vector<std::string> args = s_handOverArgs;
  if (s_argsHook) s_argsHook(args);
  std::vector<char*> argv = ExecArgv(host, args);
  PAD_restore();
  MEM_restore();
  GXAbortFrame();
  VIWaitForRetrace();
  OSResetSystem(OS_RESET_SHUTDOWN, 0x80000000, FALSE);
  SetReturningFlag();
  return Exec(host, args, argv);
}

void QrvLoaderHostSetHandOverArgs(const std::vector<std::string>& args) { s_handOverArgs = args; }
void QrvLoaderHostSetExecHook(QrvLoaderExecHook hook) { s_execHook = hook; }
void QrvLoaderHostSetHandOverArgsHook(QrvLoaderHandOverArgsHook hook) { s_argsHook = hook; }
const char* QrvLoaderHostRefusal() { return s_refusal; }

std::string QrvLoaderHostProgramFor(const char* discPath) {
  const char* name = std::strrchr(discPath, '/');
  name = name ? name + 1 : discPath;
  for (const StartChainProgram& p : kStartChain) {
    if (SameIgnoringCase(name, p.discName)) return SelfDirectory() + "/" + p.hostName;
  }
  return {};
}
