/*
 * Talks to the card library in messages: an Issue method sends a request, and the matching Check
 * takes at most one message per call, answers it and turns the state into a check result.
 * Requirement messages are looked up in a rule table for the operation, which says whether to show
 * them and how to reply. File data passes through the shared scratchpad, and the checks set the
 * success flags that CMemoryCard reads after its loop. The devices in gs_cards get the library
 * interface from the back end's constructor and refresh through the same message source, so
 * operations must run one after another.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "corelib/sysprint.h"
#include "corelib/timer.h"
#include "gamerecords/gamesettings.h"
#include "loader/qrvloader.h"
#include "platform/card/card.h"
#include "platform/os/os.h"
#include "savegame/loadsavemgr.h"
#include "savegame/mcadapters_local.h"
#include "savegame/memorycardgc_local.h"
#include "savegame/savefileinfo_local.h"
#include "savegame/scratchpad_local.h"
#include "system/stringtable.h"

using namespace Vantmc;

// The way from a device to the back end. While it is null, a device refresh does nothing.
CMemoryCardGC* g_pMCInstance = nullptr;
// Chooses how a device refresh handles a message with a cache rule: shown and put to the player
// when true, answered with the rule's quiet answer when false.
bool g_bVerbose = true;
// Holds until the back end's constructor puts in the code of the running edition. Scans compare
// the files they find against it.
const char* GAME_CODE = GameCodeForEdition(SKU_US);

// What a check does with a requirement message besides showing it.
enum class TrcReaction : uint8_t {
  kNothing,
  kAsk1,          // default reply 1 (the second option), then ask
  kAsk2,          // default reply 2 (the third option), then ask
  kAskDefault,    // ask with the default reply as it stands
  kSendOption1,   // answer at once with the first option
  kSendOption2,   // answer at once with the second option
  kAutosaveNote,  // the game's own notice in place of the library's
};

// Outside the file-local names: CMemoryCardGC's check tables hold these.
struct TrcRule {
  int stringId;
  // Whether the message goes to the load-save manager. A message without a rule is shown as well.
  bool shown;
  TrcReaction reaction;
};

namespace {

constexpr TrcReaction A1 = TrcReaction::kAsk1, A2 = TrcReaction::kAsk2, AD = TrcReaction::kAskDefault,
                      NO = TrcReaction::kNothing;

// Messages 28 and 34 keep the default reply that is already set, so it depends on the question
// before them: 1 after message 13, 2 after message 15.
constexpr TrcRule kStartRules[] = {
    {13, true, A1}, {14, true, A1}, {16, true, A1}, {17, true, A1}, {18, true, A1},
    {19, true, A1}, {15, true, A2}, {28, true, AD}, {34, true, AD}, {29, true, NO},
};
// A row with NO acts just as a missing row would: the message is shown and no reply is asked for.
constexpr TrcRule kSaveRules[] = {
    {13, true, A1}, {14, true, A1}, {16, true, A1}, {17, true, A1}, {18, true, A1},
    {20, true, A1}, {21, true, A1}, {23, true, A1}, {28, true, A1}, {34, true, A1},
    {35, true, A1}, {15, true, A2}, {19, true, NO}, {22, true, NO}, {29, true, NO},
};
// Three messages are handled without showing the library's text: 20 gets the second option, 21 the
// first, and 22 is replaced by the game's notice. The save table asks about 20 and 21.
constexpr TrcRule kAutosaveRules[] = {
    {20, false, TrcReaction::kSendOption2},
    {21, false, TrcReaction::kSendOption1},
    {22, false, TrcReaction::kAutosaveNote},
    {13, true, A1},
    {14, true, A1},
    {16, true, A1},
    {17, true, A1},
    {18, true, A1},
    {23, true, A1},
    {28, true, A1},
    {34, true, A1},
    {35, true, A1},
    {15, true, A2},
    {19, true, NO},
    {29, true, NO},
};
constexpr TrcRule kLoadRules[] = {
    {13, true, A1}, {14, true, A1}, {16, true, A1}, {24, true, A1}, {25, true, A1},
    {27, true, A1}, {28, true, A1}, {30, true, A1}, {34, true, A1}, {36, true, A1},
    {37, true, A1}, {15, true, A2}, {26, true, NO}, {29, true, NO}, {31, true, NO},
};
// Message 13 is declined here without being shown, while the other requirement tables ask the
// player about it.
constexpr TrcRule kDeleteRules[] = {
    {13, false, TrcReaction::kSendOption2},
    {14, true, A1},
    {16, true, A1},
    {28, true, A1},
    {30, true, A1},
    {32, true, A1},
    {34, true, A1},
    {37, true, A1},
    {15, true, A2},
    {29, true, NO},
    {31, true, NO},
};

// A device refresh's answers when no one is shown the message: continue.
struct CacheRule {
  int stringId;
  int status;  // -1: Invalidate
  // The zero-based form of quietAnswer: 1 goes with UMSG_OPTION2 and 2 with UMSG_OPTION3. Keep the
  // two in step, so that the default and the quiet path choose the same option.
  unsigned defaultReply;
  UserMessage quietAnswer;
};
// Message 13 goes through Invalidate instead of setting a plain status, because it also has to
// record whether a card was there before.
constexpr CacheRule kCacheRules[] = {
    {13, -1, 1, UMSG_OPTION2},
    {14, CMemoryCard::Device::kWrongDevice, 1, UMSG_OPTION2},
    {15, CMemoryCard::Device::kBroken, 2, UMSG_OPTION3},
    {16, CMemoryCard::Device::kDamaged, 1, UMSG_OPTION2},
};

// Statuses that end a start check without a card to save on.
constexpr CardStatus kNoSaveOnStart[] = {CS_NO_CARD, CS_INSUFFICIENT_SPACE, CS_CANCELLED};

// Reads and writes use this same size, so a file's payload is the whole scratchpad.
constexpr uint32_t kSaveFileBytes = kScratchpadSize;
constexpr uint16_t kNonBreakingSpace = 0xA0;

// The game string table's format for each device status.
constexpr uint32_t kStatusTextIds[] = {0xED8FFB09, 0x9B8244F0, 0x0D5B75B6, 0x674A5304, 0xBAA26FEE, 0x00E938AE};

// The last two results of the slot probe, and whether the last one changed; empty until probed.
int gs_statusNow = CARD_RESULT_NOCARD;
// Does not take CARD_RESULT_BUSY, so a probe is compared with the last result that settled.
int gs_statusBefore = CARD_RESULT_NOCARD;
bool gs_bChangeOfState = false;

// The ending rules without the reset flag and card access: a reply asked for, still running,
// asked to be issued again, finished.
int PlainEnding(bool waitingForReply, bool done, bool restart) {
  // An open question is tested first and hides both a finished request and a restart.
  if (waitingForReply) return CMemoryCard::kCheckWaitingForReply;
  if (!done) return CMemoryCard::kCheckRunning;
  return restart ? CMemoryCard::kCheckIssueAgain : CMemoryCard::kCheckFinished;
}

void SetResetsAllowed(bool allowed) { QrvLoader::Instance()->m_resetsAllowed = allowed ? 1 : 0; }

// A number past gs_cards still gives an id, made from its remainder by 2: device 3 gives 1.
CardID CardIdOf(unsigned device) {
  if (CMemoryCard::Device* d = CMemoryCard::Device::GetDevice(device)) return static_cast<CMCDevice*>(d)->GetCardID();
  return CardID{uint16_t(device % 2), NGCSD_LIBRARY};
}

// Null means that the table has no row for the id, which ReactToTrc takes as show it and ask
// nothing.
const TrcRule* FindRule(std::span<const TrcRule> rules, int stringId) {
  for (const TrcRule& r : rules)
    if (r.stringId == stringId) return &r;
  return nullptr;
}

// Writes the status format into out: %d, %i and %u take the free files, then the free blocks;
// %% is a percent sign; any other conversion is copied as it stands, since the text is data.
void FormatStatus(const char* format, unsigned freeFiles, unsigned freeBlocks, char* out, size_t capacity) {
  // Output is appended, so out must hold a terminated string on entry. GetStatusText passes a
  // single space, and the text then starts at index 1.
  size_t n = std::strlen(out);
  const unsigned values[2] = {freeFiles, freeBlocks};
  int used = 0;
  auto put = [&](char c) {
    // Keeps one byte for the terminator and drops what does not fit. With a capacity of 128 the
    // last character lands at index 126 and the zero at 127.
    if (n + 1 < capacity) out[n++] = c;
  };
  // With 5 free files and 20 free blocks, "%d files, %d blocks, 100%%" adds "5 files, 20 blocks,
  // 100%". A third %d would be copied as it stands. A lone percent sign at the end is fine too,
  // since p[1] is then the terminator.
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u') && used < 2) {
      char digits[12];
      std::snprintf(digits, sizeof digits, "%u", values[used++]);
      for (const char* d = digits; *d; ++d) put(*d);
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = 0;
}

}  // namespace

struct CMemoryCardGC::TrcRuleTable {
  std::span<const TrcRule> rules;
};

// ---- CMemoryCardGC ----

CMemoryCardGC::CMemoryCardGC() {
  g_pMCInstance = this;
  ConfigSettings settings;
  // The base constructor has already made these three, and the base keeps ownership of them.
  settings.allocator = Allocator();
  settings.threadFactory = ThreadFactory();
  settings.mutexFactory = MutexFactory();
  settings.getString = MCLocaleGetStrCallback;
  m_pInterface = Interface::CreateInstance(settings);
  if (!m_pInterface) SysPrintMsg("CMemoryCardGC: no card library\n");
  // Runs even without an interface: the devices then hold null and send nothing.
  for (unsigned i = 0; i < std::size(gs_cards); ++i) gs_cards[i].Init(m_pInterface, i);
  m_iconInfo.numFrames = 1;
  m_iconInfo.imageData = reinterpret_cast<char*>(GetSaveIconData());
  m_iconInfo.imageFormat = GCIF_RGB5A3;
  m_bannerInfo.imageFormat = GCIF_RGB5A3;
  m_bannerInfo.imageData = reinterpret_cast<char*>(GetSaveBannerData());
  GAME_CODE = GameCodeForEdition(g_GameSettings.GetSKUType());
}

CMemoryCardGC::~CMemoryCardGC() {
  if (m_pInterface) m_pInterface->Release();
  m_pInterface = nullptr;
  // The devices are globals and outlive this object, so they must let go of the released
  // interface.
  for (unsigned i = 0; i < std::size(gs_cards); ++i) gs_cards[i].Init(nullptr, i);
  // The test keeps the end of one instance from detaching the devices from another that has since
  // taken its place.
  if (g_pMCInstance == this) g_pMCInstance = nullptr;
}

void CMemoryCardGC::TellTheConsoleToShutUp(bool quiet) { g_bVerbose = !quiet; }

// Reading the elapsed ticks starts the count anew, so the value is dropped on purpose. The Issue
// methods do this last, so that the first check counts from the request and not from the operation
// before it.
void CMemoryCardGC::RestartElapsedTime() { TIMER_elapsedticks(); }

const Message* CMemoryCardGC::NextMessage() {
  const uint64_t ticks = TIMER_elapsedticks();
  const int frequency = TIMER_getfrequency();
  // The library wants the milliseconds since the previous call: 3,000 ticks at 60,000 per second
  // give 50. Fractions are cut off, and a frequency of 0 gives 0.
  const int elapsedMs = frequency > 0 ? int(ticks * 1000 / uint64_t(frequency)) : 0;
  return m_pInterface ? m_pInterface->GetMessage(elapsedMs) : nullptr;
}

// Starts from an empty FileInfo for each request, so that no name or comment of the previous one
// remains. It stores pointers to members of this object, which must therefore stay in place while
// a request runs.
void CMemoryCardGC::Init() {
  m_fileInfo = FileInfo{};
  // Stands for requests that name no file; save, load and delete replace it through UseFileName,
  // which is why that call has to follow Init.
  m_fileInfo.fileName = FILENAME_ALL_FILES;
  m_fileInfo.fileByteSize = kSaveFileBytes;
  m_fileInfo.gameTitle = g_wszTitleName;
  m_fileInfo.sizeofcomment1 = ConvertSaveComment(m_comment1);
  m_fileInfo.comment1 = m_comment1;
  m_fileInfo.comment2 = "";
  m_fileInfo.sizeofcomment2 = 0;
  m_fileInfo.iconDataInfo = &m_iconInfo;
  m_fileInfo.bannerDataInfo = &m_bannerInfo;
  m_fileInfo.fileTypeName = g_wszFileType;
  m_fileInfo.fileContentName = g_wszFileContent;
  m_fileInfo.usingMultipleSaves = false;
}

bool CMemoryCardGC::IsOurs(const Message::DetailInfo::FileInfo& file) const {
  return IsOurSaveFile(file.makerCode, file.gameCode, file.fileName, GAME_CODE);
}

void CMemoryCardGC::UseFileName(const char* name) {
  // The name is copied, so that m_fileInfo points into this object and not at the caller's string.
  // Null becomes an empty name, and one too long for the buffer is cut.
  std::snprintf(m_fileName, sizeof m_fileName, "%s", name ? name : "");
  m_fileInfo.fileName = m_fileName;
}

void CMemoryCardGC::Ask(unsigned defaultReply) {
  // Must be set before the request, because minimal interaction asks for the default reply within
  // that call.
  m_defaultReply = defaultReply;
  RequestReply();
}

void CMemoryCardGC::Send(UserMessage message) {
  if (m_pInterface) m_pInterface->SendMessage(message, 0);
}

void CMemoryCardGC::IssueStart() {
  // Resets stay blocked while the card is in use. EndCardAccessCheck allows them again when the
  // request ends or waits for the player.
  SetResetsAllowed(false);
  LoadSaveFileTexts(GetMiscTextDatabase());
  Init();
  m_cardAccessInProgress = 1;
  // Assumed until the end message of the start check brings a status listed in kNoSaveOnStart.
  m_autosaveEnabledOnStart = 1;
  m_startRequest = StartGameInfo{};
  m_startRequest.fileInfo = m_fileInfo;
  m_startRequest.checkCardID = CardID{0, NGCSD_LIBRARY};
  m_startRequest.checkAllSlots = false;
  m_startRequest.tempFileName = nullptr;
  m_startRequest.duplicateMode = false;
  m_startRequest.totalFilesNeeded = 1;
  if (m_pInterface) {
    if (BlockCalculator* calculator = m_pInterface->GetBlockCalculator()) {
      // Cleared first so that the result covers this one file alone. The block count then serves
      // both as the space needed and as the largest temporary file.
      calculator->Clear();
      calculator->SetFileInfo(CardID{0, NGCSD_LIBRARY}, m_fileInfo);
      m_startRequest.totalBlocksNeeded = calculator->GetResult();
      m_startRequest.maxTempFileSize = m_startRequest.totalBlocksNeeded;
    }
    m_pInterface->TrcStartGame(m_startRequest);
  }
  RestartElapsedTime();
}

void CMemoryCardGC::IssueSave(const char* name, unsigned device) {
  SetResetsAllowed(false);
  Init();
  m_cardAccessInProgress = 1;
  m_pOpenFile = nullptr;
  // Cleared so that the success of an earlier save is not reported for this one.
  m_saveSuccessful = 0;
  UseFileName(name);
  // The file name is also the second comment. This has to come after UseFileName, which fills the
  // buffer, and after Init, which empties the comment.
  m_fileInfo.comment2 = m_fileName;
  m_fileInfo.sizeofcomment2 = int32_t(std::strlen(m_fileName));
  SetSaveFileContentName(m_fileName);
  if (m_pInterface) m_pInterface->TrcSaveFile(CardIdOf(device), m_fileInfo);
  RestartElapsedTime();
}

void CMemoryCardGC::IssueLoad(const char* name, unsigned device) {
  Init();
  m_loadSuccessful = 0;
  // A load is not counted as card access: ProcessReply then leaves the reset flag alone, and
  // CheckLoad uses the plain ending.
  m_cardAccessInProgress = 0;
  m_pOpenFile = nullptr;
  UseFileName(name);
  SetSaveFileContentName(m_fileName);
  if (m_pInterface) m_pInterface->TrcLoadFile(CardIdOf(device), m_fileInfo);
  RestartElapsedTime();
}

void CMemoryCardGC::IssueDelete(const char* name, unsigned device) {
  SetResetsAllowed(false);
  Init();
  m_cardAccessInProgress = 1;
  m_deleteSuccessful = 0;
  UseFileName(name);
  if (m_pInterface) m_pInterface->TrcDeleteFile(CardIdOf(device), m_fileInfo);
  RestartElapsedTime();
}

void CMemoryCardGC::IssueScan(ScanTask& task, const Device* device) {
  Init();
  m_pScanTask = &task;
  m_pScanDevice = const_cast<Device*>(device);
  // Only the mount is requested here. CheckScan takes each further step when the message for the
  // previous one arrives, using the task and device stored above.
  if (m_pInterface && device) m_pInterface->Mount(CardIdOf(device->GetIndex()));
  RestartElapsedTime();
}

int CMemoryCardGC::EndCardAccessCheck(const Outcome& outcome) {
  if (WaitingForReply()) {
    // While the player thinks, the request stands still and a reset is allowed. ProcessReply
    // blocks resets again before it sends the answer.
    SetResetsAllowed(true);
    return kCheckWaitingForReply;
  }
  if (!outcome.done) return kCheckRunning;
  // Returns with resets still blocked and the access flag up, since the loop issues the request
  // again right away.
  if (outcome.restart) return kCheckIssueAgain;
  m_cardAccessInProgress = 0;
  SetResetsAllowed(true);
  return kCheckFinished;
}

int CMemoryCardGC::EndPlainCheck(const Outcome& outcome) const {
  return PlainEnding(WaitingForReply(), outcome.done, outcome.restart);
}

void CMemoryCardGC::NoteDone(const Message& message, Outcome& outcome) {
  outcome.done = true;
  outcome.restart = message.status == CS_RETRY;
  // Without this, the endings would report waiting for a reply to a request that is already over.
  CancelReplyRequest();
}

void CMemoryCardGC::ReactToTrc(const TrcRuleTable& table, const Message& message, bool mayShow) {
  const Message::DetailInfo::TrcInfo& trc = message.detailInfo.trcInfo;
  const TrcRule* rule = FindRule(table.rules, trc.stringID);
  // An id without a rule is shown, so a message the table does not know still reaches the player.
  const bool shown = rule ? rule->shown : true;
  // mayShow stops only the display. The reaction below still runs, so a hidden question gets its
  // reply.
  if (shown && mayShow) CLoadSaveMgr::GetSingleton()->PushTRCMsg(trc);
  switch (rule ? rule->reaction : TrcReaction::kNothing) {
    case TrcReaction::kNothing:
      break;
    case TrcReaction::kAsk1:
      Ask(1);
      break;
    case TrcReaction::kAsk2:
      Ask(2);
      break;
    case TrcReaction::kAskDefault:
      Ask(m_defaultReply);
      break;
    case TrcReaction::kSendOption1:
      Send(UMSG_OPTION1);
      break;
    case TrcReaction::kSendOption2:
      Send(UMSG_OPTION2);
      break;
    case TrcReaction::kAutosaveNote:
      CLoadSaveMgr::GetSingleton()->SetUserDefinedMessage(false, "$MEMNGC_Autosave_warning", nullptr, nullptr);
      break;
  }
}

int CMemoryCardGC::CheckStart() {
  static const TrcRuleTable table{kStartRules};
  Outcome outcome;
  if (const Message* m = NextMessage()) {
    switch (m->message) {
      case LMSG_TRC_STARTGAME_DONE:
        NoteDone(*m, outcome);
        // These results end the start check as finished; their one effect is that autosave is off.
        for (CardStatus s : kNoSaveOnStart)
          if (m->status == s) m_autosaveEnabledOnStart = 0;
        if (m->status == CS_EXIT_TO_CARD_MANAGER) {
          OSResetSystem(1, 0, 1);
          return kCheckFinished;
        }
        break;
      case LMSG_IS_IT_YOUR_FILE:
        Send(UMSG_OPTION2);
        break;
      case LMSG_TRC:
        // Minimal interaction hides the message, and the Ask behind it then replies with the
        // default at once.
        ReactToTrc(table, *m, !g_bMinimalInteraction);
        break;
      default:
        break;
    }
  }
  return EndCardAccessCheck(outcome);
}

// One save spreads over many calls: the open message brings the handle, write ready sends the
// scratchpad, write done is acknowledged, and the done message ends it. A call without a message
// leaves the state unchanged and just reports where the request stands.
int CMemoryCardGC::CheckSaveWith(const TrcRuleTable& table) {
  Outcome outcome;
  if (const Message* m = NextMessage()) {
    switch (m->message) {
      case LMSG_TRC_SAVEFILE_DONE:
        NoteDone(*m, outcome);
        // A write that was done is not yet a save: a card pulled or failing after it (the
        // close, the replacement of the old file) ends the save with another status.
        if (m->status != CS_OK) m_saveSuccessful = 0;
        break;
      case LMSG_OPEN_FILE_DONE:
        m_pOpenFile = m->detailInfo.openResult.fileHandle;
        break;
      case LMSG_WRITE_READY:
        // Uses the handle kept from LMSG_OPEN_FILE_DONE, which arrived in an earlier call;
        // IssueSave clears it, so one from a previous file is not carried over.
        if (m_pInterface) m_pInterface->Write(m_pOpenFile, g_pScratchpad, int(kSaveFileBytes));
        break;
      case LMSG_WRITE_DONE:
        Send(UMSG_WRITE_COMPLETE);
        m_saveSuccessful = 1;
        break;
      case LMSG_TRC:
        ReactToTrc(table, *m, true);
        break;
      default:
        break;
    }
  }
  return EndCardAccessCheck(outcome);
}

int CMemoryCardGC::CheckSave() {
  static const TrcRuleTable table{kSaveRules};
  return CheckSaveWith(table);
}

// Differs from CheckSave in the table alone: message 21 is a question to the player there and gets
// the first option here.
int CMemoryCardGC::CheckAutosave() {
  static const TrcRuleTable table{kAutosaveRules};
  return CheckSaveWith(table);
}

int CMemoryCardGC::CheckLoad() {
  static const TrcRuleTable table{kLoadRules};
  Outcome outcome;
  if (const Message* m = NextMessage()) {
    switch (m->message) {
      case LMSG_TRC_LOADFILE_DONE:
        NoteDone(*m, outcome);
        break;
      case LMSG_OPEN_FILE_DONE:
        m_pOpenFile = m->detailInfo.openResult.fileHandle;
        break;
      case LMSG_READ_READY:
        if (m_pInterface) m_pInterface->Read(m_pOpenFile, g_pScratchpad, int(kSaveFileBytes));
        break;
      case LMSG_READ_DONE:
        Send(UMSG_READ_COMPLETE);
        break;
      case LMSG_CHECK_DATA_INTEGRITY:
        // The scratchpad now holds the bytes read from the file. The library is told the verdict
        // either way, but only matching data marks the load as successful, and with that lets Load
        // touch the profile.
        if (ScratchpadDataOkay()) {
          Send(UMSG_DATA_OK);
          m_loadSuccessful = 1;
        } else {
          Send(UMSG_DATA_CORRUPT);
        }
        break;
      case LMSG_TRC:
        ReactToTrc(table, *m, true);
        break;
      default:
        break;
    }
  }
  return EndPlainCheck(outcome);
}

int CMemoryCardGC::CheckDelete() {
  static const TrcRuleTable table{kDeleteRules};
  Outcome outcome;
  if (const Message* m = NextMessage()) {
    switch (m->message) {
      case LMSG_TRC_DELETEFILE_DONE:
        NoteDone(*m, outcome);
        // No earlier message marks a delete as done, so its success rests on this final status.
        if (m->status == CS_OK) m_deleteSuccessful = 1;
        break;
      case LMSG_TRC:
        ReactToTrc(table, *m, true);
        break;
      default:
        break;
    }
  }
  return EndCardAccessCheck(outcome);
}

// Moves one step per message: mount, card info, find files, unmount. A failed mount or card info
// goes straight to the unmount, and the unmount message is the one place that reports finished. A
// card that does not mount therefore ends the scan without a single Execute.
int CMemoryCardGC::CheckScan() {
  Outcome outcome;
  const CardID card = m_pScanDevice ? CardIdOf(m_pScanDevice->GetIndex()) : gDefaultCardID;
  if (const Message* m = NextMessage()) {
    switch (m->message) {
      case LMSG_MOUNT_DONE:
        if (m->status == CS_OK) {
          m_pInterface->GetCardInfo(card);
        } else {
          m_pInterface->Unmount(card);
        }
        break;
      case LMSG_CARD_INFO_DONE:
        if (m->status == CS_OK) {
          m_pInterface->FindFile(card, ROOT_DIRECTORY_NAME, FILENAME_ALL_FILES);
        } else {
          m_pInterface->Unmount(card);
        }
        break;
      case LMSG_FILE_INFO:
        // Each file comes as a message of its own. Files that are not ours, or that arrive with
        // another status, are passed over and the scan goes on.
        if (m->status == CS_OK && m_pScanTask && IsOurs(m->detailInfo.fileInfo))
          m_pScanTask->Execute(m->detailInfo.fileInfo.fileName, m_pScanDevice ? m_pScanDevice->GetIndex() : 0,
                               m->detailInfo.fileInfo.fileTime);
        break;
      case LMSG_FIND_FILE_DONE:
        m_pInterface->Unmount(card);
        break;
      case LMSG_UNMOUNT_DONE:
        // The task belongs to the caller and may be gone once the scan has returned, so the
        // pointer is dropped here.
        m_pScanTask = nullptr;
        m_pScanDevice = nullptr;
        return kCheckFinished;
      default:
        break;
    }
  }
  return WaitingForReply() ? kCheckWaitingForReply : kCheckRunning;
}

void CMemoryCardGC::ProcessReply(unsigned reply) {
  // The answer sets the card work going again, so the resets allowed during the question are
  // blocked before it is sent.
  if (m_cardAccessInProgress) SetResetsAllowed(false);
  if (reply > 3) {
    SysPrintMsg("CMemoryCardGC::ProcessReply() received an unknown reply!\n");
    return;
  }
  // Relies on the option messages being consecutive: reply 0 sends UMSG_OPTION1, reply 1 the value
  // after it. The range test above keeps this within four options.
  Send(UserMessage(UMSG_OPTION1 + int(reply)));
}

// ---- devices ----

unsigned CMemoryCard::Device::GetDeviceCount() { return CMCDevice::GetCount(); }

CMemoryCard::Device* CMemoryCard::Device::GetDevice(unsigned index) {
  return index < std::size(gs_cards) ? &gs_cards[index] : nullptr;
}

namespace {

// Probes slot A; refreshes every device with force, else only on a change of the probe result.
template <class Refresh>
void RefreshDevices(bool force, Refresh refresh) {
  // A refresh while a save-layer loop runs would fight it for the card.
  if (g_bIsBusy) return;
  // A busy probe is skipped as a basis for comparison. With the results no card, busy, ready, the
  // value before stays at no card through the busy one, and ready then counts as a change.
  if (gs_statusNow != CARD_RESULT_BUSY) gs_statusBefore = gs_statusNow;
  gs_statusNow = CARDProbeEx(0, nullptr, nullptr);
  bool changed = false;
  if (force) {
    // A forced refresh records the result as settled and passes changed as false, so the devices
    // do not report a new insertion.
    if (gs_statusNow != CARD_RESULT_BUSY) gs_statusBefore = gs_statusNow;
  } else {
    gs_bChangeOfState = gs_statusNow != gs_statusBefore && gs_statusNow != CARD_RESULT_BUSY;
    if (!gs_bChangeOfState) return;
    changed = true;
  }
  for (CMCDevice& device : gs_cards) refresh(device, changed);
}

}  // namespace

void CMemoryCard::Device::Update(bool force, ThreadJob& job) {
  RefreshDevices(force, [&job](CMCDevice& device, bool changed) { device.Cache(changed, job); });
}

void CMemoryCard::Device::Update_RebootVersion(bool force) {
  RefreshDevices(force, [](CMCDevice& device, bool changed) { device.Cache_RebootVersion(changed); });
}

unsigned CMCDevice::GetCount() { return unsigned(std::size(gs_cards)); }

// The index is the position in the table, so this holds only for devices that live in gs_cards.
unsigned CMCDevice::GetIndex() const { return unsigned(this - gs_cards); }

void CMCDevice::Init(Interface* lib, unsigned index) {
  m_pInterface = lib;
  m_cardId = CardID{uint16_t(index % 2), NGCSD_LIBRARY};
}

bool CMCDevice::WasJustInserted() {
  const bool was = m_justInserted != 0;
  m_justInserted = 0;
  return was;
}

bool CMCDevice::WasJustRemoved() {
  const bool was = m_justRemoved != 0;
  m_justRemoved = 0;
  return was;
}

void CMCDevice::GetStats(unsigned& freeBlocks, unsigned& freeFiles) const {
  freeBlocks = m_freeBlocks;
  freeFiles = m_freeFiles;
}

const char* CMCDevice::GetStatusText() const {
  static char s_text[128];
  // The space remains as the whole text when the status is out of range or the string table has no
  // format for it.
  std::snprintf(s_text, sizeof s_text, " ");
  if (m_status >= 0 && m_status < int(std::size(kStatusTextIds))) {
    if (const char* format = System::StringTable::Find(int32_t(kStatusTextIds[m_status])))
      FormatStatus(format, m_freeFiles, m_freeBlocks, s_text, sizeof s_text);
  }
  return s_text;
}

void CMCDevice::Invalidate(bool removed) {
  m_justInserted = 0;
  m_status = kNoCard;
  m_justRemoved = removed ? 1 : 0;
}

void CMCDevice::Cache(bool changed, ThreadJob& job) {
  // Set before the refresh runs, so that message 13 can take it back through Invalidate.
  m_justInserted = changed ? 1 : 0;
  if (g_pMCInstance) g_pMCInstance->CMemoryCard::Cache(this, job);
}

void CMCDevice::Cache_RebootVersion(bool changed) {
  m_justInserted = changed ? 1 : 0;
  if (g_pMCInstance) g_pMCInstance->CMemoryCard::Cache_RebootVersion(this);
}

void CMCDevice::IssueCache() {
  std::memset(m_name, 0, sizeof m_name);
  const uint16_t* name = m_pInterface ? m_pInterface->GetCardName(m_cardId) : nullptr;
  // Stops one short of the array, whose zeroed last character then ends the name. Non-breaking
  // spaces become plain ones, and a null name copies nothing.
  for (int i = 0; name && i < kNameChars - 1 && name[i]; ++i) m_name[i] = name[i] == kNonBreakingSpace ? u' ' : name[i];
  if (!m_name[0]) m_name[0] = u' ';
  // Kept because the next line overwrites the status, and CheckCache needs the old one to tell a
  // removal from a slot that was empty already.
  m_statusBeforeRefresh = m_status;
  // Ready is the starting assumption; a cache rule replaces it if the library reports a problem
  // during the refresh.
  m_status = kReady;
  if (m_pInterface) m_pInterface->TrcGetCardInfo(m_cardId);
  CMemoryCardGC::RestartElapsedTime();
}

int CMCDevice::CheckCache() {
  CMemoryCardGC* card = g_pMCInstance;
  // With no back end there is nothing to poll, and finished lets a waiting loop end.
  if (!card) return CMemoryCard::kCheckFinished;
  bool done = false, restart = false;
  if (const Message* m = card->NextMessage()) {
    if (m->message == LMSG_TRC_GETCARDINFO_DONE) {
      const int32_t space = m->detailInfo.cardInfo.freeSpace, files = m->detailInfo.cardInfo.freeFiles;
      m_freeBlocks = uint32_t(space > 0 ? space : 0);
      // Free files are capped by the free blocks: 100 files with 12 blocks count as 12. A negative
      // value on either side gives 0.
      m_freeFiles = uint32_t(std::max(0, std::min(files, space)));
      done = true;
      restart = m->status == CS_RETRY;
      card->CancelReplyRequest();
    } else if (m->message == LMSG_TRC) {
      const int id = m->detailInfo.trcInfo.stringID;
      if (g_bVerbose) CLoadSaveMgr::GetSingleton()->PushTRCMsg(m->detailInfo.trcInfo);
      for (const CacheRule& rule : kCacheRules) {
        if (rule.stringId != id) continue;
        if (rule.status < 0) {
          // If the slot was ready before, this passes true and a removal is noted. The next
          // refresh of the same empty slot finds kNoCard and passes false.
          Invalidate(m_statusBeforeRefresh != kNoCard);
        } else {
          m_status = rule.status;
        }
        if (g_bVerbose) {
          card->SetDefaultReply(rule.defaultReply);
          card->RequestReply();
        } else if (m_pInterface) {
          m_pInterface->SendMessage(rule.quietAnswer, 0);
        }
      }
      // These two have no cache rule, so the status stays as it is. They ask for a reply even when
      // g_bVerbose is off.
      if (id == 28 || id == 34) {
        card->SetDefaultReply(1);
        card->RequestReply();
      }
    }
  }
  // The plain ending fits here because a refresh does not change the reset flag or the access
  // flag.
  return PlainEnding(card->WaitingForReply(), done, restart);
}
