/*
 * Keeps the audio library's one global state and takes the library through start, warm restart and
 * stop. Option setters copy the live options, change a field and pass them through the driver's
 * check; once the library is installed, the output mode and voice count wait in pending records
 * until System::ReInit applies them. A start needs Memory::SetHeap first, then System::Init, which
 * lays the voice and bank tables in that heap before the driver and the speaker tables come up.
 * While running, the 100 Hz step serves one client list, SNDSYS_service another, and the
 * variable-rate timers a linked list of their own.
 */
#include "audiolib/sndsys.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "audiolib/sndaram.h"
#include "audiolib/sndbank.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndutil_local.h"
#include "corelib/synctask.h"
#include "corelib/sysprint.h"
#include "corelib/vant_exit.h"
#include "platform/os/os.h"

namespace {

SNDGLOBALSTATE g_state{};
// Never cleared, not even by a shut-down, so the defaults are written once and settings made
// before a later start survive.
bool g_defaultsSet = false;

Snd::OutputMode g_outputMode = Snd::OUTPUTMODE_PROLOGIC2;
void* g_mainHeap = nullptr;
int g_mainHeapSize = 0;
int g_numFxBuses = 1;
float g_masterVolume = 1.0f;
uint8_t g_totalOutputChannels = 0;

// A setting that waits for ReInit. The separate flag is needed because 0 is a real value:
// OUTPUTMODE_MONO is 0, and so is a voice count of none.
template <typename T>
struct Pending {
  T value;
  int changed;
};
Pending<uint8_t> gVoicesNext[Snd::DEVICE_MAX];
Pending<uint16_t> gOutputSampleRateNext[Snd::DEVICE_MAX];
Pending<Snd::OutputMode> gOutputModeNext;

constexpr int kBankRecordSize = int(sizeof(BANKLIST));

// Fractional tick count behind gVariableTimerTick. SNDSYSI_variabletimerstep adds to it every 10
// ms and rounds it to get the tick.
float g_variableCounter = 0.1f;
uint32_t g_variableTickSeen = 0;

void ClearPendingChanges() {
  for (auto& p : gVoicesNext) p = {};
  for (auto& p : gOutputSampleRateNext) p = {};
  gOutputModeNext = {};
}

// Every setter reads the options, changes one field and writes them back.
template <typename Change>
void ChangeOptions(Change change) {
  // Reading first also fills in the defaults on the very first call, so a setter used before
  // start-up changes one field of a complete option set.
  SNDSYSOPTS opts;
  SNDSYS_getopts(&opts);
  change(opts);
  SNDSYS_setopts(&opts);
}

void ApplyOutputMode(SNDSYSOPTS& opts) { SNDPLATFORM_ModeSetUp(&opts, g_outputMode); }

// Stereo depends on the driver's capability record, which the first SNDSYS_getopts fills, so
// callers run that before asking. The 4.0, 5.1 and plain Pro Logic modes fall to the default and
// are refused.
bool IsSupported(Snd::OutputMode mode) {
  switch (mode) {
    case Snd::OUTPUTMODE_MONO:
    case Snd::OUTPUTMODE_PROLOGIC2:
      return true;
    case Snd::OUTPUTMODE_STEREO:
      return g_state.sso.cap.outputchannelsmax > 1;
    default:
      return false;
  }
}

// The voice table: voicestotal voice records, then voicestotal x bus effect-send levels of 1.0.
bool BuildVoiceTable() {
  // Both parts of the table are sized from voicestotal, so the options must have been through
  // SNDSYS_setopts before this runs. With no voices there is nothing to allocate and the call
  // still succeeds.
  const int voices = g_state.voicestotal;
  const int bytes = voices * (SNDCHANPUB_SIZE + g_numFxBuses * int(sizeof(float)));
  if (bytes == 0) return true;
  auto* table = static_cast<uint8_t*>(SNDMEMI_allocz(bytes));
  if (!table) {
    SysPrintMsg("SNDSYS: no heap for %d voices\n", voices);
    return false;
  }
  std::memset(table, 0, size_t(bytes));
  // The send levels start right after the last voice record: 48 voices and 2 buses give 96 floats
  // at byte 48 * SNDCHANPUB_SIZE.
  auto* sends = reinterpret_cast<float*>(table + voices * SNDCHANPUB_SIZE);
  for (int i = 0; i < voices * g_numFxBuses; ++i) sends[i] = 1.0f;
  g_state.chan = table;
  return true;
}

void FreeVoiceTable() {
  SNDMEMI_free(g_state.chan);
  g_state.chan = nullptr;
}

void BuildBankTable() {
  const int bytes = g_state.sso.set.maxbanks * kBankRecordSize;
  // With maxbanks 0, or when the heap has no room, the pointer stays null.
  g_state.banklist = bytes ? SNDMEMI_allocz(bytes) : nullptr;
  if (g_state.banklist) std::memset(g_state.banklist, 0, size_t(bytes));
}

void FreeBankTable() {
  SNDMEMI_free(g_state.banklist);
  g_state.banklist = nullptr;
}

void CountOutputChannels() {
  // The LFE channel counts as one more output: 5 channels plus 1 LFE give 6.
  g_totalOutputChannels = uint8_t(g_state.sso.set.outputchannels + g_state.sso.set.outputlfe);
}

bool AddClient(SNDCLIENTFUNC* list, int8_t& count, SNDCLIENTFUNC fn, const char* which) {
  if (count >= SNDSYS_MAXCLIENTS) {
    SysPrintMsg("SNDSYS: the %s client list is full; client refused\n", which);
    return false;
  }
  // No check for duplicates: a function added twice takes two places and runs twice per pass.
  list[count++] = fn;
  return true;
}

void RemoveClient(SNDCLIENTFUNC* list, int8_t& count, SNDCLIENTFUNC fn) {
  for (int i = 0; i < count; ++i) {
    if (list[i] != fn) continue;
    // Later clients move down one place, which keeps the calling order and leaves no gap. Only the
    // first match goes, so a function added twice must be removed twice.
    for (int k = i; k + 1 < count; ++k) list[k] = list[k + 1];
    list[--count] = nullptr;
    return;
  }
}

float UpdatePeriodMs() {
  // The result is always within 10 to 100 ms: -1 gives 20, 5 gives 10 and 250 gives 100. The lower
  // bound matches the 10 ms step, since a tick cannot come more often than the step that counts
  // it.
  float period = g_state.sso.set.updateperiod;
  if (period == -1.0f) period = 20.0f;
  if (!(period >= 10.0f)) period = 10.0f;  // also catches NaN
  if (period > 100.0f) period = 100.0f;
  return period;
}

}  // namespace

