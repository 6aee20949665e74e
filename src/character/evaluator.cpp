#include "character/evaluator.h"

#include <cstring>

#include "character/rawchannels.h"

namespace Dornal::Character {

namespace {

// The restorers of every channel class, here with the restoring itself: a program that can
// restore a channel has every class registered, whatever else it links.
RegisterSerializable<F1Channel> g_RS_F1Channel;
RegisterSerializable<F3Channel> g_RS_F3Channel;
RegisterSerializable<F4Channel> g_RS_F4Channel;

}  // namespace

const Evaluator::Operations* Evaluator::GetOperations() const {
  const IRegisterSerializable* record = Class();
  return record ? static_cast<const Operations*>(record->ClassOperations()) : nullptr;
}

const Evaluator::Operations& Evaluator::Ops() const {
  // The class word of a restored object holds its record's 32-bit address.
  uint32_t word;
  std::memcpy(&word, m_classWord, sizeof word);
  const auto* record = reinterpret_cast<const IRegisterSerializable*>(uintptr_t(word));
  return *static_cast<const Operations*>(record->ClassOperations());
}

void Evaluator::RestoreChannel(Serialize::In& in, Ptr32<Serializable>& member, Family family) {
  in << member;
  if (!in.Ok()) return;
  if (!member) {
    in.Fail("a channel is missing");
    return;
  }
  const Operations* operations = static_cast<const Evaluator*>(member.get())->GetOperations();
  if (!operations) {
    in.Fail("a channel's class is no channel class");
  } else if (operations->family != family) {
    in.Fail("a channel is of the wrong family");
  }
}

}  // namespace Dornal::Character
