// The manager's fixed resources (stream slots, bank slots, emitter blocks) and its own state:
// disabled updates, occlusion ramps, the effects volume and the pause flags.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "audiolib/sndaram.h"
#include "audiolib/sndsys.h"
#include "disc_fixture.h"
#include "manager_fixture.h"
#include "sound/soundaliasevent.h"

namespace {

using namespace soundtest;

using StreamSlots = ManagerFixture;

// A lower number is a stronger claim on a stream slot. GetFreeStream claims the slot it returns at
// the given number, so the two calls with 6 use up both slots before any sound is added.
TEST_F(StreamSlots, EqualPriorityWaitsALowerNumberTakesTheFirstSlotOverAndReservedSlotsStay) {
  SoundMan& man = SoundMan::Instance();
  EXPECT_EQ(man.GetFreeStream(1), -1);  // no streams yet
  StartStreams();
  const int first = man.GetFreeStream(6);
  const int second = man.GetFreeStream(6);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_NE(first, second);

  // The sound playing on the first slot.
  SoundEntryStream playing;
  playing.SetStreamHandle(first);
  // The long delay leaves the entry waiting, so only the slot's take-over can end it here.
  playing.SetDelay(1000.0f);
  playing.SetNotifyCallback(RecordNotice, SOUND_CB_END);
  SoundEntryPool pool;
  pool.AddEntry(playing);
  const uint32_t id = man.AddSounds(pool);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(man.GetSoundHandleFromStreamHandle(first), id);
  EXPECT_EQ(man.GetSoundHandleFromStreamHandle(second), 0u);

  // IsFreeStream only asks: 0 means no slot for this number, 1 an empty slot, 2 a slot held at a
  // higher number that would have to be taken over. An equal 6 gets nothing, and neither the
  // question nor the refused request disturbs the waiting sound.
  EXPECT_EQ(man.IsFreeStream(6), 0);
  EXPECT_EQ(man.GetFreeStream(6), -1);
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(man.IsFreeStream(5), 2);
  // The take-over removes the old entry inside this call and gives its end notice although it
  // never started, so the slot is clear before the new owner uses it.
  EXPECT_EQ(man.GetFreeStream(5), first);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].code, SOUND_CB_END);
  EXPECT_EQ(g_notices[0].id, int(id));
  EXPECT_TRUE(Entries(id).empty());

  man.SetStreamReserved(first, true);
  man.SetStreamReserved(second, true);
  EXPECT_EQ(man.IsFreeStream(0), 0);
  EXPECT_EQ(man.GetFreeStream(0), -1);
  // ClearStream lifts the claim as well as the reservation. That is why a request as weak as 9
  // finds this slot empty, while the first slot stays out of reach.
  man.ClearStream(second);
  EXPECT_EQ(man.IsFreeStream(9), 1);
  EXPECT_EQ(man.GetFreeStream(9), second);
}

// Without a buffer InitializeStreams returns 0. Once StartStreams has supplied one,
// ShutDownStreams leaves it known to the manager, so a restart needs no new buffer.
TEST_F(StreamSlots, StreamsNeedABufferAndRestartWithTheKeptOne) {
  SoundMan& man = SoundMan::Instance();
  EXPECT_EQ(man.InitializeStreams(), 0);
  StartStreams();
  EXPECT_TRUE(man.Streams().IsInitialized());
  man.ShutDownStreams();
  EXPECT_FALSE(man.Streams().IsInitialized());
  EXPECT_EQ(man.InitializeStreams(), 1);  // quick restart
  EXPECT_GE(man.GetFreeStream(3), 0);
}

using BankSlots = ManagerFixture;

void* NoMemory(int) { return nullptr; }

TEST_F(BankSlots, AStaticBankKeepsAHeaderCopyAndOneWithoutHeaderMemoryIsNotLeftAdded) {
  SoundMan& man = SoundMan::Instance();
  BankMan& banks = man.Banks();
  const int h = banks.SlotHandle(BANK_SLOT_FIRST_LEVEL);
  ASSERT_GE(h, 0);
  ASSERT_NE(banks.HeaderCopy(BANK_SLOT_FIRST_LEVEL), nullptr);
  EXPECT_EQ(std::memcmp(banks.HeaderCopy(BANK_SLOT_FIRST_LEVEL), TinyBank().data(), 20), 0);
  EXPECT_EQ(banks.BankCount(), 1);

  // The allocation count must be the same after the refused banks as before them: a bank that gets
  // no header memory gives back its audio memory, and its slot stays kEmpty.
  const int aramBefore = SNDARAM_state().numallocs;
  EXPECT_EQ(man.AddStaticSoundBank(TinyBank().data(), int(TinyBank().size()), NoMemory, BANK_SLOT_STATIC), -1);
  EXPECT_EQ(man.LoadAsyncSoundBank(4, TinyBank().data(), int(TinyBank().size()), NoMemory), -1);
  EXPECT_EQ(SNDARAM_state().numallocs, aramBefore);
  EXPECT_EQ(banks.SlotHandle(4), BankMan::kEmpty);
  EXPECT_EQ(banks.BankCount(), 1);
  EXPECT_EQ(man.LoadAsyncSoundBank(31, TinyBank().data(), int(TinyBank().size()), HeaderAlloc), -1);

  man.RemoveSoundBanks();
  EXPECT_EQ(banks.BankCount(), 0);
  EXPECT_FALSE(man.GetAsyncIsLoaded(BANK_SLOT_FIRST_LEVEL));
  EXPECT_EQ(SNDARAM_state().numallocs, aramBefore - 1);
}