// The driver's mutex is ready from program start, so the lock works before start-up and after
// shut-down.
void (*gMutexLockFn)() = SNDI_mutexlock;
void (*gMutexUnlockFn)() = SNDI_mutexunlock;

VariableTimerClient* gVariableTimerList = nullptr;
uint32_t gVariableTimerTick = 0;
float gVariableTimerPeriod = 20.0f;

// Several codes share one result, for example -9 (no voice) and -6 (no memory). Whatever is not
// listed, positive values included, becomes RESULT_ERR_GENERAL, so callers test for a negative
// code before translating.
Snd::Result SndErrToResult(int code) {
  switch (code) {
    case 0:
      return Snd::RESULT_OK;
    case -19:
      return Snd::RESULT_ERR_FILEERROR;
    case -18:
      return Snd::RESULT_ERR_ALREADYINUSE;
    case -15:
      return Snd::RESULT_ERR_UNSUPPORTEDOPT;
    case -14:
      return Snd::RESULT_ERR_NOTINIT;
    case -10:
      return Snd::RESULT_ERR_DRIVER;
    case -9:
    case -6:
      return Snd::RESULT_ERR_MEMERROR;
    case -8:
      return Snd::RESULT_ERR_INVPARAM;
    case -7:
      return Snd::RESULT_ERR_INVDATAFORMAT;
    default:
      return Snd::RESULT_ERR_GENERAL;
  }
}

SNDGLOBALSTATE& SNDSYSI_globalstate() { return g_state; }
const SNDSYSOPTS& SNDSYS_options() { return g_state.sso; }
Snd::OutputMode SNDSYSI_outputmode() { return g_outputMode; }
int SNDSYSI_numfxbuses() { return g_numFxBuses; }
float SNDSYSI_mastervolume() { return g_masterVolume; }
void SNDSYSI_setmastervolume(float volume) { g_masterVolume = volume; }
int SNDSYSI_totaloutputchannels() { return g_totalOutputChannels; }

