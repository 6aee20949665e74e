#pragma once
// The audio library's system unit: its options, global state, start-up, re-initialisation and
// shut-down, the error codes and their translation, the client lists of its two servers, the
// variable-rate timers, its one lock, and its links into the core library (the periodic system
// task and the exit handler).

#include <cstdint>

namespace Snd {

enum Result {
  RESULT_OK = 0,
  RESULT_ERR_FILEERROR = -1,
  RESULT_ERR_MEMERROR = -2,
  RESULT_ERR_INVPLAYERTYPE = -3,
  RESULT_ERR_NOTINIT = -4,
  RESULT_ERR_INVOPT = -5,
  RESULT_ERR_GENERAL = -6,
  RESULT_ERR_ALREADYINUSE = -7,
  RESULT_ERR_UNSUPPORTEDOPT = -8,
  RESULT_ERR_DRIVER = -9,
  RESULT_ERR_INVPARAM = -10,
  RESULT_ERR_INVDATAFORMAT = -11,
};

enum OutputMode {
  OUTPUTMODE_MONO = 0,
  OUTPUTMODE_STEREO = 1,
  OUTPUTMODE_4POINT0 = 2,
  OUTPUTMODE_5POINT1 = 3,
  OUTPUTMODE_DTS4POINT0 = 4,
  OUTPUTMODE_DTS5POINT1 = 5,
  OUTPUTMODE_DD5POINT1 = 6,
  OUTPUTMODE_PROLOGIC = 7,
  OUTPUTMODE_PROLOGIC2 = 8,
  OUTPUTMODE_MAX = 9,
};

enum Device {
  DEVICE_MAIN = 0,  // the software mixer on the main processor
  DEVICE_IOP = 1,
  DEVICE_HARDWARE = 2,  // the DSP voices
  DEVICE_HARDWARE3D = 3,
  DEVICE_MAX = 4,
};

enum Channel {
  CHANNEL_ALL = -1,
  CHANNEL_CENTER = 0,
  CHANNEL_LEFT = 1,
  CHANNEL_RIGHT = 2,
  CHANNEL_LEFTSURROUND = 3,
  CHANNEL_RIGHTSURROUND = 4,
  CHANNEL_LFE = 5,
  CHANNEL_MAX = 6,
};

enum StartMode {
  COLD = 0,  // first start, also sets up audio memory
  WARM = 1,  // re-initialisation
};

}  // namespace Snd

// The library's own result codes (negative = failure).
enum {
  SNDERR_STREAMQUEUE = -1,    // the file system refused to queue a stream request
  SNDERR_UNSUPPORTED = -5,    // option, device or mode not supported
  SNDERR_NOMEMORY = -6,       // library heap or audio RAM exhausted
  SNDERR_NOTAPPLICABLE = -7,  // not playing, or not on the software mixer
  SNDERR_BADHANDLE = -8,
  SNDERR_NOVOICE = -9,  // no voice, slot or memory available
  SNDERR_QUEUEFULL = -13,
  SNDERR_NOTINIT = -14,
  SNDERR_PLATFORM = -15,   // not supported on this platform
  SNDERR_BUSY = -18,       // bank still loading
  SNDERR_ASYNCFILE = -19,  // file error during an asynchronous bank load
  // A bank or patch does not fit the bytes given or holds an impossible value (channel count
  // outside 1-6, sample rate 0, a fifth user-data block, samples outside the bank); translated to
  // RESULT_ERR_GENERAL.
  SNDERR_BADDATA = -20,
};

Snd::Result SndErrToResult(int code);

// What the platform can do (filled by the driver).
struct SNDSYSCAP {
  uint16_t outputratemin;
  uint16_t outputratemax;
  uint8_t outputchannelsmin;
  uint8_t outputchannelsmax;
  uint8_t voicesmaincpumax;
  uint8_t voicesiopcpumax;
  uint8_t voicesspumax;
  uint8_t voicesds2dhwmax;
  uint8_t voicesdspmax;
  uint8_t eax;
  uint8_t numrendermodes;
  uint16_t rendermode[6];
};

