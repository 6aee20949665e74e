#pragma once
// Placed level objects for the tests of the renderer's property classes and level-object classes:
// field records written into a property block, loaded as a level loads it, and each read through
// a trigger object of its own.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai_script/flexprop.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "tests/ai_script/fixture.h"
#include "writers/propertyblock.h"

namespace gfxtest {

class LevelObjects {
 public:
  explicit LevelObjects(std::vector<tools::PropFieldRecord> records) {
    tools::PropertyBlockWriter writer;
    for (tools::PropFieldRecord& record : records) writer.AddFieldRecord(std::move(record));
    m_block = std::make_unique<ArenaBlock>(writer.Build());
    m_loaded = LoadPropertyBPD(m_block->data(), m_block->size(), nullptr, 0, false);
    EXPECT_TRUE(m_loaded);
    m_triggers.resize(size_t(FlexPropDatabase::GetNumProperties()));
    for (size_t i = 0; i < m_triggers.size(); ++i) FlexPropDatabase::GetPropertyByIndex(int(i), m_triggers[i].m_prop);
  }
  ~LevelObjects() {
    if (m_loaded) FreePropertyMemory();
  }
  LevelObjects(const LevelObjects&) = delete;
  LevelObjects& operator=(const LevelObjects&) = delete;

  // Record i, in the order given.
  TriggerObject& operator[](size_t i) { return m_triggers.at(i); }
  size_t size() const { return m_triggers.size(); }

 private:
  std::unique_ptr<ArenaBlock> m_block;
  bool m_loaded = false;
  std::vector<TriggerObject> m_triggers;
};

}  // namespace gfxtest