int SNDSYS_getopts(SNDSYSOPTS* opts) {
  if (!g_defaultsSet) {
    g_defaultsSet = true;
    SNDSYSSET& set = g_state.sso.set;
    set.sndheapthreshold = 90;
    set.stealequalpriorityvoices = 1;
    set.maxbanks = 16;
    set.compatibility = 0;
    set.updateperiod = -1.0f;
    SNDPLATFORM_outputcaps(&g_state.sso);
  }
  *opts = g_state.sso;
  return 0;
}

int SNDSYS_setopts(const SNDSYSOPTS* opts) {
  // Starting from the live options keeps the capabilities whatever the caller's copy holds. The
  // hooks are also stored directly, so they change even when the driver leaves the settings alone.
  SNDSYSOPTS copy = g_state.sso;
  copy.set = opts->set;
  copy.vec = opts->vec;
  g_state.sso.vec = opts->vec;
  SNDPLATFORM_outputset(&copy);
  g_state.prevset = g_state.sso.set;
  return 0;
}

// The nesting count goes up after the lock is taken and down before it is released, so only the
// holder ever changes it.
void SNDSYS_entercritical() {
  gMutexLockFn();
  g_state.incritical = int8_t(g_state.incritical + 1);
}

void SNDSYS_leavecritical() {
  g_state.incritical = int8_t(g_state.incritical - 1);
  gMutexUnlockFn();
}

void SNDSYS_add100hzclient(SNDCLIENTFUNC fn) {
  if (!g_state.installed) return;
  SNDSYS_entercritical();
  AddClient(g_state.serverclient100hz, g_state.numserverclients100hz, fn, "100 Hz");
  SNDSYS_leavecritical();
}

void SNDSYS_remove100hzclient(SNDCLIENTFUNC fn) {
  if (!g_state.installed) return;
  SNDSYS_entercritical();
  RemoveClient(g_state.serverclient100hz, g_state.numserverclients100hz, fn);
  SNDSYS_leavecritical();
}

void iSNDserveraddclient(SNDCLIENTFUNC fn) { AddClient(g_state.serverclient, g_state.numserverclients, fn, "service"); }

void iSNDserverremoveclient(SNDCLIENTFUNC fn) { RemoveClient(g_state.serverclient, g_state.numserverclients, fn); }

void SNDSYS_service() {
  if (!g_state.installed) return;
  for (int i = 0; i < g_state.numserverclients; ++i) g_state.serverclient[i]();
}

int SNDSYSI_init(void* heap, int size, int) {
  if (g_state.installed) return 0;
  if (!heap || size < int(sizeof(SNDMEMSTATE)) + 64) {
    SysPrintMsg("SNDSYS: no library heap was given\n");
    return SNDERR_NOMEMORY;
  }
  // The whole block is erased before the heap is set up, so nothing the caller left in it
  // survives.
  std::memset(heap, 0, size_t(size));
  SNDMEMI_init(heap, size);
  g_state.mm = heap;

  // No voices counted yet means the options still have to pass the driver's check. This must come
  // before BuildVoiceTable, which sizes itself from voicestotal.
  if (g_state.voicestotal == 0) {
    const int result = SNDSYS_getopts(&g_state.sso);
    if (result < 0) return result;
    SNDSYS_setopts(&g_state.sso);
  }

  SNDI_randomseed(g_state.sso.set.randomseed);
  g_state.installed = 1;

  SNDSYS_entercritical();
  BuildVoiceTable();
  BuildBankTable();
  SNDSYS_leavecritical();

  // Both client lists start empty after each cold start, so clients must be added again then. The
  // counts are cleared before the driver starts, so a client added from that point on stays.
  g_state.numserverclients = 0;
  g_state.numuserdataclients = 0;
  g_state.numserverclients100hz = 0;
  g_masterVolume = 1.0f;
  g_state.audiotick = 0;
  g_variableCounter = 0.1f;
  g_variableTickSeen = 0;

  const int driver = SNDPLATFORM_init(Snd::COLD);
  if (driver < 0) {
    // A failed start is undone here: the driver is restored, the tables are freed and installed
    // drops back to 0, so Init can be tried again.
    SNDPLATFORM_restore(Snd::COLD);
    SNDSYS_entercritical();
    FreeVoiceTable();
    FreeBankTable();
    SNDSYS_leavecritical();
    g_state.installed = 0;
    return driver;
  }
  CountOutputChannels();
  SNDI_buildspeakertables();
  return 0;
}

