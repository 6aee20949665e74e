/*
 * Turns a raw state block into a live, shared state. The bytes are copied into memory the state
 * owns and the offsets in the copy are checked and restored; only then is the bank loaded, the
 * names indexed, and the transitions and sub-states handed to the motion graph and the task
 * factory. Restore has to come before Init, and Init before RegisterSubstates, as each relies on
 * what the one before filled in. Maps that last the whole run find a state by its block, by its
 * file name, or by an address inside its copy, which is how a sub-state finds its owner.
 */
#include "character/state.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

#include "anim/pose/task.h"
#include "anim/pose/transitiondata.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "character/animationbank.h"
#include "character/operation.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace Dornal::Character {

using Dornal::Anim::Pose::TaskFactory;
using Dornal::Anim::Pose::TransitionData;

namespace {

// The state record at the block's start; the sub-state offsets follow it.
struct StateRecord {
  be<uint32_t> refCount;
  unsigned char classWord[4];
  [[maybe_unused]] be<uint32_t> unused8;
  Ptr32<AnimationBank> bank;
  [[maybe_unused]] be<uint32_t> nameMap;
  Ptr32<uint8_t> block;
  Ptr32<uint8_t> bankBlob;
  be<uint32_t> bankSize;
  Ptr32<uint8_t> transitions;
  [[maybe_unused]] be<uint32_t> unused36;
  be<uint32_t> substateCount;
  [[maybe_unused]] be<uint32_t> unused44;

