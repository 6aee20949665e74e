#pragma once
// The game's side of the requirement operations, for tests: it takes every message with
// GetMessage (advancing the message timer by a fixed game time per poll), records it, and
// answers from a script: questions by their string id, the write and read handshakes with the
// library's own write and read operations, the data check and the is-it-your-file question by
// policy. Card states and faults are injected by the tests through the host card layer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters.h"
#include "card_fixture.h"
#include "memcardlib/gcinterface_local.h"

namespace memcardtest {

using namespace Vantmc;

// One message as the game saw it.
struct Posted {
  LibMessage message = LMSG_NONE;
  CardStatus status = CS_OK;
  int stringId = 0;
  std::u16string text;
  std::vector<int> options;  // string ids in list order
  std::vector<std::u16string> optionTexts;
  int numParams = 0;
  int gameMsBefore = 0;  // game time since the message before
  std::string fileName;  // LMSG_FILE_INFO, LMSG_IS_IT_YOUR_FILE
  int fileSize = 0;
  Message::DetailInfo::CardInfo cardInfo;
};

inline std::u16string WideText(const uint16_t* s) {
  std::u16string r;
  if (s)
    for (; *s; ++s) r += char16_t(*s);
  return r;
}

inline std::u16string U16(const char* s) {
  std::u16string r;
  for (; *s; ++s) r += char16_t(*s);
  return r;
}

// Texts of the test text callback: a requirement message shows its id and its parameters
// ("M17:A|Title|1|4|||"), an option string its id ("O3"), the card name its slot.
inline const uint16_t* TestText(int id) {
  static std::map<int, std::u16string> texts = [] {
    std::map<int, std::u16string> t;
    for (int i = 13; i <= 32; ++i)
      t[i] = U16(std::string("M").append(std::to_string(i)).append(":%1|%2|%3|%4|%5|%6|%7").c_str());
    for (int i = 3; i <= 12; ++i) t[i] = U16(std::string("O").append(std::to_string(i)).c_str());
    t[33] = u"Card %1";
    return t;
  }();
  auto it = texts.find(id);
  return it == texts.end() ? nullptr : reinterpret_cast<const uint16_t*>(it->second.c_str());
}

class TrcGame {
 public:
  static constexpr int kGameMsPerPoll = 50;

  explicit TrcGame(GCInterface* lib) : m_lib(lib) {}

  // Answers to the questions, by string id: each answer is used once, the last one again; an
  // empty list leaves the question unanswered.
  std::map<int, std::deque<UserMessage>> answers;
  UserMessage isItYourFile = UMSG_OPTION1;
  UserMessage dataCheck = UMSG_DATA_OK;
  std::vector<uint8_t> writeData;  // what the game writes when asked
  std::vector<uint8_t> readData;   // what the last load read
  uint32_t readSize = kSaveDataSize;
  // Called with each message before it is answered (tests inject faults here).
  std::function<void(const Posted&)> onMessage;
  std::vector<Posted> log;
  std::string failure;

  // Plays until the done message `done`; nullopt (with `failure` set) on a question without
  // an answer or when nothing comes for 20 s.
  std::optional<Posted> RunUntil(LibMessage done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int gameMs = 0;
    while (std::chrono::steady_clock::now() < end) {
      const Message* m = m_lib->GetMessage(kGameMsPerPoll);
      gameMs += kGameMsPerPoll;
      if (!m) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      Posted p = Record(*static_cast<const GCMessage*>(m));
      p.gameMsBefore = gameMs;
      gameMs = 0;
      log.push_back(p);
      if (onMessage) onMessage(p);
      if (p.message == done) return p;
      if (!Answer(*m, p)) return std::nullopt;
    }
    failure = "no message for 20 s";
    return std::nullopt;
  }

  // The string ids of the requirement messages seen, in order.
  std::vector<int> StringIds() const {
    std::vector<int> ids;
    for (const Posted& p : log)
      if (p.message == LMSG_TRC) ids.push_back(p.stringId);
    return ids;
  }
  const Posted* FindTrc(int stringId) const {
    for (const Posted& p : log)
      if (p.message == LMSG_TRC && p.stringId == stringId) return &p;
    return nullptr;
  }
  // Game time between requirement message `stringId` and the message after it.
  int ShownMs(int stringId) const {
    for (size_t i = 0; i + 1 < log.size(); ++i)
      if (log[i].message == LMSG_TRC && log[i].stringId == stringId) return log[i + 1].gameMsBefore;
    return -1;
  }

 private:
  static Posted Record(const GCMessage& m) {
    Posted p;
    p.message = m.message;
    p.status = m.status;
    p.numParams = m.mNumLcParams;
    p.cardInfo = m.detailInfo.cardInfo;
    if (m.message == LMSG_TRC) {
      const auto& trc = m.detailInfo.trcInfo;
      p.stringId = trc.stringID;
      p.text = WideText(trc.pString);
      const int ids[4] = {trc.option1StringID, trc.option2StringID, trc.option3StringID, trc.option4StringID};
      const uint16_t* texts[4] = {trc.pOption1String, trc.pOption2String, trc.pOption3String, trc.pOption4String};
      for (int i = 0; i < trc.numOptions && i < 4; ++i) {
        p.options.push_back(ids[i]);
        p.optionTexts.push_back(WideText(texts[i]));
      }
    }
    if ((m.message == LMSG_FILE_INFO || m.message == LMSG_IS_IT_YOUR_FILE) && m.detailInfo.fileInfo.fileName) {
      p.fileName = m.detailInfo.fileInfo.fileName;
      p.fileSize = m.detailInfo.fileInfo.fileSize;
    }
    return p;
  }