int SNDSYS_restore() {
  if (!g_state.installed) return SNDERR_NOTINIT;
  // The hooks run first, while the driver, the banks and the tables still exist.
  for (SNDRESTOREFUNC hook : {g_state.qblsrestore, g_state.qblsstreamrestore, g_state.eventrestore,
                              g_state.streamrestore, g_state.midirestore}) {
    if (hook) hook();
  }
  SNDI_freespeakertables();
  if (g_state.bankremove) g_state.bankremove(-1);
  SNDPLATFORM_restore(Snd::COLD);
  SNDSYS_entercritical();
  FreeVoiceTable();
  FreeBankTable();
  SNDSYS_leavecritical();
  const int highwater = SNDMEMI_restore();
  // Cleared last, because SNDSYS_remove100hzclient does nothing once the library is not installed,
  // and a restore hook may need it.
  g_state.installed = 0;
  return highwater;
}

void SNDSYSI_100hzserver() {
  g_state.audiotick = g_state.audiotick + 1;
  iSNDserve();
  // The count is read again after each call: a client may remove itself.
  for (int i = 0; i < g_state.numserverclients100hz; ++i) {
    SNDCLIENTFUNC client = g_state.serverclient100hz[i];
    client();
    // If the slot now holds another client, the list moved down during the call and the index
    // steps back. With A, B, C, when A removes itself B lands in slot 0, the index goes to -1 and
    // then 0, and B still runs in this pass.
    if (i < g_state.numserverclients100hz && g_state.serverclient100hz[i] != client) --i;
  }
  SNDI_voicestep();
}

// Puts the client at the front. It must not be linked already: linking the head again would make
// it its own successor and the service loop would never end.
void SNDSYSI_linkvariabletimer(VariableTimerClient* client) {
  client->prev = nullptr;
  client->next = gVariableTimerList;
  if (gVariableTimerList) gVariableTimerList->prev = client;
  gVariableTimerList = client;
}

// With both links null and the client not at the head nothing changes, so a second unlink has no
// effect. This relies on the links being null before the first link.
void SNDSYSI_unlinkvariabletimer(VariableTimerClient* client) {
  if (client->prev)
    client->prev->next = client->next;
  else if (gVariableTimerList == client)
    gVariableTimerList = client->next;
  if (client->next) client->next->prev = client->prev;
  client->next = client->prev = nullptr;
}

void SNDSYSI_variabletimerstep() {
  gVariableTimerPeriod = UpdatePeriodMs();
  // At a 20 ms period each step adds 0.5: from 0.1 the counter runs 0.6, 1.1, 1.6, 2.1 and the
  // tick 1, 1, 2, 2, so clients run on every second step.
  g_variableCounter += 10.0f / gVariableTimerPeriod;
  gVariableTimerTick = uint32_t(std::lround(g_variableCounter));
  // Keeps the counter small so that float steps stay accurate. At 20 ms, 30.1 gives tick 30 and
  // wraps to about 0.1, and the next step gives tick 1, which still counts as a change.
  if (g_variableCounter > 30.0f) g_variableCounter -= 30.0f;
  SNDSYSI_variabletimerservice();
}

void SNDSYSI_variabletimerservice() {
  if (gVariableTimerTick == g_variableTickSeen) return;
  g_variableTickSeen = gVariableTimerTick;
  // A client linked during this walk goes in at the front and first runs on the next tick. A
  // client must not unlink the one after it, which is already held in next.
  for (VariableTimerClient* c = gVariableTimerList; c;) {
    VariableTimerClient* next = c->next;  // a client may unlink itself
    if (c->pClientFunc) c->pClientFunc(c->pClientData);
    c = next;
  }
}

