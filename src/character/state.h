#pragma once
// Animation states: a state block names the sub-states a character may play in one behaviour,
// each with an operation tree that builds its pose tasks, the authored transitions between core
// poses, and optionally an animation bank of its own. A block is loaded once: copied into memory
// of its own, restored there, its sub-states registered with the task factory under (state id,
// sub-state id) and its transitions with the motion graph.
//
// Block layout (big-endian, offsets from the block start, 0 = none):
//   0  reference count          4  class word         8  not read     12 bank (set on load)
//   16 name map (set on load)   20 block (set on load)
//   24 offset of the bank blob  28 its size           32 offset of the transition table
//   36 not read                 40 sub-state count n  44 not read     48 n offsets of sub-states
// Transition table: count m, m offsets of 16-byte records (from pose, to pose, sub-state id, -).
// Sub-state: a word nothing reads, offset of the root operation, offset and length of the name.

#include <cstdint>
#include <map>
#include <string>

#include "character/resource.h"
#include "system/serialize.h"

namespace Dornal::Anim::Pose {
class Task;
struct TransitionData;
}  // namespace Dornal::Anim::Pose

namespace Dornal::Character {

class AnimationBank;
class Operation;
class State;
// Shared by everyone who loaded the state; the state goes with the last handle.
using StateHandle = Dornal::Resource::Pointer<State>;

class Substate {
 public:
  // The root operation's task tree, holding the sub-state's state; null when it builds none.
  Dornal::Resource::Pointer<Dornal::Anim::Pose::Task> AllocTask();
  Operation* GetRoot() const;
  // Null for a sub-state without a name.
  const char* GetName() const { return m_name.chars.get(); }
  // CalcString of the name (case kept); 0 without a name.
  unsigned GetId() const;
  // Restores the root operation and the name; false refuses the block.
  bool Restore(Serialize::In& in);

 private:
  [[maybe_unused]] be<uint32_t> m_unused;
  Ptr32<Serializable> m_root;
  Serialize::string m_name;
};
static_assert(sizeof(Substate) == 16);

class State : public Dornal::Resource {
 public:
  // The state of a block: loaded the first time the block is seen, else the state made from it
  // before (the name then unused). A block counts as seen when its address, size and CRC-32 are
  // those of an earlier one, so a reused buffer holding another block loads anew. The block is
  // copied, so the caller's buffer may go once this returns. A block without a name gets an id
  // of its own (the CRC-32 of its bytes) and stays out of the name maps. Null (debug print) for a
  // block that does not hold a whole state.
  static StateHandle Load(const void* data, int32_t size, const char* name);
  // The state last loaded under that file name (any directory, extension or case); null if none.
  static StateHandle Load(const char* name);
  // Empties the module's maps; states nobody else holds go with them.
  static void UnloadAll();
  static uint32_t SizeOf(unsigned n) { return 48 + 4 * n; }

  // 0 for a null or empty name; -1 (debug print) when no sub-state has it.
  int GetSubstateIndex(const char* name) const;
  // The id the factory and the motion graph know the state by.
  unsigned GetId() const { return m_id; }
  unsigned GetSubstateCount() const { return m_substateCount; }
  // Null past the count.
  Substate* GetSubstate(unsigned index) const;
  // The state's own bank; null when the block carries none.
  AnimationBank* GetBank() const { return m_pBank; }
  const uint8_t* GetBlock() const { return m_pBlock; }
  uint32_t GetBlockSize() const { return m_blockSize; }

  // The live state whose block holds the record; null for none.
  static State* Owning(const void* record);

  // Takes back the state's registrations with the task factory and frees its copy of the block.
  ~State() override;

 private:
  State(uint8_t* block, uint32_t size) : m_pBlock(block), m_blockSize(size) {}
  static StateHandle Restore(const void* data, uint32_t size);
  bool Init(unsigned id);
  void PopulateTransitionTable(unsigned id);
  void AddTransition2Table(unsigned id, Dornal::Anim::Pose::TransitionData* transition);
  void RegisterSubstates();

  uint8_t* m_pBlock;
  uint32_t m_blockSize;
  unsigned m_id = 0;
  unsigned m_substateCount = 0;
  AnimationBank* m_pBank = nullptr;
  std::map<std::string, unsigned> m_substateNames;
};

}  // namespace Dornal::Character