// Settings. Only randomseed, maxbanks, outputrate, voicesmaincpu, voicesdsp, updateperiod,
// stealequalpriorityvoices, initaram, maxstreams, outputchannels, outputlfe, the render modes,
// the audio-RAM pool and row 2 of virtualspkrcfg3d are read on this platform; the rest are
// carried unchanged.
struct SNDSYSSET {
  int32_t packetbufsize;
  uint32_t randomseed;
  uint16_t maxbanks;
  uint16_t outputrate;
  uint16_t outputrateiopcpu;
  uint8_t voicesmaincpu;
  uint8_t voicesiopcpu;
  uint8_t voicesspu;
  uint8_t voicesds2dhw;
  uint8_t voicesdsp;
  int8_t compatibility;
  float updateperiod;  // ms; -1 means 20
  uint8_t stealequalpriorityvoices;
  uint8_t usesse;
  uint8_t useeax;
  uint8_t loadiopmodules;
  uint8_t resamplequality;
  uint8_t iopcpuresamplequality;
  uint8_t routemaincpufxtoiopcpu;
  uint8_t routespufxtoiopcpu;
  uint8_t emulationsubtype;
  uint8_t initaram;
  uint8_t maxstreams;
  uint8_t outputchannels;
  uint8_t outputlfe;
  uint8_t outputspdifmode;
  uint8_t dtsquality;
  uint8_t sndheapthreshold;
  uint8_t numrendermodes;
  uint8_t useASIOdriver;
  uint16_t rendermode[6];
  uint32_t arampooladdr;
  int32_t arampoolsize;
  void* fastramaddr;
  int32_t fastramsize;
  const char* iopmodulepath;
  const char* ASIOconfig;
  void* snd2asio;
  uint16_t virtualspkrcfg3d[6][6];
};

// Hooks. When both audio-RAM hooks are set they replace the library's audio-RAM allocator.
struct SNDSYSVEC {
  uint32_t (*aramalloc)(int size);
  void (*aramfree)(uint32_t addr);
  void (*abortmsg)(const char* text);
  void (*profileenter)(const char* name);
  void (*profileleave)(const char* name);
};

struct SNDSYSOPTS {
  SNDSYSCAP cap;
  SNDSYSSET set;
  SNDSYSVEC vec;
};

using SNDCLIENTFUNC = void (*)();
using SNDRESTOREFUNC = void (*)();

constexpr int SNDSYS_MAXCLIENTS = 6;

struct SNDGLOBALSTATE {
  SNDSYSOPTS sso;     // the live options
  SNDSYSSET prevset;  // the settings last accepted
  int8_t installed;
  volatile int8_t incritical;
  int8_t numserverclients100hz;
  int8_t numserverclients;
  int16_t voicestotal;  // main-processor plus DSP voices
  int8_t numuserdataclients;
  uint8_t cputypes;
  volatile uint32_t audiotick;  // 100 Hz server ticks
  SNDCLIENTFUNC serverclient100hz[SNDSYS_MAXCLIENTS];
  SNDCLIENTFUNC serverclient[SNDSYS_MAXCLIENTS];
  void* userdataclient[4];
  SNDRESTOREFUNC qblsrestore;
  SNDRESTOREFUNC qblsstreamrestore;
  SNDRESTOREFUNC eventrestore;
  void (*bankremove)(int bank);
  SNDRESTOREFUNC midirestore;
  SNDRESTOREFUNC streamrestore;
  void* chan;      // the voice table
  void* banklist;  // the bank table
  void* mm;        // the library heap
  uint16_t srcchancfg3d[6][6];
  void (*profileenter)(const char* name);
  void (*profileleave)(const char* name);
  uint32_t servertick;
  int16_t currenttimerhz;
  int16_t servicesskipped;
  int8_t aborted;
  int8_t logmixing;
  void (*logcallbackfn)(const char* text);
};

SNDGLOBALSTATE& SNDSYSI_globalstate();
const SNDSYSOPTS& SNDSYS_options();

// The output mode and the effect-bus count of the system unit.
Snd::OutputMode SNDSYSI_outputmode();
int SNDSYSI_numfxbuses();
float SNDSYSI_mastervolume();
void SNDSYSI_setmastervolume(float volume);
int SNDSYSI_totaloutputchannels();

// Copies the live options out; the platform's capability result (0 here).
int SNDSYS_getopts(SNDSYSOPTS* opts);
// Copies settings and hooks in (never the capabilities) through the driver's validation. While the
// library is installed the settings stay as they were (the hooks still change). Returns 0.
int SNDSYS_setopts(const SNDSYSOPTS* opts);