  // The offsets begin right after the 48-byte record, so sub-state i has its slot at 48 + 4 i: 48,
  // 52 and 56 for the first three.
  Ptr32<Substate>* Substates() { return reinterpret_cast<Ptr32<Substate>*>(reinterpret_cast<uint8_t*>(this) + 48); }
};
static_assert(sizeof(StateRecord) == 48);

struct TransitionTable {
  be<uint32_t> count;  // the offsets of the records follow
  Ptr32<TransitionData>* Entries() {
    return reinterpret_cast<Ptr32<TransitionData>*>(reinterpret_cast<uint8_t*>(this) + sizeof count);
  }
};

constexpr uint32_t kBlockAlignment = 16;
constexpr uint32_t kBankAlignment = 16;
constexpr size_t kNameBufferSize = 256;
constexpr uint32_t kTransitionSize = 16;
constexpr uint32_t kSubstateSize = 16;

// A block is the same block again only at the same address with the same size and bytes.
struct BlockKey {
  uintptr_t address;
  uint32_t size;
  uint32_t crc;
  bool operator<(const BlockKey& other) const {
    return std::tie(address, size, crc) < std::tie(other.address, other.size, other.crc);
  }
};

// The module's maps live for the whole run (never destroyed, so no state outlives the factory
// it unregisters from at exit).
struct Maps {
  std::map<BlockKey, StateHandle> data;
  std::map<const State*, std::string> nameRecord;
  // Plain pointers, good only because data holds a handle on the same states; UnloadAll therefore
  // empties these maps together.
  std::map<unsigned, State*> names;
  // Every state alive, by its block's address.
  std::map<const uint8_t*, State*> live;
};
Maps& TheMaps() {
  static Maps* s_maps = new Maps;
  return *s_maps;
}

// The file name without directory, and without its four-character extension when the name has
// at least extensionAfter characters; at most 255 characters of the name are read.
std::string BaseName(const char* name, size_t extensionAfter) {
  char buffer[kNameBufferSize];
  std::strncpy(buffer, name, kNameBufferSize - 1);
  buffer[kNameBufferSize - 1] = '\0';
  size_t length = std::strlen(buffer);
  // The length is that of the whole path, and only a dot exactly four from the end starts an
  // extension: dir/walk.abc has 12 characters with the dot at 8 and gives walk, while walk.ab
  // keeps its ending.
  if (length >= extensionAfter && length >= 4 && buffer[length - 4] == '.') buffer[length -= 4] = '\0';
  const char* base = buffer;
  for (const char* p = buffer; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

TransitionTable* Transitions(StateRecord& record) {
  return reinterpret_cast<TransitionTable*>(record.transitions.get());
}

// For 33 and 16 this gives 48 / 16 * 16 = 48, and 32 stays 32. The sum must fit 32 bits, which the
// bank size limit in Restore ensures.
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// The transition table and its records; false refuses the block.
bool RestoreTransitions(Serialize::In& in, StateRecord& record) {
  const bool fresh = in.serialize_ptr(record.transitions, sizeof(TransitionTable::count));
  if (!in.Ok() || !record.transitions) return in.Ok();
  if (!fresh) {
    in.Fail("the transition table overlaps the state record");
    return false;
  }
  TransitionTable* table = Transitions(record);
  const uint32_t count = table->count;
  // The count is bounded by the block size first, so that 4 + 4 * count below cannot wrap in 32
  // bits.
  if (count > in.Size() / 4 || !in.Contains(table, sizeof table->count + 4 * size_t(count))) {
    in.Fail("a transition table runs past the block's end");
    return false;
  }
  in.start(table, 4 + 4 * count);
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    Ptr32<TransitionData>& entry = table->Entries()[i];
    const bool fresh = in.serialize_ptr(entry, kTransitionSize);
    // Unlike the table itself, a record must be there; two offsets may share one, which is then
    // started once.
    if (!entry && in.Ok()) in.Fail("a transition record is missing");
    if (fresh) in.start(entry.get(), kTransitionSize);
  }
  return in.Ok();
}

// Each sub-state record once, then its root operation and its name; a record reached again
// must be one restored before.
bool RestoreSubstates(Serialize::In& in, StateRecord& record, std::vector<const Substate*>& restored) {
  for (uint32_t i = 0; i < record.substateCount && in.Ok(); ++i) {
    Ptr32<Substate>& slot = record.Substates()[i];
    const bool fresh = in.serialize_ptr(slot, kSubstateSize);
    if (!in.Ok()) return false;
    if (!slot) {
      in.Fail("a sub-state is missing");
      return false;
    }
    if (!fresh) {
      // Two slots may name the same sub-state, which is restored once; an offset that lands on
      // other restored data, such as the transition table, is not in this list and is refused.
      if (std::find(restored.begin(), restored.end(), slot.get()) == restored.end()) {
        in.Fail("a sub-state offset reaches no sub-state");
        return false;
      }
      continue;
    }
    in.start(slot.get(), kSubstateSize);
    if (!slot->Restore(in)) return false;
    restored.push_back(slot.get());
  }
  return in.Ok();
}

}  // namespace

bool Substate::Restore(Serialize::In& in) {
  if (!OperationRestore::RestoreOperation(in, m_root)) return false;
  ::operator<<(in, m_name);
  return in.Ok();
}

Operation* Substate::GetRoot() const { return static_cast<Operation*>(m_root.get()); }

unsigned Substate::GetId() const { return Qel::CRC32::CalcString(GetName()); }

Dornal::Resource::Pointer<Dornal::Anim::Pose::Task> Substate::AllocTask() {
  Operation* root = GetRoot();
  if (!root) return {};
  auto task = root->CreateOperator();
  // A sub-state keeps no pointer to its state, so the owner is looked up from the record's address
  // inside the copied block.
  if (task) task->SetState(State::Owning(this));
  return task;
}

State* State::Owning(const void* record) {
  const auto& live = TheMaps().live;
  const auto* address = static_cast<const uint8_t*>(record);
  // Stepping back from the first block above the address gives the last one starting at or below
  // it. With blocks at 1000 (200 bytes long) and 2000, address 1150 finds the first, as 1150 <
  // 1200, while 1300 finds none.
  auto it = live.upper_bound(address);
  if (it == live.begin()) return nullptr;
  --it;
  State* state = it->second;
  return address < state->m_pBlock + state->m_blockSize ? state : nullptr;
}

// Copies the block into memory of the state's own and restores it there.
StateHandle State::Restore(const void* data, uint32_t size) {
  if (size < sizeof(StateRecord)) {
    SysPrintMsg("State: block refused: shorter than the state record\n");
    return {};
  }
  auto* block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, size, kBlockAlignment, 0));
  if (!block) return {};
  std::memcpy(block, data, size);
  StateHandle state = new (std::nothrow) State(block, size);
  if (!state) {
    // No state owns the copy yet, so it is freed here; later the destructor does it, also when a
    // refusal below drops the handle.
    ZNK_free(block);
    return {};
  }
  TheMaps().live[block] = state.get();
  auto& record = *reinterpret_cast<StateRecord*>(block);
  const uint32_t count = record.substateCount;
  // Dividing keeps the test free of overflow: a 64-byte block has room for (64 - 48) / 4 = 4
  // offsets.
  if (count > (size - sizeof(StateRecord)) / 4) {
    SysPrintMsg("State: block refused: %u sub-states do not fit it\n", unsigned(count));
    return {};
  }
  Serialize::In in(block, size);
  in.start(block, SizeOf(count));
  record.refCount = 0;
  record.nameMap = 0;
  record.block.Set(block);
  record.bank.Set(nullptr);
  const uint32_t bankSize = record.bankSize;
  // The limit is itself a multiple of 16, so rounding an accepted size up never passes 0x7FFFFFF0.
  if (bankSize > 0x7FFFFFF0u) in.Fail("the animation bank is too large");
  if (in.Ok() && bankSize != 0) {
    // The bank is restored in place later: it must lie apart from everything else.
    const uint32_t span = RoundUp(bankSize, kBankAlignment);
    // A size with an offset of 0 passes and leaves the state without a bank; Init tests both.
    if (in.serialize_ptr(record.bankBlob, span)) {
      in.start(record.bankBlob.get(), span);
    } else if (record.bankBlob) {
      in.Fail("the animation bank overlaps the state record");
    }
  }
  OperationRestore trees;
  std::vector<const Substate*> substates;
  if (in.Ok() && RestoreTransitions(in, record)) RestoreSubstates(in, record, substates);
  if (!in.Ok()) {
    SysPrintMsg("State: block refused\n");
    return {};
  }
  // Set only now: the destructor walks this count, so a refused state, still at 0, does not follow
  // offsets that were never restored.
  state->m_substateCount = count;
  return state;
}

