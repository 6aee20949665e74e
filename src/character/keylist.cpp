/*
 * Reads frame numbers straight from the stored bytes and turns a time into the two keys around it.
 * Lists must pass Serialize first: Get divides by the gap between neighbouring keys, which
 * strictly increasing frames keep above zero.
 */
#include "character/keylist.h"

#include <cmath>

#include "character/sharing_local.h"

namespace Dornal::Character {

uint16_t KeyList::GetFrame(uint32_t key) const {
  return corelib::LoadBE<uint16_t>(reinterpret_cast<const unsigned char*>(this) + 6 + 2 * size_t(key));
}

void KeyList::Serialize(Serialize::In& in) {
  if (GetCount() == 0) {
    in.Fail("a key list without keys");
    return;
  }
  for (uint32_t key = 1; key < GetCount(); ++key) {
    if (GetFrame(key) <= GetFrame(key - 1)) {
      in.Fail("a key list whose frames do not increase");
      return;
    }
  }
}

bool KeyList::operator==(const KeyList& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (uint32_t key = 0; key < GetCount(); ++key)
    if (GetFrame(key) != other.GetFrame(key)) return false;
  return true;
}

KeyList* KeyList::Substitution() { return Substitute(this); }

// The search runs from the first key on every call; times outside the list clamp to its ends.
void KeyList::Get(float time, Evaluator::Timestamp& at) const {
  const uint32_t count = GetCount();
  at.time = time;
  if (count <= 1) {
    at.key0 = at.key1 = 0;
    at.fraction = 0.0f;
    return;
  }
  // The last key's own time needs no search: it is the final pair at fraction 1.
  if (time == Get(count - 1)) {
    at.key0 = count - 2;
    at.key1 = count - 1;
    at.fraction = 1.0f;
    return;
  }
  // With frames 0, 10 and 20, frame 15's time stops at i = 1 and gives keys 1 and 2 at about 0.5.
  uint32_t i = 0;
  while (i + 1 < count - 1 && Get(i + 1) < time) ++i;
  at.key0 = i;
  at.key1 = i + 1;
  float fraction = (time - Get(i)) / (Get(i + 1) - Get(i));
  // A time that is not a number ends here, at the first key.
  if (std::isnan(fraction)) fraction = 0.0f;
  at.fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
}

}  // namespace Dornal::Character