TEST_F(BankSlots, EmptyCandidatesBeforeTheLoadedOneCountAsTheBankSlotIndex) {
  SoundMan& man = SoundMan::Instance();
  man.RemoveSoundBanks();
  // Bit n - 1 of the bank mask names slot n, so 0x11 below names slots 1 and 5. Slot 1 was just
  // emptied and is passed over, which makes slot 5 candidate number 1, counting from 0.
  const int five = man.AddStaticSoundBank(TinyBank().data(), int(TinyBank().size()), HeaderAlloc, EUberBankTypes(5));
  ASSERT_GE(five, 0);
  SoundEntryBank e;
  LoadRows({AliasRow(0x100, {{COL_BANK_MASK, 0x11}})});
  SoundEntryPool pool;
  ASSERT_EQ(man.GetSoundEntries(pool, 0x100), 1);
  auto* made = dynamic_cast<SoundEntryBank*>(pool.At(0));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetBankHandle(), five);
  EXPECT_EQ(made->GetBankSlotIndex(), 1);

  man.RemoveSoundBanks();
  SoundEntryBank none;
  EXPECT_EQ(man.Banks().GetBankHandle(none), BankMan::kEmpty);
}

// During a load the level slots are treated as empty even when they hold a bank, while the static
// slot stays usable. A row that names both falls back to the static bank until the load ends.
TEST_F(BankSlots, LevelSlotsCountAsEmptyWhileABankLoadsAsynchronously) {
  tools::TempDisc disc;
  MakeDisc(disc, {{"level2.abk", TinyBank()}});
  SoundMan& man = SoundMan::Instance();
  const int three = man.AddStaticSoundBank(TinyBank().data(), int(TinyBank().size()), HeaderAlloc, EUberBankTypes(3));
  ASSERT_GE(three, 0);
  ASSERT_GE(man.AddStaticSoundBank(TinyBank().data(), int(TinyBank().size()), HeaderAlloc, BANK_SLOT_STATIC), 0);
  EXPECT_EQ(man.GetAsyncLoadStatus(), 0);
  std::vector<uint8_t> buffer(64 * 1024);
  const int loading = man.LoadAsyncSoundBank(2, "level2.abk", buffer.data(), int(buffer.size()), HeaderAlloc);
  ASSERT_GE(loading, 0);
  EXPECT_EQ(man.LoadAsyncSoundBank(6, "other.abk", buffer.data(), int(buffer.size()), HeaderAlloc), -1);
  EXPECT_FALSE(man.Banks().IsBankLoaded(1u << 2));
  EXPECT_TRUE(man.Banks().IsBankLoaded(1u << 30));
  SoundEntryBank e;
  LoadRows({AliasRow(0x100, {{COL_BANK_MASK, (1u << 2) | (1u << 30)}})});
  SoundEntryPool pool;
  ASSERT_EQ(man.GetSoundEntries(pool, 0x100), 1);
  EXPECT_EQ(dynamic_cast<SoundEntryBank*>(pool.At(0))->GetBankHandle(), man.Banks().SlotHandle(BANK_SLOT_STATIC));
  // The index stays 0: slot 3, hidden by the load, is not counted the way an empty candidate is
  // outside a load.
  EXPECT_EQ(dynamic_cast<SoundEntryBank*>(pool.At(0))->GetBankSlotIndex(), 0);

  // Once the load is over the level slots count again.
  int status = 1;
  // Status 1 means still loading. The loop services the library and runs the frames itself, and
  // the limit on rounds turns a stuck load into a failed check instead of a hang.
  for (int i = 0; i < 20000 && status == 1; ++i) {
    SNDSYS_service();
    RunFrames(2);
    status = man.GetAsyncLoadStatus();
    if (status == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The finished state 2 is reported once and reading it resets the status to 0, so a caller has
  // to act on it the first time.
  EXPECT_EQ(status, 2);
  EXPECT_EQ(man.GetAsyncLoadStatus(), 0);
  EXPECT_TRUE(man.Banks().IsBankLoaded(1u << 2));
}

// The generation tells the blocks of one pool life from those of the next. A free with an outdated
// generation is ignored, because the address alone could match a block that now has another owner.
TEST(EmitterBlocks, OneHundredSixtyAlignedBlocksAndStaleGenerationsAreIgnored) {
  EmitterPool pool;
  unsigned generation = 0;
  EXPECT_EQ(pool.GetEmitterMem(generation), nullptr);  // no blocks yet
  pool.SetEmitterSize(kGameEmitterSize);
  pool.InitializePool();
  std::vector<char*> taken;
  while (char* block = pool.GetEmitterMem(generation)) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    taken.push_back(block);
  }
  EXPECT_EQ(taken.size(), 160u);
  const unsigned old = generation;
  // The other 159 blocks are still taken, so the block freed here is the only one the next call
  // can return.
  new (taken[0]) PositionSoundEmitter();
  pool.FreeEmitterMem(taken[0], old);
  EXPECT_EQ(pool.GetEmitterMem(generation), taken[0]);
  for (char* block : taken) new (block) PositionSoundEmitter();
  pool.ShutDownPool();
  pool.InitializePool();
  EXPECT_NE(pool.Generation(), old);
  unsigned fresh = 0;
  char* block = pool.GetEmitterMem(fresh);
  ASSERT_NE(block, nullptr);
  new (block) PositionSoundEmitter();
  pool.FreeEmitterMem(block, old);  // a block of the old pool given back late
  pool.FreeEmitterMem(taken[1], old);
  unsigned g = 0;
  char* other = pool.GetEmitterMem(g);
  EXPECT_NE(other, block);  // still in use
  new (other) PositionSoundEmitter();
  pool.FreeEmitterMem(block, fresh);
}

using Manager = ManagerFixture;

// Counts the audio lock's takings by this thread only (the driver may take it meanwhile).
thread_local int t_locksTaken = 0;
void (*g_realLock)() = nullptr;
// Passes on to the real lock, so exclusion still holds while counting. g_realLock has to be set
// before this goes into gMutexLockFn, because the driver may take the lock at once.
void CountingLock() {
  ++t_locksTaken;
  g_realLock();
}

TEST_F(Manager, ADisabledUpdateDoesNothing) {
  SoundMan& man = SoundMan::Instance();
  // The ramp from 1.0 to 0 over 10 moves by 0.1 for each Update(1.0f). Of the two updates below
  // only the enabled one counts, which leaves 0.9 and not 0.8.
  man.SetOcclusionVol(0.0f, 10.0f);
  const int frames = man.FrameCounter();
  g_realLock = gMutexLockFn;
  gMutexLockFn = CountingLock;
  t_locksTaken = 0;
  man.SetSoundDisabled(true);
  man.Update(1.0f);
  const int locksWhileDisabled = t_locksTaken;
  man.SetSoundDisabled(false);
  man.Update(1.0f);
  const int locksWhileEnabled = t_locksTaken;
  gMutexLockFn = g_realLock;
  EXPECT_EQ(locksWhileDisabled, 0);  // nothing ramped, counted or locked: one frame, 0.9, below
  EXPECT_GT(locksWhileEnabled, 0);
  EXPECT_EQ(SNDSYSI_globalstate().incritical, 0);
  EXPECT_EQ(man.FrameCounter(), frames + 1);
  EXPECT_FLOAT_EQ(man.GetOcclusionVol(), 0.9f);
}

TEST_F(Manager, OcclusionJumpsOrRampsToItsTarget) {
  SoundMan& man = SoundMan::Instance();
  man.SetOcclusionVol(0.5f, 0.0f);
  EXPECT_FLOAT_EQ(man.GetOcclusionVol(), 0.5f);
  man.Update(1.0f);
  EXPECT_FALSE(man.IsOcclusionRamping());
  // A jump during a ramp ends the ramp straight away.
  man.SetOcclusionVol(0.0f, 10.0f);
  man.Update(1.0f);
  ASSERT_TRUE(man.IsOcclusionRamping());
  man.SetOcclusionVol(1.0f, 0.0f);
  EXPECT_FALSE(man.IsOcclusionRamping());
  EXPECT_FLOAT_EQ(man.GetOcclusionVol(), 1.0f);
  man.SetOcclusionVol(0.0f, 10.0f);
  // Ten steps of 0.1 bring the volume close to 0, but the ramp still counts as running. The
  // eleventh update ends it and sets the exact target, which removes the rounding error of the
  // repeated steps.
  for (int i = 1; i <= 10; ++i) {
    man.Update(1.0f);
    EXPECT_NEAR(man.GetOcclusionVol(), 1.0f - 0.1f * float(i), 1e-5f) << i;
    EXPECT_TRUE(man.IsOcclusionRamping());
  }
  man.Update(1.0f);
  EXPECT_EQ(man.GetOcclusionVol(), 0.0f);
  EXPECT_FALSE(man.IsOcclusionRamping());
}

TEST_F(Manager, EffectsVolumeIsClampedAndThePauseFlagsFollowTheLastCall) {
  SoundMan& man = SoundMan::Instance();
  man.SetSfxVol(1.5f);
  EXPECT_EQ(man.GetSfxVol(), 1.0f);
  man.SetSfxVol(-0.5f);
  EXPECT_EQ(man.GetSfxVol(), 0.0f);
  man.SetSfxVol(1.0f);
  // Streams and bank sounds share one pause state, which also suspends the bus manager. Resuming
  // either kind therefore resumes both, whichever of them was paused.
  man.PauseStreams(true);
  EXPECT_TRUE(man.IsPaused());
  EXPECT_TRUE(man.BusMan().IsSuspended());
  man.PauseBankSounds(false);
  EXPECT_FALSE(man.IsPaused());
  EXPECT_FALSE(man.BusMan().IsSuspended());
}

TEST_F(Manager, TheSchedulerIsSetUpOnceAndItsEmitterBlocksOnlyWithAnEmitterSize) {
  SoundMan& man = SoundMan::Instance();
  EXPECT_TRUE(man.IsSchedulerInitialized());
  EXPECT_TRUE(man.Emitters().HasBlocks());
  man.ShutDownSoundScheduler();
  EXPECT_FALSE(man.Emitters().HasBlocks());
  // InitializeScheduler makes the emitter blocks, so the size has to be set before it. With a size
  // of 0 it makes none and GetEmitterMem gives null.
  man.SetSoundEmitterSize(0);
  man.InitializeScheduler();
  unsigned g = 0;
  EXPECT_EQ(man.GetEmitterMem(g), nullptr);
  man.ShutDownSoundScheduler();
  man.SetSoundEmitterSize(kGameEmitterSize);
  man.InitializeScheduler();
  EXPECT_TRUE(man.Emitters().HasBlocks());
}

}  // namespace

