// The bank block: static banks packed from its start and refused past its end, the variety
// controller's slots with the oldest bank evicted, the loader's one-deep queue and its refusals.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "gamesound_fixture.h"

namespace {

using namespace soundtest;
using Velmora::SoundMan;

class Banks : public GameSoundFixture {
 protected:
  void SetUp() override {
    GameSoundFixture::SetUp();
    WriteDisc();
    StartSound();
    m_static = File("Scr.abk");
    ASSERT_GE(SoundLoadStaticBank(m_static.data(), int(m_static.size())), 0);
  }
  // Runs frames until the loader is idle again (the disc reads on its own thread).
  void WaitForLoader() {
    for (int i = 0; i < 20000 && g_AsyncSoundBankMan.GetState() == AsyncSoundBankMan::STATE_LOADING; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_NE(g_AsyncSoundBankMan.GetState(), AsyncSoundBankMan::STATE_LOADING);
  }
  void WriteVarietyBanks() {
    for (int n = 2; n <= 4; ++n) {
      m_extra.push_back({"lvl/sound/L" + std::to_string(n) + ".abk", File("L1.abk")});
    }
    m_extra.push_back({"lvl/sound/L1.abk", File("L1.abk")});
    MakeDisc(m_disc, m_extra);
  }

  std::vector<uint8_t> m_static;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> m_extra;
};

TEST_F(Banks, TheStaticBankSizesTheVarietyController) {
  EXPECT_GT(g_StaticMainRamBankMemOffset, 0);
  EXPECT_EQ(g_VarietySoundMemoryController.SlotCount(), 1);
  EXPECT_EQ(g_VarietySoundMemoryController.SlotSize(), 4 * ((kMainRamBankMemBytes - g_StaticMainRamBankMemOffset) / 4));
  EXPECT_EQ(g_VarietySoundMemoryController.GetSlot(0).address, g_MainRamBankMem + g_StaticMainRamBankMemOffset);
  // An auxiliary bank goes behind it.
  const int end = g_StaticMainRamBankMemOffset;
  EXPECT_GE(SoundLoadAuxStaticBank(m_static.data(), int(m_static.size()), Velmora::BANK_SLOT_A), 0);
  EXPECT_GT(g_StaticMainRamBankMemOffset, end);
}

TEST_F(Banks, RequestsPastTheBlocksEndAreRefused) {
  g_MainRamBankMemOffset = kMainRamBankMemBytes - 16;
  EXPECT_NE(MainRamBankMalloc(16), nullptr);
  EXPECT_EQ(MainRamBankMalloc(1), nullptr);
  EXPECT_EQ(g_MainRamBankMemOffset, kMainRamBankMemBytes);
  // A static bank whose header does not fit behind the others is not added.
  g_StaticMainRamBankMemOffset = kMainRamBankMemBytes - 8;
  EXPECT_LT(SoundLoadAuxStaticBank(m_static.data(), int(m_static.size()), Velmora::BANK_SLOT_B), 0);
  EXPECT_FALSE(SoundMan::Instance().GetAsyncIsLoaded(Velmora::BANK_SLOT_B));
}

TEST_F(Banks, WithOneSlotTheNextBankEvictsTheFirstBeforeItLoads) {
  WriteVarietyBanks();
  LoadAsyncSoundBank(1);
  EXPECT_EQ(g_AsyncSoundBankMan.GetState(), AsyncSoundBankMan::STATE_LOADING);
  EXPECT_EQ(g_AsyncSoundBankMan.LoadingKey(), 1);
  WaitForLoader();
  const int first = g_VarietySoundMemoryController.GetSlot(0).handle;
  ASSERT_GE(first, 0);
  EXPECT_TRUE(SoundMan::Instance().GetAsyncIsLoaded(Velmora::EUberBankTypes(1)));
  // Asking for the loaded bank does nothing.
  LoadAsyncSoundBank(1);
  EXPECT_EQ(g_AsyncSoundBankMan.GetState(), AsyncSoundBankMan::STATE_FINISHED);
  LoadAsyncSoundBank(2);
  EXPECT_FALSE(SoundMan::Instance().GetAsyncIsLoaded(Velmora::EUberBankTypes(1)));
  EXPECT_FALSE(g_VarietySoundMemoryController.IsbankLoaded(1));
  WaitForLoader();
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(2));
  EXPECT_EQ(g_VarietySoundMemoryController.GetSlot(0).state, SoundMemoryController::SLOT_LOADED);
}

TEST_F(Banks, WhileOneLoadsTwoWaitAndTheOldestWaitingIsDropped) {
  WriteVarietyBanks();
  g_VarietySoundMemoryController.InitBankMemory(4, 4);
  LoadAsyncSoundBank(3);
  LoadAsyncSoundBank(3);  // the one loading: nothing to do
  LoadAsyncSoundBank(4);
  EXPECT_EQ(VarietySoundMemoryController::PendingCount(), 1);
  EXPECT_EQ(g_VarietySoundMemoryController.AddPendingBank("L4.abk", 4, 3), 0);
  LoadAsyncSoundBank(1);
  LoadAsyncSoundBank(2);
  ASSERT_EQ(VarietySoundMemoryController::PendingCount(), 2);
  EXPECT_EQ(VarietySoundMemoryController::Pending(0).key, 1);
  EXPECT_EQ(VarietySoundMemoryController::Pending(1).key, 2);
  WaitForLoader();  // 3, then the queued 1 and 2 one after the other
  WaitForLoader();
  WaitForLoader();
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(3));
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(1));
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(2));
  EXPECT_FALSE(g_VarietySoundMemoryController.IsbankLoaded(4));
}