  bool Answer(const Message& m, const Posted& p) {
    switch (m.message) {
      case LMSG_TRC: {
        if (p.options.empty()) return true;  // a progress text
        auto it = answers.find(p.stringId);
        if (it == answers.end()) {
          failure = "no answer for message " + std::to_string(p.stringId);
          return false;
        }
        if (it->second.empty()) return true;  // left unanswered on purpose
        const UserMessage answer = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        m_lib->SendMessage(answer, 0);
        return true;
      }
      case LMSG_OPEN_FILE_DONE:
        m_handle = m.detailInfo.openResult.fileHandle;
        return true;
      case LMSG_WRITE_READY:
        m_lib->Write(m_handle, writeData.data(), int(writeData.size()));
        return true;
      case LMSG_WRITE_DONE:
        m_lib->SendMessage(UMSG_WRITE_COMPLETE, 0);
        return true;
      case LMSG_READ_READY:
        readData.assign(readSize, 0);
        m_lib->Read(m_handle, readData.data(), int(readData.size()));
        return true;
      case LMSG_READ_DONE:
        m_lib->SendMessage(UMSG_READ_COMPLETE, 0);
        return true;
      case LMSG_CHECK_DATA_INTEGRITY:
        m_lib->SendMessage(dataCheck, 0);
        return true;
      case LMSG_IS_IT_YOUR_FILE:
        m_lib->SendMessage(isItYourFile, 0);
        return true;
      default:
        return true;
    }
  }

  GCInterface* m_lib;

 public:
  OpenFileDescriptor* m_handle = nullptr;  // of the last open
};

inline const uint16_t* W(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// A save-like description with the texts the requirement messages show.
struct SaveDescription : FileDescription {
  explicit SaveDescription(const char* name) : FileDescription(name) {
    info.gameTitle = W(u"Title");
    info.fileTypeName = W(u"Type");
    info.fileContentName = W(u"Content");
  }
};

// Save data that differs by seed.
inline std::vector<uint8_t> SaveData(uint8_t seed) {
  std::vector<uint8_t> data(kSaveDataSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + seed + i / 512);
  return data;
}

// The card library file of a description with other data.
inline tools::CardLibraryFile LibraryFile(const FileDescription& d, const std::vector<uint8_t>& data) {
  tools::CardLibraryFile f;
  f.comment1 = d.comment1;
  f.comment2 = d.comment2;
  f.banner.assign(d.banner.begin(), d.banner.end());
  f.icons.assign(d.icon.begin(), d.icon.end());
  f.data = data;
  return f;
}

// Adds a save file of this game (or of another game's codes); a broken checksum spoils one
// banner byte after the header was summed.
inline bool AddSave(tools::CardImage& image, const std::string& name, const FileDescription& d,
                    const std::vector<uint8_t>& data, bool breakChecksum = false, const char* gameCode = "JQXE") {
  tools::CardFileStatus status;
  status.name = name;
  status.gameCode = gameCode;
  status.commentAddr = 4;
  status.iconAddr = 68;
  std::vector<uint8_t> bytes = LibraryFile(d, data).Bytes();
  if (breakChecksum) bytes[100] ^= 0x55;
  return image.AddFile(status, bytes);
}

// A file of another game taking `blocks` blocks.
inline bool AddForeignFile(tools::CardImage& image, const std::string& name, uint32_t blocks) {
  tools::CardFileStatus status;
  status.name = name;
  status.gameCode = "ZZZE";
  return image.AddFile(status, std::vector<uint8_t>(size_t(blocks) * 8192, 0x11));
}

// The data of a save file on the card when its header checksum holds and it states the
// expected size; nullopt when the file is missing or not whole.
inline std::optional<std::vector<uint8_t>> ReadSave(const tools::CardImage& image, const std::string& name) {
  std::vector<uint8_t> bytes;
  if (!image.ReadFile(name, nullptr, &bytes)) return std::nullopt;
  tools::CardLibraryFile f;
  if (!f.Read(bytes, 6144, 2048) || !f.checksumOk || f.dataSize != kSaveDataSize) return std::nullopt;
  return f.data;
}

// The library over the host card slots, with the test texts.
class TrcTest : public CardSlotTest {
 protected:
  void SetUp() override {
    CardSlotTest::SetUp();
    THREAD_init();
    threads.isFactory = true;
    mutexes.isFactory = true;
    settings = {&allocator, &threads, &mutexes, &TestText};
    lib = static_cast<GCInterface*>(Interface::CreateInstance(settings));
    ASSERT_NE(lib, nullptr);
    GCInterface::GetTasks().trcStartGame.mInfo = StartGameInfo{};
  }
  void TearDown() override {
    if (lib) {
      EXPECT_EQ(lib->Release(), 0);
    }
    EXPECT_EQ(allocator.live, 0);
    CardSlotTest::TearDown();
  }

  CountingAllocator allocator;
  ThreadAdapter threads;
  MutexAdapter mutexes;
  ConfigSettings settings;
  GCInterface* lib = nullptr;
};

}  // namespace memcardtest
