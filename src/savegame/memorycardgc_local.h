#pragma once
// The console back end of the save layer: each Issue fills a card-library request and starts
// one of its requirement operations (or, for the profile scan, plain operations); each Check
// takes at most one library message and reacts to it: shows it, answers it, feeds data, or
// ends the operation. The card-slot devices are refreshed through the library's card-info
// operation.

#include <cstdint>

#include "memcardlib/vantmc.h"
#include "savegame/memorycard.h"

class CMemoryCardGC : public CMemoryCard {
 public:
  CMemoryCardGC();
  ~CMemoryCardGC() override;

  void TellTheConsoleToShutUp(bool quiet) override;
  bool IsAutosaveEnabledOnStart() override { return m_autosaveEnabledOnStart != 0; }
  void IssueStart() override;
  int CheckStart() override;
  void IssueSave(const char* name, unsigned device) override;
  int CheckSave() override;
  int CheckAutosave() override;
  bool SaveSuccessful() const override { return m_saveSuccessful != 0; }
  void IssueLoad(const char* name, unsigned device) override;
  int CheckLoad() override;
  bool LoadSuccessful() const override { return m_loadSuccessful != 0; }
  void IssueDelete(const char* name, unsigned device) override;
  int CheckDelete() override;
  bool DeleteSuccessful() const override { return m_deleteSuccessful != 0; }
  void IssueScan(ScanTask& task, const Device* device) override;
  int CheckScan() override;
  // Replies 0 to 3 choose the library's options 1 to 4; anything else is ignored.
  void ProcessReply(unsigned reply) override;
  unsigned DefaultReply() const override { return m_defaultReply; }
  bool DeclinedToSave() const override { return false; }
  bool DeclinedToDelete() const override { return false; }

  // Rebuilds the save file's description (all files, the texts and pictures).
  void Init();
  // The maker and game codes are ours and the name has at most 8 characters.
  bool IsOurs(const Vantmc::Message::DetailInfo::FileInfo& file) const;

  Vantmc::Interface* GetInterface() const { return m_pInterface; }
  void SetDefaultReply(unsigned reply) { m_defaultReply = reply; }
  // The next library message, advancing its timer by the milliseconds since the last Issue
  // or Check; null when none waits.
  const Vantmc::Message* NextMessage();
  // Starts the elapsed-time measure again (the end of every Issue).
  static void RestartElapsedTime();

 private:
  struct Outcome {
    bool done = false;
    bool restart = false;
  };
  struct TrcRuleTable;

  // The ending rules of the card-access checks (start, save, autosave, delete).
  int EndCardAccessCheck(const Outcome& outcome);
  // The same tests without the reset flag and card access.
  int EndPlainCheck(const Outcome& outcome) const;
  void NoteDone(const Vantmc::Message& message, Outcome& outcome);
  void ReactToTrc(const TrcRuleTable& table, const Vantmc::Message& message, bool mayShow);
  int CheckSaveWith(const TrcRuleTable& table);
  void Ask(unsigned defaultReply);
  void Send(Vantmc::UserMessage message);
  void UseFileName(const char* name);

  Vantmc::Interface* m_pInterface = nullptr;
  Vantmc::StartGameInfo m_startRequest;
  Vantmc::FileInfo m_fileInfo;
  int m_saveSuccessful = 0;
  int m_loadSuccessful = 0;
  int m_deleteSuccessful = 0;
  int m_cardAccessInProgress = 0;
  int m_autosaveEnabledOnStart = 1;
  ScanTask* m_pScanTask = nullptr;
  Device* m_pScanDevice = nullptr;
  Vantmc::OpenFileDescriptor* m_pOpenFile = nullptr;
  unsigned m_defaultReply = 1;
  // What the description points at.
  char m_fileName[33] = {};
  char m_comment1[32] = {};
  Vantmc::GCIconDataInfo m_iconInfo;
  Vantmc::GCBannerDataInfo m_bannerInfo;
};

// The card-slot device of the save layer.
class CMCDevice : public CMemoryCard::Device {
 public:
  static constexpr int kNameChars = 64;

  const uint16_t* GetName() const override { return m_name; }
  unsigned GetIndex() const override;
  bool IsAvailable() const override { return true; }
  bool WasJustInserted() override;
  bool WasJustRemoved() override;
  void GetStats(unsigned& freeBlocks, unsigned& freeFiles) const override;
  int GetStatus() const override { return m_status; }
  const char* GetStatusText() const override;
  void IssueCache() override;
  int CheckCache() override;
  bool IsSelectable() const override { return true; }

  // Device i of the table takes card slot i mod 2.
  void Init(Vantmc::Interface* lib, unsigned index);
  // No card: status 1, just-inserted cleared, just-removed = removed.
  void Invalidate(bool removed);
  void Cache(bool changed, ThreadJob& job);
  void Cache_RebootVersion(bool changed);
  const Vantmc::CardID& GetCardID() const { return m_cardId; }

  static unsigned GetCount();

 private:
  Vantmc::Interface* m_pInterface = nullptr;
  Vantmc::CardID m_cardId;
  int m_status = kNoCard;
  // The status before the refresh that runs: the refresh says ready until the card says
  // otherwise, but only a card that was there can have been removed.
  int m_statusBeforeRefresh = kNoCard;
  uint16_t m_name[kNameChars] = {};
  uint32_t m_freeBlocks = 0;
  uint32_t m_freeFiles = 0;
  int m_justInserted = 0;
  int m_justRemoved = 0;
};

extern CMemoryCardGC* g_pMCInstance;
// The card-slot devices (defined beside the save layer's card handle, which must go first).
extern CMCDevice gs_cards[1];
// Card messages of a device refresh are shown only while verbose (1 at start).
extern bool g_bVerbose;
// The game code of the running edition (four characters).
extern const char* GAME_CODE;
