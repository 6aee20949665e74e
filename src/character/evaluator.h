#pragma once
// Channels: in-place objects of animation and skeleton blocks that write one animated value at a
// position in time: one float (scalar family), a position x, y, z, 1.0 (vector family) or a
// rotation quaternion x, y, z, w (rotation family). A channel's stored class id picks its codec;
// its class record carries the family's table of operations, so evaluating never tests a type.

#include <cstdint>

#include "character/animationdata_local.h"
#include "system/serialize.h"

namespace Dornal::Character {

// Scales every tolerance the codecs accept values within.
extern float g_compressionToleranceScalar;

struct AnimationData::Evaluator : Serializable {
  // Where in an animation a channel is evaluated.
  struct Timestamp {
    float time;     // seconds from the start
    uint32_t key0;  // the key at or before the time
    uint32_t key1;  // the following key (key0 for a one-key list)
    float fraction;
  };
  // Still poses are evaluated at the zero timestamp.
  static constexpr Timestamp kZero{0.0f, 0, 0, 0.0f};

  enum class Family { kScalar, kVector, kRotation };
  // Floats each family writes.
  static constexpr int kOutputFloats[] = {1, 4, 4};

  struct Operations {
    Family family;
    void (*evaluate)(const Evaluator& self, const Timestamp& at, float* out);
    // The compressed replacement, or the channel itself.
    Evaluator* (*optimize)(Evaluator& self);
    bool (*isConstant)(const Evaluator& self);
    // True when the channel can be evaluated at every key of a list of that many keys: its own
    // key count is that count, or it keeps no keys.
    bool (*fitsKeys)(const Evaluator& self, uint32_t count);
  };

  // The operations of a restored channel; null for anything that is not one.
  const Operations* GetOperations() const;
  // The operations of the class with that stored class id; null for no channel class.
  static const Operations* OperationsOfClass(int32_t classId);
  // A channel of another family, or no channel at all, is refused (In::Fail).
  static void RestoreChannel(Serialize::In& in, Ptr32<Serializable>& member, Family family);

  // Only for channels reached through a block that loaded, or made by a codec: those are
  // restored and checked to be channels.
  void Evaluate(const Timestamp& at, float* out) const { Ops().evaluate(*this, at, out); }
  Evaluator* Optimize() { return Ops().optimize(*this); }
  bool IsConstant() const { return Ops().isConstant(*this); }
  bool FitsKeys(uint32_t count) const { return Ops().fitsKeys(*this, count); }

  // The base behaviours, for classes that keep them.
  static Evaluator* KeepSelf(Evaluator& self) { return &self; }
  static bool NotConstant(const Evaluator&) { return false; }

 private:
  const Operations& Ops() const;
};

using Evaluator = AnimationData::Evaluator;

}  // namespace Dornal::Character
