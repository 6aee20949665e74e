#pragma once
// The save layer over a host card image in slot A and a test disc holding the two save text
// tables, with the job thread, timer and persistent block started once per program; and a
// scripted UI that runs frames, shows the manager's messages and answers them from a table.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "corelib/filesys.h"
#include "corelib/thread.h"
#include "corelib/timer.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "loader/qrvloader.h"
#include "platform/card/card_host.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "savegame/loadsavemgr.h"
#include "savegame/memorycard.h"
#include "savegame/memorycard_host_local.h"
#include "savegame/memorycardgc_local.h"
#include "savegame/scratchpad_local.h"
#include "system/alloc.h"
#include "testing/tempdisc.h"
#include "writers/cardimage.h"
#include "writers/localefile.h"

namespace savetest {

namespace fs = std::filesystem;

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string Narrow(const uint16_t* s) {
  std::string r;
  for (; s && *s; ++s) r += *s < 0x80 ? char(*s) : '?';
  return r;
}

constexpr int kLanguages = 5;
constexpr int kCardNameId = 33;
// A text that only sg_misc.loc has.
constexpr int kMiscOnlyId = 40;

// SaveGame.loc: the card library's texts, "M<id>" for a message and "O<id>" for an option, the
// card name with a non-breaking space; column c adds " c<c>" to message 13. sg_misc.loc: the
// save file's title, type, content and comment (9 to 12) and text 40, which says its column.
inline std::vector<uint8_t> SaveGameTexts() {
  tools::LocaleFileDesc desc;
  for (int c = 0; c < kLanguages; ++c) {
    std::vector<std::u16string> texts(38);
    texts[1] = texts[2] = u"1.0.0";
    for (int id = 3; id <= 12; ++id) texts[size_t(id)] = U16("O" + std::to_string(id));
    for (int id = 13; id <= 37; ++id) texts[size_t(id)] = U16("M" + std::to_string(id));
    texts[13] += U16(" c" + std::to_string(c));
    texts[kCardNameId] = u"Memory\u00A0Card\u00A0%1";
    desc.languages.push_back(texts);
  }
  return tools::WriteLocaleFile(desc);
}

inline std::vector<uint8_t> SaveMiscTexts() {
  tools::LocaleFileDesc desc;
  for (int c = 0; c < kLanguages; ++c) {
    std::vector<std::u16string> texts(kMiscOnlyId + 1);
    texts[9] = u"Test Title";
    texts[10] = u"Profile";
    texts[11] = u"Content";
    texts[12] = u"A test save";
    texts[kMiscOnlyId] = U16("misc c" + std::to_string(c));
    desc.languages.push_back(texts);
  }
  return tools::WriteLocaleFile(desc);
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(tools::WriteHostFile(path, bytes));
}

inline std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A profile with its name and bytes that differ by seed.
inline SPlayerProfile MakeProfile(const char* name, uint8_t seed) {
  SPlayerProfile p;
  std::memset(&p, 0, sizeof p);
  p.TotalReset();
  std::memset(p.m_name, 0, sizeof p.m_name);
  std::memcpy(p.m_name, name, std::min(std::strlen(name), sizeof p.m_name));
  p.m_slot = 0;
  for (size_t i = 0; i < sizeof p.m_careerStats; ++i) p.m_careerStats[i] = uint8_t(i * 13 + seed);
  p.m_unlockedCheats = 0x1000u + seed;
  return p;
}

inline bool SameBytes(const SPlayerProfile& a, const SPlayerProfile& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs frames as the main loop does, shows every message the manager pops and answers the
// questions from `answers`, until the job's callback ran.
class ScriptedUi {
 public:
  // By message: the library's message id ("21") or a game message's key; each answer is the
  // display key chosen, used once, the last one again.
  std::map<std::string, std::deque<int>> answers;
  std::vector<std::string> shown;
  std::string lastSeen;  // the current message after the last update, "" for none
  std::string context, result;
  std::string failure;
  bool delivered = false;

  static std::string NameOf(const CLoadSaveMgr::TRCMsg& m) {
    return m.id == CLoadSaveMgr::kUserMessageId ? Narrow(m.text) : std::to_string(m.id);
  }
  bool Shown(const std::string& name) const { return std::find(shown.begin(), shown.end(), name) != shown.end(); }

  static void Callback(const char* ctx, const char* res) {
    s_current->context = ctx ? ctx : "";
    s_current->result = res ? res : "";
    s_current->delivered = true;
  }
  CLoadSaveMgr::Callback Bind() {
    s_current = this;
    delivered = false;
    return &ScriptedUi::Callback;
  }

  // False after 60 s of frames without the callback (the job is then answered by defaults).
  bool RunFrames() {
    CLoadSaveMgr& mgr = *CLoadSaveMgr::GetSingleton();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!delivered) {
      if (std::chrono::steady_clock::now() > deadline) {
        failure += " timed out;";
        mgr.SetDefaultReplies(true);
        return false;
      }
      const bool pops = mgr.IsBusy() && mgr.IsMessageAvailable();
      CLoadSaveMgr::Update();
      const CLoadSaveMgr::TRCMsg& current = mgr.GetCurrentMessage();
      // A message the card thread queues between the look and the update is popped unseen by
      // `pops`: the current message changing shows it too (only a pop sets one).
      const std::string name = current.id != 0 ? NameOf(current) : std::string();
      if (pops || (!name.empty() && name != lastSeen)) shown.push_back(NameOf(current));
      lastSeen = name;
      if (current.hasOptions && mgr.IsWaitingForReply()) Answer(mgr, current);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return failure.empty();
  }

 private:
  void Answer(CLoadSaveMgr& mgr, const CLoadSaveMgr::TRCMsg& message) {
    const std::string name = NameOf(message);
    int key = 0;
    auto it = answers.find(name);
    if (it == answers.end() || it->second.empty()) {
      failure += " no answer for " + name + ";";
    } else {
      key = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    mgr.SetOptionsShown(true);
    mgr.ProcessResponse(unsigned(message.id), unsigned(key));
  }

  static inline ScriptedUi* s_current = nullptr;
};

// Display keys of the answers: the game's questions show Yes, No (the continue question No,
// Yes); library questions show their options sorted by string id, so retry comes before
// continue, and the overwrite question keeps No, Yes.
constexpr int kYes = 0, kNo = 1, kContinue = 1, kButtonA = 0;
constexpr int kContinueYes = 1, kContinueNo = 0;

class SaveGameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool started = [] {
      DVDInit();
      FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
      FILESYS_init(0, 1500, 0);
      OSHostMapPersistent(nullptr);
      TIMER_init(100);
      THREAD_init();
      Game::s_Game.Init("");
      return true;
    }();
    (void)started;
  }

  void SetUp() override {
    CARDHostReset();
    DVDDiskID id;
    DVDHostSetDiskID(DVDGenerateDiskID(&id, "JQXE", "K4", 0, 0));
    // The disc is a folder beside the card image.
    ASSERT_TRUE(m_disc.Make("savegame"));
    ASSERT_TRUE(m_disc.Write("disc/data/SaveGame/SaveGame.loc", SaveGameTexts()));
    ASSERT_TRUE(m_disc.Write("disc/data/SaveGame/sg_misc.loc", SaveMiscTexts()));
    ASSERT_TRUE(m_disc.Mount("disc"));
    m_card = m_disc.Root() / "card_a.img";
    m_savedVersion = g_GameSettings.m_version;
    g_GameSettings.m_version.m_major = 1;
    g_GameSettings.m_version.m_minor = 5;
    // Made first: on a fresh block it clears the settings record.
    QrvLoader::Instance()->m_gameDataValid = 0;
    SCoreGameSettings& core = *g_GameSettings.Core();
    core.m_profileActive = 0;
    core.m_autosaveEnabled = 1;
    core.m_autosaveSuspended = 0;
    MemoryCardHostResetRunOnce();
    g_bVerbose = true;
  }

  void TearDown() override {
    FinishRunningJob();
    CLoadSaveMgr::Shutdown();
    CARDHostReset();
    g_GameSettings.m_version = m_savedVersion;
    g_GameSettings.m_skuType = SKU_US;
    g_GameSettings.SetLanguage(LANGUAGE_US);
    m_disc.Remove();
  }

  // A test that failed may leave its job waiting: it is answered with the defaults (and the
  // first option of the game's questions) until it ends.
  static void FinishRunningJob() {
    CLoadSaveMgr& mgr = *CLoadSaveMgr::GetSingleton();
    mgr.SetDefaultReplies(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mgr.IsBusy() && std::chrono::steady_clock::now() < deadline) {
      CLoadSaveMgr::Update();
      const CLoadSaveMgr::TRCMsg& current = mgr.GetCurrentMessage();
      if (current.hasOptions && mgr.IsWaitingForReply()) {
        mgr.SetOptionsShown(true);
        mgr.ProcessResponse(unsigned(current.id), 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void InsertCard(const std::vector<uint8_t>& image) {
    WriteFile(m_card, image);
    ASSERT_TRUE(CARDHostInsertFile(0, m_card.c_str()));
  }
  void InsertFormatted() { InsertCard(tools::CardImage::Formatted(64).Bytes()); }

  // The manager with the scripted UI in charge of the replies.
  static CLoadSaveMgr& Mgr() {
    CLoadSaveMgr* mgr = CLoadSaveMgr::GetSingleton();
    mgr->SetDefaultReplies(false);
    return *mgr;
  }

  // A new run of the program: the manager and save layer made again, the card put in again
  // from its host file, the scratchpad empty.
  void NewRun() {
    CLoadSaveMgr::Shutdown();
    MemoryCardHostResetRunOnce();
    CARDHostReset();
    std::memset(g_Scratchpad, 0, sizeof g_Scratchpad);
    ASSERT_TRUE(CARDHostInsertFile(0, m_card.c_str()));
  }

  tools::CardImage ImageOnDisk() const {
    tools::CardImage image;
    EXPECT_TRUE(image.Load(ReadFile(m_card)));
    return image;
  }

  tools::TempDisc m_disc;
  fs::path m_card;
  CGameSettings::CVersionInfo m_savedVersion;
};

}  // namespace savetest
