#pragma once
// Placed level objects for tests: trigger objects of one class with a single integer field,
// their records laid out in memory below 4 GiB as a loaded property block holds them.

#include <cstring>
#include <deque>
#include <span>

#include "ai_script/triggerobject.h"
#include "tools/testing/low_memory.h"

namespace records::levelobjects {

struct Placed {
  int value;          // the integer field
  CVector3 position;  // rotation left at the identity unless `front` is given
  CVector3 front{0.0f, 1.0f, 0.0f};
};

// Trigger objects whose records carry `key` = value and the placement; they live as long as the
// returned container (the records' memory is never given back, as test blocks are not).
inline std::deque<TriggerObject> Make(int key, std::span<const Placed> objects) {
  struct ClassWithOneField {
    FlexPropClassFormat format;
    FlexPropFieldDesc field;
  };
  struct Record {
    FlexPropFormat format;
    le<int32_t> value;
  };
  std::span<u8> classBytes = tools::LowBlock(sizeof(ClassWithOneField));
  std::memset(classBytes.data(), 0, classBytes.size());
  auto* cls = reinterpret_cast<ClassWithOneField*>(classBytes.data());
  cls->format.length = int32_t(sizeof(ClassWithOneField));
  cls->format.numFields = 1;
  cls->field.key = key;
  cls->field.dataOffset = 0;
  std::deque<TriggerObject> out;
  for (const Placed& p : objects) {
    std::span<u8> bytes = tools::LowBlock(sizeof(Record));
    std::memset(bytes.data(), 0, bytes.size());
    auto* r = reinterpret_cast<Record*>(bytes.data());
    r->format.classFormat.Set(&cls->format);
    r->format.length = int32_t(sizeof(Record));
    // Upright: the right row is front x up.
    const CVector3 up(0.0f, 0.0f, 1.0f), right(p.front.y, -p.front.x, 0.0f);
    const float rows[12] = {right.x, right.y, right.z, p.front.x,    p.front.y,    p.front.z,
                            up.x,    up.y,    up.z,    p.position.x, p.position.y, p.position.z};
    for (int i = 0; i < 12; ++i) r->format.placement[i] = rows[i];
    r->value = p.value;
    out.emplace_back().m_prop = FlexProp(&r->format);
  }
  return out;
}

}  // namespace records::levelobjects