// The audio lock: recursive for its holder; each enter needs its leave. It exists from program
// start, so it may be taken before start-up and after shut-down. Code outside the library
// brackets every multi-step piece of sound work with it.
void SNDSYS_entercritical();
void SNDSYS_leavecritical();
// The lock's hooks (the driver may install its own mutex).
extern void (*gMutexLockFn)();
extern void (*gMutexUnlockFn)();

// 100 Hz clients (run by the driver thread under the lock). Six places; both calls do nothing
// while the library is not installed; a seventh client is refused with a debug print.
void SNDSYS_add100hzclient(SNDCLIENTFUNC fn);
void SNDSYS_remove100hzclient(SNDCLIENTFUNC fn);
// Service clients (run on the game thread by SNDSYS_service). Six places; a seventh is refused
// with a debug print.
void iSNDserveraddclient(SNDCLIENTFUNC fn);
void iSNDserverremoveclient(SNDCLIENTFUNC fn);
// Calls every service client in list order when the library is installed.
void SNDSYS_service();

// Shut-down: restore hooks, banks, driver, voice and bank tables. The heap's high-water percentage,
// or -14 before start-up.
int SNDSYS_restore();
// Start-up on the given heap; 0, or the driver's failure code (the library is then not installed).
int SNDSYSI_init(void* heap, int size, int headerversion);

// The driver thread's 100 Hz step (every second audio frame, lock held).
void SNDSYSI_100hzserver();

// Variable-rate timers: clients linked into gVariableTimerList run about once per update period.
struct VariableTimerClient {
  VariableTimerClient* next;
  VariableTimerClient* prev;
  void (*pClientFunc)(void* data);
  void* pClientData;
};
extern VariableTimerClient* gVariableTimerList;
extern uint32_t gVariableTimerTick;
extern float gVariableTimerPeriod;
void SNDSYSI_linkvariabletimer(VariableTimerClient* client);
void SNDSYSI_unlinkvariabletimer(VariableTimerClient* client);
// The driver thread's 10 ms step of the variable-rate tick counter, then the service below.
void SNDSYSI_variabletimerstep();
// Calls every variable-rate client when the tick changed since the last call.
void SNDSYSI_variabletimerservice();

namespace Snd {

class System {
 public:
  static Result SetMaxBanks(int banks);
  static Result CapOutputMode(OutputMode mode, bool* supported);
  static Result SetOutputMode(OutputMode mode);
  static Result GetOutputMode(OutputMode* mode);
  static Result GetOutputSampleRate(Device device, int* rate);
  static Result SetVoices(Device device, int voices);
  static Result SetSndLoadsIopModules(bool load);
  // Answers the translated failure when the options cannot be read or the driver fails to start.
  static Result Init(int headerversion);
  static Result ReInit();
  static bool IsInited();
  static Result Restore();
  // Binds the library to the core library: abort hook, periodic system task, exit handler.
  static void VectorToVant5();
};

class Memory {
 public:
  static Result SetHeap(Device device, void* mem, int size);
  static Result SetHeapFastRam(void* mem, int size);
};

// One effect bus's global effect (such as a reverb), run by the software mixer's effect buses.
class GlobalFxProcessor {
 public:
  static Result CreateInstance(Device device, int bus, GlobalFxProcessor** out);
  // The definition is read whole (`size` bytes); a definition the mixer refuses installs nothing
  // and leaves `instanceHandle` null.
  Result SetCustom(void* fxdefinition, int size);
  Result Reset();
  Result Release();
  ~GlobalFxProcessor();

  static constexpr int kTag = 0x46584253;  // "FXBS"
  int fxBusTag;
  int busId;
  float fxBusOutputLevel[6];
  Device device;
  int isReset;
  void* instanceHandle;

 private:
  GlobalFxProcessor() = default;
};

// Periodic sync task of the audio library (registered with interval 0, first delay 1): runs
// the library's service clients on the polling thread. Returns 0.
int SNDVANT_systemtask(int mode, int ticks);
// The library's abort-message hook: does nothing.
void SNDVANT_abortmsg(const char* text);

}  // namespace Snd

// Exit function of the audio library: shuts the audio system down when it is running.
void SNDVANT_exithandler();
