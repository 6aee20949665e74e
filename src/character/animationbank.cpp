/*
 * Restores a bank inside its own memory block and looks animations up in it by index or by name
 * CRC. Loading checks the sizes before anything is read through them, then restores the entries
 * one by one. The class check made there is what the later lookups rely on when they cast without
 * testing.
 */
#include "character/animationbank.h"

#include "corelib/sysprint.h"

namespace Dornal::Character {

AnimationBank* AnimationBank::g_pBank = nullptr;

Serialize::In& operator<<(Serialize::In& in, AnimationBank& bank) {
  bank.m_refCount = 0;
  for (unsigned i = 0; i < bank.GetCount() && in.Ok(); ++i) {
    Ptr32<Serializable>& slot = bank.Entries()[i].data;
    in << slot;
    if (!in.Ok()) break;
    if (!slot) {
      in.Fail("a bank entry without its animation");
    } else if (!slot->As<AnimationData>()) {
      in.Fail("a bank entry's object is no animation");
    }
  }
  return in;
}

AnimationBank* AnimationBank::Load(void* block, uint32_t size) {
  // The header must fit before its entry count can be read; only then can the entries be measured,
  // 3 of them needing 8 * 3 + 12 = 36 bytes.
  if (!block || size < sizeof(AnimationBank)) {
    SysPrintMsg("AnimationBank: block refused: shorter than its header\n");
    return nullptr;
  }
  auto* bank = static_cast<AnimationBank*>(block);
  if (Sizing(bank->GetCount()) > size) {
    SysPrintMsg("AnimationBank: block refused: shorter than its entries\n");
    return nullptr;
  }
  Serialize::In in(block, size);
  if (!in.Ok()) return nullptr;
  in.start(block, Sizing(bank->GetCount()));
  in << *bank;
  return in.Ok() ? bank : nullptr;
}

const AnimationData* AnimationBank::GetData(unsigned index) const {
  if (index >= GetCount()) return nullptr;
  return static_cast<const AnimationData*>(Entries()[index].data.get());
}

const AnimationData* AnimationBank::Find(unsigned crc) const {
  unsigned low = 0, high = GetCount();
  while (low < high) {
    // The range excludes high. With CRCs 10, 20 and 30, a search for 25 tries 20, then 30, and
    // ends empty at low = high = 2.
    const unsigned middle = low + (high - low) / 2;
    const unsigned at = GetCRC(middle);
    if (at == crc) return GetData(middle);
    if (at < crc) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

}  // namespace Dornal::Character
