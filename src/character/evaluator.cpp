#include "character/evaluator.h"

#include <cstring>

#include "character/keylist.h"
#include "character/rawchannels.h"
#include "character/rotationcodecs_local.h"
#include "character/scalarcodecs_local.h"
#include "corelib/bytereader.h"

namespace Dornal::Character {

namespace {

// The restorers of every channel class and of the animation data that holds them, here with the
// restoring itself: a program that can restore a channel has every class registered, whatever
// else it links.
RegisterSerializable<AnimationData> g_RS_AnimationData;
RegisterSerializable<KeyList> g_RS_KeyList;
RegisterSerializable<F1Channel> g_RS_F1Channel;
RegisterSerializable<F3Channel> g_RS_F3Channel;
RegisterSerializable<F4Channel> g_RS_F4Channel;
RegisterSerializable<F1Constant> g_RS_F1Constant;
RegisterSerializable<F3Constant> g_RS_F3Constant;
RegisterSerializable<F1Linear> g_RS_F1Linear;
RegisterSerializable<F1Cubic> g_RS_F1Cubic;
RegisterSerializable<F1Quant8> g_RS_F1Quant8;
RegisterSerializable<F1Quant16> g_RS_F1Quant16;
RegisterSerializable<F4Constant> g_RS_F4Constant;
RegisterSerializable<F4SingleAxis> g_RS_F4SingleAxis;
RegisterSerializable<F4Smallest3> g_RS_F4Smallest3;
RegisterSerializable<F4StoreXYZ> g_RS_F4StoreXYZ;
RegisterSerializable<F4StoreYZW> g_RS_F4StoreYZW;
RegisterSerializable<F4StoreXZW> g_RS_F4StoreXZW;
RegisterSerializable<F4StoreXYW> g_RS_F4StoreXYW;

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

const Evaluator::Operations* Evaluator::OperationsOfClass(int32_t classId) {
  const IRegisterSerializable* record = IRegisterSerializable::Find(classId);
  return record ? static_cast<const Operations*>(record->ClassOperations()) : nullptr;
}

// A new target's class is checked before it is restored: restoring another class first could
// reach back into a vector channel whose axes still hold offsets.
void Evaluator::RestoreChannel(Serialize::In& in, Ptr32<Serializable>& member, Family family) {
  const uint32_t offset = corelib::LoadBE<uint32_t>(member.bytes);
  if (offset != 0 && corelib::RangeInside(in.Size(), offset, 4) && !in.serialized(in.Block() + offset)) {
    const Operations* operations = OperationsOfClass(corelib::LoadBE<int32_t>(in.Block() + offset));
    if (operations && operations->family != family) {
      in.Fail("a channel is of the wrong family");
      return;
    }
    if (!operations && IRegisterSerializable::Find(corelib::LoadBE<int32_t>(in.Block() + offset))) {
      in.Fail("a channel's class is no channel class");
      return;
    }
  }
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