TEST_F(Banks, WithNoSlotTheLoadIsRefusedAndTheSlotsKeepTheirBanks) {
  WriteVarietyBanks();
  g_VarietySoundMemoryController.InitBankMemory(0, 4);
  LoadAsyncSoundBank(1);
  EXPECT_EQ(g_AsyncSoundBankMan.GetState(), AsyncSoundBankMan::STATE_IDLE);
  EXPECT_FALSE(SoundMan::Instance().Banks().IsAsyncLoading());
  // A loading slot is not free for another bank either.
  g_VarietySoundMemoryController.InitBankMemory(1, 4);
  int size = 0, evicted = -1;
  ASSERT_NE(g_VarietySoundMemoryController.GetBankStorageAddr("L9.abk", 9, 3, size, evicted), nullptr);
  LoadAsyncSoundBank(1);
  EXPECT_EQ(g_AsyncSoundBankMan.GetState(), AsyncSoundBankMan::STATE_IDLE);
  EXPECT_EQ(g_VarietySoundMemoryController.GetSlot(0).key, 9);
  EXPECT_EQ(evicted, -1);
}

TEST_F(Banks, TheLoadersBumpAllocatorStaysInsideItsSlot) {
  g_VarietySoundMemoryController.InitBankMemory(1, 4);
  const int slot = g_VarietySoundMemoryController.SlotSize();
  std::vector<uint8_t> bank = File("L1.abk");
  LoadAsyncSoundBankMem(1, bank.data(), int(bank.size()));
  Frame();
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(1));
  EXPECT_EQ(AysncMainRamBankMalloc(slot), nullptr);
  EXPECT_EQ(AysncMainRamBankMalloc(-1), nullptr);
  // The name form reads the key from "L%d.abk"; one that does not scan has none.
  LoadAsyncSoundBankMem("L7.abk", bank.data(), int(bank.size()));
  Frame();
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(7));
  EXPECT_FALSE(g_VarietySoundMemoryController.IsbankLoaded(1));
}

// A controller of one slot in memory of its own, with a queue of its own.
class OwnQueueController : public SoundMemoryController {
 public:
  OwnQueueController() : m_memory(256 * 1024) { SetMemory(m_memory.data(), int(m_memory.size())); }
  unsigned char* GetBankStorageAddr(const char* name, int key, int tag, int& size, int& evicted) override {
    evicted = -1;
    if (m_slots[0].state != SLOT_FREE) return nullptr;
    std::snprintf(m_slots[0].name, sizeof m_slots[0].name, "%s", name);
    m_slots[0].key = key;
    m_slots[0].tag = tag;
    m_slots[0].state = SLOT_LOADING;
    size = m_size;
    return m_base;
  }
  int FreeBankStorageAddr(int) override { return -1; }
  void RegisterLoadedBank(int key, int handle) override {
    if (m_slots[0].key != key) return;
    m_slots[0].handle = handle;
    m_slots[0].state = SLOT_LOADED;
  }
  void GetPendingBank(cbankitem& item) override {
    if (m_queue.empty()) return;
    item = m_queue.front();
    m_queue.erase(m_queue.begin());
  }
  void ClearAllPendingBanks() override { m_queue.clear(); }
  void InitBankMemory(int, int) override {}
  int AddPendingBank(const char* name, int key, int tag) override {
    cbankitem item{{}, key, tag};
    std::snprintf(item.name, sizeof item.name, "%s", name);
    m_queue.push_back(item);
    return 1;
  }

  std::vector<cbankitem> m_queue;

 private:
  std::vector<unsigned char> m_memory;
};

// When a load ends, only the controller whose request starts next gives one up: a request queued
// with another controller waits for its turn instead of being lost.
TEST_F(Banks, WithTwoControllersEachQueuedRequestIsLoadedInTurn) {
  WriteVarietyBanks();
  OwnQueueController second;
  const int other = g_AsyncSoundBankMan.RegisterMemoryController(&second);
  ASSERT_EQ(other, g_VarietyAsyncHandle + 1);
  LoadAsyncSoundBank(3);
  LoadAsyncSoundBank(4);                                                        // waits with the variety controller
  EXPECT_EQ(g_AsyncSoundBankMan.LoadAsyncSoundBank("L2.abk", other, 3, 2), 1);  // waits with the second
  EXPECT_STREQ(g_AsyncSoundBankMan.LastBankName(), "L2.abk");
  ASSERT_EQ(VarietySoundMemoryController::PendingCount(), 1);
  ASSERT_EQ(second.m_queue.size(), 1u);
  for (int i = 0; i < 20000 && g_AsyncSoundBankMan.LoadingKey() == 3; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // 3 is in: the last controller's request loads, the variety request still waits.
  EXPECT_EQ(g_AsyncSoundBankMan.LoadingKey(), 2);
  EXPECT_EQ(second.GetSlot(0).key, 2);
  EXPECT_EQ(VarietySoundMemoryController::PendingCount(), 1);
  WaitForLoader();  // 2, then the variety controller's 4
  EXPECT_EQ(second.GetSlot(0).state, SoundMemoryController::SLOT_LOADED);
  EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(4));
  EXPECT_EQ(VarietySoundMemoryController::PendingCount(), 0);
  g_AsyncSoundBankMan.Reset();  // forgets the second controller before it goes
}

}  // namespace