namespace Snd {

Result System::SetMaxBanks(int banks) {
  // The bank table is allocated only in SNDSYSI_init, so the count has to be set before the start
  // to have an effect.
  ChangeOptions([&](SNDSYSOPTS& o) { o.set.maxbanks = uint16_t(banks); });
  return RESULT_OK;
}

Result System::CapOutputMode(OutputMode mode, bool* supported) {
  SNDSYSOPTS opts;
  // Called for its side effect: it makes sure the capabilities that IsSupported reads are filled
  // in. The copy itself is not used.
  SNDSYS_getopts(&opts);
  *supported = IsSupported(mode);
  return RESULT_OK;
}

Result System::SetOutputMode(OutputMode mode) {
  SNDSYSOPTS opts;
  SNDSYS_getopts(&opts);
  if (!IsSupported(mode)) return RESULT_ERR_INVOPT;
  if (!g_state.installed) {
    g_outputMode = mode;
  } else {
    // The running driver keeps its mode, and GetOutputMode goes on answering the old one until
    // ReInit takes this over.
    gOutputModeNext = {mode, 1};
  }
  return RESULT_OK;
}

Result System::GetOutputMode(OutputMode* mode) {
  *mode = g_outputMode;
  return RESULT_OK;
}

Result System::GetOutputSampleRate(Device device, int* rate) {
  *rate = 0;
  if (device != DEVICE_MAIN) return RESULT_ERR_INVOPT;
  SNDSYSOPTS opts;
  SNDSYS_getopts(&opts);
  *rate = opts.set.outputrate;
  return RESULT_OK;
}

Result System::SetVoices(Device device, int voices) {
  if (device != DEVICE_MAIN && device != DEVICE_HARDWARE) return RESULT_ERR_INVOPT;
  if (g_state.installed) {
    // The count is kept in 8 bits, so it must lie within 0 to 255.
    gVoicesNext[device] = {uint8_t(voices), 1};
    return RESULT_OK;
  }
  ChangeOptions([&](SNDSYSOPTS& o) {
    if (device == DEVICE_MAIN)
      o.set.voicesmaincpu = uint8_t(voices);
    else
      o.set.voicesdsp = uint8_t(voices);
  });
  return RESULT_OK;
}

Result System::SetSndLoadsIopModules(bool) { return RESULT_ERR_INVOPT; }

Result System::Init(int headerversion) {
  SNDSYSOPTS opts;
  const int read = SNDSYS_getopts(&opts);
  if (read < 0) return SndErrToResult(read);
  // Changes queued for a ReInit that never came are dropped; a cold start uses g_outputMode and
  // the stored settings.
  ClearPendingChanges();
  g_state.logcallbackfn = nullptr;
  g_state.logmixing = 0;
  ApplyOutputMode(opts);
  SNDSYS_setopts(&opts);
  // A driver that fails to start is reported (the library stays not installed).
  const int started = SNDSYSI_init(g_mainHeap, g_mainHeapSize, headerversion);
  return started < 0 ? SndErrToResult(started) : RESULT_OK;
}

Result System::ReInit() {
  // The voice table is freed and rebuilt below, so no voice may be playing and no bus may have an
  // effect. The caller stops them first; otherwise nothing is touched and the queued changes stay
  // queued.
  if (g_state.installed != 1 || SNDPROFILE_voices() > 0 || MIX_anybuseffect()) return RESULT_ERR_INVOPT;
  SNDI_freespeakertables();
  SNDPLATFORM_restore(WARM);

  SNDSYSOPTS opts;
  SNDSYS_getopts(&opts);
  if (gOutputModeNext.changed == 1) {
    g_outputMode = gOutputModeNext.value;
    gOutputModeNext = {};
  }
  if (gVoicesNext[DEVICE_MAIN].changed) opts.set.voicesmaincpu = gVoicesNext[DEVICE_MAIN].value;
  if (gOutputSampleRateNext[DEVICE_MAIN].changed) opts.set.outputrate = gOutputSampleRateNext[DEVICE_MAIN].value;
  if (gVoicesNext[DEVICE_HARDWARE].changed) opts.set.voicesdsp = gVoicesNext[DEVICE_HARDWARE].value;
  gVoicesNext[DEVICE_MAIN] = {};
  gOutputSampleRateNext[DEVICE_MAIN] = {};
  gVoicesNext[DEVICE_HARDWARE] = {};

  // Must follow the switch of g_outputMode above, because it sets the options up for that mode.
  ApplyOutputMode(opts);
  g_state.installed = 0;  // so that the options are accepted
  SNDSYS_setopts(&opts);
  g_state.installed = 1;

  SNDSYS_entercritical();
  // The voice count may have changed with the options, so the table is made anew. The bank table
  // is left alone and loaded banks stay.
  FreeVoiceTable();
  BuildVoiceTable();
  SNDSYS_leavecritical();

  SNDPLATFORM_init(WARM);
  CountOutputChannels();
  SNDI_buildspeakertables();
  return RESULT_OK;
}

bool System::IsInited() { return g_state.installed == 1; }

Result System::Restore() {
  // The result is ignored, so calling this when the library is not installed is no error. The heap
  // is forgotten as well, so Memory::SetHeap must come before the next Init.
  SNDSYS_restore();
  g_mainHeap = nullptr;
  g_mainHeapSize = 0;
  return RESULT_OK;
}

void System::VectorToVant5() {
  static bool taskAdded = false;
  ChangeOptions([](SNDSYSOPTS& o) { o.vec.abortmsg = SNDVANT_abortmsg; });
  if (!taskAdded) {
    taskAdded = true;
    SYNCTASK_add(SNDVANT_systemtask, 0, 1);
  }
  VANT_addexit(SNDVANT_exithandler);
}

Result Memory::SetHeap(Device device, void* mem, int size) {
  if (device == DEVICE_MAIN) {
    // Only remembered here; the block is put to use at the next cold start and must stay valid
    // until Restore.
    g_mainHeap = mem;
    g_mainHeapSize = size;
    return RESULT_OK;
  }
  if (device == DEVICE_HARDWARE) {
    ChangeOptions([&](SNDSYSOPTS& o) {
      // The pointer is carried as a plain 32-bit audio-RAM address and is not dereferenced here.
      o.set.arampooladdr = uint32_t(reinterpret_cast<uintptr_t>(mem));
      o.set.arampoolsize = size;
    });
    return RESULT_OK;
  }
  return RESULT_ERR_INVOPT;
}

Result Memory::SetHeapFastRam(void*, int) { return RESULT_ERR_INVOPT; }

Result GlobalFxProcessor::CreateInstance(Device device, int bus, GlobalFxProcessor** out) {
  SNDSYS_entercritical();
  void* memory = SNDMEMI_allocz(int(sizeof(GlobalFxProcessor)));
  SNDSYS_leavecritical();
  if (!memory) return RESULT_ERR_MEMERROR;
  // Built in place in the library heap, so the object must be given back through Release and
  // before the library shuts down.
  auto* fx = new (memory) GlobalFxProcessor();
  fx->fxBusTag = kTag;
  fx->busId = bus;
  for (float& level : fx->fxBusOutputLevel) level = 1.0f;
  fx->device = device;
  fx->isReset = 1;
  fx->instanceHandle = nullptr;
  *out = fx;
  return RESULT_OK;
}

Result GlobalFxProcessor::SetCustom(void* fxdefinition, int size) {
  // An effect already on the bus is removed before the new one goes in.
  if (!isReset) Reset();
  SNDSYS_entercritical();
  instanceHandle = Hal::SetCustomFx(this, fxdefinition, size);
  SNDSYS_leavecritical();
  // Set even when the definition was refused, and the call still answers RESULT_OK; a null
  // instanceHandle is how the caller learns of the refusal.
  isReset = 0;
  return RESULT_OK;
}

Result GlobalFxProcessor::Reset() {
  SNDSYS_entercritical();
  instanceHandle = Hal::Reset(this);
  SNDSYS_leavecritical();
  isReset = 1;
  return RESULT_OK;
}

Result GlobalFxProcessor::Release() {
  // Only an object that still carries its tag is released. The effect is reset before the memory
  // goes back to the heap, and the object must not be used after this call.
  if (fxBusTag != kTag) return RESULT_OK;
  if (!isReset) Reset();
  fxBusTag = 0;
  busId = 0;
  instanceHandle = nullptr;
  SNDSYS_entercritical();
  SNDMEMI_free(this);
  SNDSYS_leavecritical();
  return RESULT_OK;
}

GlobalFxProcessor::~GlobalFxProcessor() { Release(); }

int SNDVANT_systemtask(int, int) {
  SNDSYS_service();
  return 0;
}

void SNDVANT_abortmsg(const char*) {}

}  // namespace Snd

void SNDVANT_exithandler() { Snd::System::Restore(); }