bool State::Init(unsigned id) {
  auto& record = *reinterpret_cast<StateRecord*>(m_pBlock);
  m_id = id;
  if (record.bankSize != 0 && record.bankBlob) {
    m_pBank = AnimationBank::Load(record.bankBlob.get(), record.bankSize);
    if (!m_pBank) {
      SysPrintMsg("State: block refused: its animation bank does not load\n");
      return false;
    }
    record.bank.Set(m_pBank);
  }
  // Nameless sub-states cannot be found by name; of two with the same name the later index wins.
  for (unsigned i = 0; i < m_substateCount; ++i)
    if (const char* name = GetSubstate(i)->GetName()) m_substateNames[name] = i;
  if (record.transitions) PopulateTransitionTable(id);
  return true;
}

void State::PopulateTransitionTable(unsigned id) {
  TransitionTable* table = Transitions(*reinterpret_cast<StateRecord*>(m_pBlock));
  for (uint32_t i = 0; i < table->count; ++i) AddTransition2Table(id, table->Entries()[i].get());
}

void State::AddTransition2Table(unsigned id, TransitionData* transition) {
  RTRMotionGraph::Instance()->AddTransition(transition->m_to, transition->m_from, id, transition->m_substate);
}

void State::RegisterSubstates() {
  for (unsigned i = 0; i < m_substateCount; ++i) {
    Substate* substate = GetSubstate(i);
    TaskFactory::Instance()->RegisterFactory(m_id, substate->GetId(), substate);
  }
}

Substate* State::GetSubstate(unsigned index) const {
  if (index >= m_substateCount) return nullptr;
  return reinterpret_cast<StateRecord*>(m_pBlock)->Substates()[index].get();
}

StateHandle State::Load(const void* data, int32_t size, const char* name) {
  if (!data || size <= 0) {
    SysPrintMsg("State: no block to load\n");
    return {};
  }
  const BlockKey key{reinterpret_cast<uintptr_t>(data), uint32_t(size), Qel::CRC32::CalcMem(data, uint32_t(size), 0)};
  if (const auto it = TheMaps().data.find(key); it != TheMaps().data.end()) return it->second;
  StateHandle state = Restore(data, uint32_t(size));
  if (!state) return {};
  const bool named = name && *name;
  const std::string base = named ? BaseName(name, 4) : std::string();
  // The id keeps the name's case while the name map ignores it, so Walk and walk get different ids
  // but share one entry, held by the last loaded.
  if (!state->Init(named ? Qel::CRC32::CalcString(base.c_str()) : key.crc)) return {};
  // Entered only after Init succeeds, so a refused block is tried afresh on the next call.
  TheMaps().data[key] = state;
  if (named) {
    TheMaps().nameRecord[state.get()] = base;
    TheMaps().names[Qel::CRC32::CalcIString(base.c_str())] = state.get();
  }
  state->RegisterSubstates();
  return state;
}

StateHandle State::Load(const char* name) {
  if (!name) return {};
  const auto& names = TheMaps().names;
  const auto it = names.find(Qel::CRC32::CalcIString(BaseName(name, 5).c_str()));
  return it == names.end() ? StateHandle() : StateHandle(it->second);
}

void State::UnloadAll() {
  Maps& maps = TheMaps();
  // The maps of plain pointers go first, as clearing data may destroy the states they name. A
  // state held elsewhere survives and Owning still finds it, but Load no longer does.
  maps.names.clear();
  maps.nameRecord.clear();
  maps.data.clear();
}

int State::GetSubstateIndex(const char* name) const {
  // 0 comes back even when the state has no sub-states; GetSubstate(0) is then null.
  if (!name || !*name) return 0;
  const auto it = m_substateNames.find(name);
  if (it != m_substateNames.end()) return int(it->second);
  SysPrintMsg("Could not find substate: %s.\n", name);
  return -1;
}

// The factory reads the trees in the copy while their sub-states are registered.
State::~State() {
  // Must run before the block is freed, as GetId reads the name and the records lie in the copy.
  for (unsigned i = 0; i < m_substateCount; ++i) {
    Substate* substate = GetSubstate(i);
    TaskFactory::Instance()->UnregisterFactory(m_id, substate->GetId(), substate);
  }
  TheMaps().live.erase(m_pBlock);
  ZNK_free(m_pBlock);
}

}  // namespace Dornal::Character
