#include "loader/qrvloader.h"

#include <cstdio>
#include <new>

#include "corelib/byteorder.h"
#include "corelib/pad.h"
#include "loader/loader_host.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad.h"
#include "platform/vi/vi.h"

QrvLoaderGc* QrvLoaderGc::m_pLoaderGc = nullptr;

namespace {

// One entry per pad: whether the combination is being held, and since when (milliseconds).
uint32_t got_reset[4];
uint32_t reset_time[4];
QrvLoaderGc::PadWatchQuery s_padWatchQuery = nullptr;

uint32_t BlockWord(uint32_t offset) { return corelib::LoadBE<uint32_t>(g_pPersistent + offset); }
void SetBlockWord(uint32_t offset, uint32_t value) { corelib::StoreBE<uint32_t>(g_pPersistent + offset, value); }

// Why a block that says it was handed over is not one the start chain could have left: a
// validity word that is neither of its two values, or a reset-button word other than 0 or 1,
// or 1 while the button is up (the button resets on release, so such a block would reset the
// console at once though nothing was pressed). Null for a sound hand-over.
const char* FaultOfTheHandOver() {
  const uint32_t validity = BlockWord(QRV_PERSIST_VALIDITY);
  const uint32_t resetButton = BlockWord(QRV_PERSIST_RESETBUTTON);
  if (validity != 0 && validity != QRV_GAMEDATA_VALID) return "its validity word is neither 0 nor valid";
  if (resetButton > 1) return "its reset-button word is neither 0 nor 1";
  if (resetButton == 1 && !OSGetResetButtonState()) return "it says the reset button is held, which it is not";
  return nullptr;
}

uint32_t NowMilliseconds() { return static_cast<uint32_t>(OSGetTime() / (OS_BUS_CLOCK / 4000)); }

}  // namespace

QrvLoader* QrvLoader::Instance() { return QrvLoaderGc::InstanceGc(); }
uint8_t* QrvLoader::GameData() { return QrvLoaderGc::GameDataGc(); }

QrvLoader::QrvLoader(bool valid) : m_gameDataValid(valid ? 1 : 0) {
  if (valid) return;
  uint8_t* settings = GameData();
  for (uint32_t i = 0; i < QRV_SETTINGS_SIZE; ++i) settings[i] = 0;
  corelib::StoreBE<uint32_t>(settings + QRV_SETTINGS_DIFFICULTY_WORD * 4, 0xffffffffu);
}

QrvLoaderGc::QrvLoaderGc(bool valid) : QrvLoader(valid) {}

QrvLoaderGc* QrvLoaderGc::InstanceGc() {
  if (m_pLoaderGc) return m_pLoaderGc;
  if (!g_pPersistent) OSPanic(__FILE__, __LINE__, "QrvLoader: the persistent block is not mapped\n");
  bool cold = BlockWord(QRV_PERSIST_RETURNING) != QRV_RETURNING;
  if (const char* fault = cold ? nullptr : FaultOfTheHandOver()) {
    std::fprintf(stderr, "persistent block: the block handed over is not valid (%s): the program starts cold\n", fault);
    cold = true;
  }
  if (cold) {
    SetBlockWord(QRV_PERSIST_VALIDITY, 0);
    SetBlockWord(QRV_PERSIST_RESETBUTTON, 0);
  }
  // Lives until the console is reset.
  m_pLoaderGc = new (std::nothrow) QrvLoaderGc(BlockWord(QRV_PERSIST_VALIDITY) == QRV_GAMEDATA_VALID);
  if (!m_pLoaderGc) OSPanic(__FILE__, __LINE__, "QrvLoader: no memory for the loader object\n");
  return m_pLoaderGc;
}

// Null while the persistent block is not mapped (host tests between their set-ups).
uint8_t* QrvLoaderGc::GameDataGc() { return g_pPersistent ? g_pPersistent + QRV_PERSIST_SETTINGS : nullptr; }

void QrvLoaderGc::Initialize() {
  DVDSetAutoFatalMessaging(TRUE);
  m_tvFormat = VIGetTvFormat();
  for (int i = 0; i < 2; ++i) {
    OSGetResetButtonState();
    VIWaitForRetrace();
  }
}

void QrvLoaderGc::QuickInitialize() {}
void QrvLoaderGc::InitVideo() {}

void QrvLoaderGc::ValidateGameData() { SetBlockWord(QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID); }
void QrvLoaderGc::InvalidateGameData() { SetBlockWord(QRV_PERSIST_VALIDITY, 0); }
void QrvLoaderGc::SetReturningFlag() { SetBlockWord(QRV_PERSIST_RETURNING, QRV_RETURNING); }
void QrvLoaderGc::ClearReturningFlag() { SetBlockWord(QRV_PERSIST_RETURNING, 0); }
bool QrvLoaderGc::WasResetButtonPressed() const { return BlockWord(QRV_PERSIST_RESETBUTTON) != 0; }
void QrvLoaderGc::ResetButtonPressed(bool pressed) { SetBlockWord(QRV_PERSIST_RESETBUTTON, pressed ? 1 : 0); }

bool QrvLoaderGc::IsResetConsoleRequested() {
  const bool down = OSGetResetButtonState() != FALSE;
  // The button resets on release.
  if (down && !WasResetButtonPressed()) {
    ResetButtonPressed(true);
  } else if (!down && WasResetButtonPressed()) {
    ResetButtonPressed(false);
    InvalidateGameData();
    RequestReset();
  }
  CheckForControllerReset();
  return m_resetRequested && m_resetsAllowed;
}

void QrvLoaderGc::CheckForControllerReset() {
  PAD_update();
  const uint32_t watched = s_padWatchQuery ? s_padWatchQuery() : 0xf;
  for (int i = 0; i < 4; ++i) {
    if (!(watched & (1u << i))) continue;
    const PADStatus* pad = PAD_getdataptr(i);
    if (pad->err != PAD_ERR_NONE || (pad->button & QRV_RESET_BUTTONS) != QRV_RESET_BUTTONS) {
      got_reset[i] = 0;
      continue;
    }
    const uint32_t now = NowMilliseconds();
    if (!got_reset[i]) {
      reset_time[i] = now;
      got_reset[i] = 1;
    }
    if (now - reset_time[i] > QRV_RESET_HOLD_MS) {
      InvalidateGameData();
      RequestReset();
    }
  }
}

void QrvLoaderGc::ResetConsole() {
  PADRecalibrate(0xf0000000);
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  OSResetSystem(OS_RESET_RESTART, 0x80000000, FALSE);
}

void QrvLoaderGc::SetPadWatchQuery(PadWatchQuery query) { s_padWatchQuery = query; }

void QrvLoaderHostDestroy() {
  delete QrvLoaderGc::m_pLoaderGc;
  QrvLoaderGc::m_pLoaderGc = nullptr;
  for (int i = 0; i < 4; ++i) got_reset[i] = reset_time[i] = 0;
}