namespace {

using soundtest::ManagerFixture;
using Release = ManagerFixture;

TEST_F(Release, TheManagerAndItsPartsGoWithScheduledSoundsAndComeBackOnTheNextUse) {
  using namespace Velmora;
  LoadRows({soundtest::AliasRow(0x10, {{COL_DELAY_MIN, 100}, {COL_DELAY_MAX, 100}})});
  PositionSoundEmitter where;
  SoundAliasEvent event(0x10, 1.0f, &where);
  ASSERT_NE(event.SendEvent(), 0u);
  SoundMan* before = &SoundMan::Instance();
  SoundMan::ReleaseInstance();
  SoundMan::ReleaseInstance();  // a second release does nothing
  SoundMan& after = SoundMan::Instance();
  EXPECT_EQ(after.Schedule().NumScheduled(), 0);
  EXPECT_FALSE(after.IsSchedulerInitialized());
  EXPECT_EQ(after.Banks().BankCount(), 0);
  (void)before;
}

// A game object's alias event may bend the pitch each entry drew from its row.
TEST_F(Release, AnAliasEventScalesTheEntriesPitchByItsOwn) {
  using namespace Velmora;
  // AliasRow sets pitch min and max to 4096, so the draw is fixed and a pitch of 0.5 must give
  // 2048. The delay keeps the entry scheduled while it is read.
  LoadRows({soundtest::AliasRow(0x10, {{COL_DELAY_MIN, 100}, {COL_DELAY_MAX, 100}})});
  PositionSoundEmitter where;
  const struct {
    float pitch;
    int expected;
  } cases[] = {{1.0f, 4096}, {0.5f, 2048}, {2.0f, 8192}};
  for (const auto& c : cases) {
    SoundAliasEvent event(0x10, c.pitch, &where);
    const uint32_t id = event.SendEvent();
    ASSERT_NE(id, 0u);
    znk::list<SoundEntry*> entries;
    SoundMan::Instance().GetSoundEntries(id, entries);
    int seen = 0;
    for (SoundEntry* e : entries) {
      EXPECT_EQ(e->GetPitch(), c.expected) << c.pitch;
      ++seen;
    }
    // Without this count an empty list would pass, as the loop above would compare nothing.
    EXPECT_EQ(seen, 1) << c.pitch;
  }
}

}  // namespace
