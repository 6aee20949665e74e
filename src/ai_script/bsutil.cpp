/*
 * Owns the scripting memory block and drives the scripting system through start, frame update and
 * shutdown. BSUtilGetMemory carves the block by moving an offset forward; parts are not returned
 * singly, and each start sets the offset back to 0. Start-up builds the pools and the class table
 * before it loads the level data that uses them, and shutdown destroys the objects before the
 * things they depend on.
 */
#include "ai_script/bsutil.h"

#include "ai_script/bsobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/propertyblock.h"
#include "ai_script/proximitytracker.h"
#include "corelib/mem.h"
#include "corelib/sysprint.h"
#include "gamerecords/leveldata.h"
#include "gfxlib/profile.h"
#include "sound/soundman.h"
#include "statemachine/esmtimer.h"
#include "system/alloc.h"

namespace {

// Steps longer than 6 frames (a stall) are run as 6.
constexpr float kMaxFrames = 6.0f;

uint8_t* s_memory = nullptr;
uint32_t s_memorySize = 0;
uint32_t s_memoryOffset = 0;

uint32_t Rounded(uint32_t requirement) { return requirement - requirement % 16; }

// The level's soldier limit lives in the data common to all levels.
int SoldierLimit() {
  const Level::CommonData* common = Level::GetCommonData();
  return common ? common->m_value : 0;
}

}  // namespace

uint32_t BSUtilGetScriptingMemorySize() { return Rounded(BSObjectGetMemoryRequirements()) + 16; }

void* BSUtilGetMemory(int size, int alignment) {
  if (!s_memory || size < 0 || alignment < 0) {
    SysPrintMsg("BSUtilGetMemory: no scripting memory for %d bytes\n", size);
    return nullptr;
  }
  uint64_t start = s_memoryOffset;
  // Rounds the offset up: 20 with alignment 16 gives 35 / 16 * 16 = 32. The 64-bit sum cannot wrap
  // in the size check below.
  if (alignment > 0) start = (start + uint32_t(alignment) - 1) / uint32_t(alignment) * uint32_t(alignment);
  if (start + uint32_t(size) > s_memorySize) {
    SysPrintMsg("BSUtilGetMemory: %d bytes at %u do not fit the scripting memory (%u)\n", size, unsigned(start),
                unsigned(s_memorySize));
    return nullptr;
  }
  // Moved only on success, so a refused request uses up nothing.
  s_memoryOffset = uint32_t(start + uint32_t(size));
  return s_memory + start;
}

void BSInit() { Velmora::SoundMan::Instance().InitializeScheduler(); }
void BSReset() { Velmora::SoundMan::Instance().InitializeScheduler(); }

bool BSUtilInitScriptingSystem(bool restart) {
  if (restart) BSFreeAllBSObject();
  const uint32_t size = BSUtilGetScriptingMemorySize();
  // A kept block is carved afresh from its start, which invalidates all earlier parts; that is why
  // a restart frees the behaviour objects first.
  s_memoryOffset = 0;
  const bool haveBlock = s_memory != nullptr;
  if (!haveBlock) {
    s_memory = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, size, 16, ZNK_ALLOC_STD));
    if (!s_memory) {
      SysPrintMsg("Requested %d, largest block == %d (%d)\n", int(size), int(MEM_largestunused(0)),
                  int(MEM_totalunused(0)));
      s_memorySize = 0;
      BSShutdownBSObject();
      return false;
    }
    s_memorySize = size;
  }
  if (restart && haveBlock)
    BSReset();
  else
    BSInit();

  if (!BSInitBSObject() || !InitObjectCreators(SoldierLimit())) {
    // A start that fails after the block was had leaves nothing carved from it behind.
    BSUtilShutdownScriptingSystem();
    return false;
  }
  ESM::Timer::Init();
  // Must come before the property data is loaded, since the trigger objects made there look their
  // classes up in this table.
  BSObjectClassInfo::RegisterAll(restart);
  LoadPropertyAndPBSPData(restart);
  return true;
}

void BSUtilUpdate(float frames) {
  // Written as a negation so that NaN becomes 6 as well; 7.5 becomes 6 and 2 stays 2.
  if (!(frames <= kMaxFrames)) frames = kMaxFrames;
  {
    QPROFILE("Updating Timers");
    ESM::Timer::UpdateTimers(frames);
  }
  {
    QPROFILE("Checking Triggers");
    UpdateProximityTriggerStatus();
  }
  UpdateObjectCreation();
}

void BSUtilShutdownScriptingSystem() {
  ESM::Timer::Shutdown();
  // Needs the class table, through which the destroy callbacks are found; the table is therefore
  // cleared last.
  BSFreeAllBSObject();
  ShutdownObjectCreators();
  FreePropertyMemory();
  // The pool lies in the block: forget it before the block goes.
  BSShutdownBSObject();
  ZNK_free(s_memory);
  s_memory = nullptr;
  s_memorySize = 0;
  s_memoryOffset = 0;
  BSObjectClassInfo::ClearClassInfoTable();
}
