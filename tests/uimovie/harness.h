#pragma once
// Test harness of the movie runtime: a recording callback table and a fixture that brings up
// the parts of the runtime that exist, the way the runtime's start-up does.
//
// The allocation slots take memory from the arena with ZNK_alloc (below 4 GiB, as image words
// that hold value pointers need) and keep every live block with its size, so a test sees leaks,
// foreign frees and frees with the wrong size. Slot 5 keeps the printed lines, slot 15 the
// extern variables set, slots 30, 31 and 32 the drawing calls in order.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "system/alloc.h"
#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxrenderingcontext.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"
#include "uimovie/vyxvaluevector.h"

namespace vyxtest {

// One drawing call: slot 30 (the matrix), 31 (the colour transform) or 32 (unit and operation).
struct DrawCall {
  int slot;
  VyxMatrix matrix;
  VyxCXForm cxform;
  void* unit;
  int operation;
};

struct Recorder {
  std::vector<DrawCall> draws;                                  // slots 30-32
  std::unordered_map<void*, unsigned> live;                     // block -> size asked for
  std::vector<std::string> lines;                               // slot 5
  std::vector<std::pair<std::string, std::string>> externSets;  // slot 15
};

inline Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}

inline void* HarnessAlloc(unsigned size) {
  void* block = ZNK_alloc("uimovie test", size, ZNK_ALLOC_STD);
  EXPECT_NE(block, nullptr);
  EXPECT_LT(reinterpret_cast<uintptr_t>(block), uintptr_t(1) << 32);
  Rec().live[block] = size;
  return block;
}

inline void HarnessFree(void* block) {
  if (!block) return;
  auto it = Rec().live.find(block);
  if (it == Rec().live.end()) {
    ADD_FAILURE() << "free of a block the runtime does not hold: " << block;
    return;
  }
  Rec().live.erase(it);
  ZNK_free(block);
}

inline void HarnessFreeSized(void* block, unsigned size) {
  auto it = Rec().live.find(block);
  if (it != Rec().live.end()) {
    EXPECT_EQ(it->second, size) << "sized free with another size";
  }
  HarnessFree(block);
}

inline void HarnessPrint(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Rec().lines.emplace_back(line);
}

inline void HarnessSetExtern(const char* name, const char* value) { Rec().externSets.emplace_back(name, value); }

inline void HarnessSetMatrix(VyxMatrix* matrix) { Rec().draws.push_back({30, *matrix, {}, nullptr, 0}); }
inline void HarnessSetCXForm(VyxCXForm* cxform) { Rec().draws.push_back({31, {}, *cxform, nullptr, 0}); }
inline void HarnessDrawUnit(void* unit, VyxMaskRenderOperation operation) {
  Rec().draws.push_back({32, {}, {}, unit, int(operation)});
}

// A shape drawn: its unit, the mask operation, and the matrix and colour transform last handed
// over before it.
struct DrawnUnit {
  void* unit;
  int operation;
  VyxMatrix matrix;
  VyxCXForm cxform;
};
inline std::vector<DrawnUnit> DrawnUnits() {
  std::vector<DrawnUnit> drawn;
  VyxMatrix matrix{1, 0, 0, 1, 0, 0};
  VyxCXForm cxform{{1, 1, 1, 1}, {0, 0, 0, 0}};
  for (const DrawCall& call : Rec().draws) {
    if (call.slot == 30) matrix = call.matrix;
    if (call.slot == 31) cxform = call.cxform;
    if (call.slot == 32) drawn.push_back({call.unit, call.operation, matrix, cxform});
  }
  return drawn;
}

inline VyxUserFunctions RecordingTable() {
  VyxUserFunctions table;
  table.memAlloc = HarnessAlloc;
  table.memFree = HarnessFree;
  table.memFreeSized = HarnessFreeSized;
  table.DebugPrint = HarnessPrint;
  table.setExternVariable = HarnessSetExtern;
  table.SetVertexMatrix = HarnessSetMatrix;
  table.SetColourTransform = HarnessSetCXForm;
  table.drawRenderingUnit = HarnessDrawUnit;
  return table;
}

inline size_t LiveBlocks() { return Rec().live.size(); }

// Brings up the callback table, the release vector, the string pool and the collector as the
// runtime's start-up does, and takes them down again after the test as its shutdown does; no
// block may outlive the test.
class VyxHarness : public ::testing::Test {
 protected:
  static constexpr int kReleaseVectorSize = 256;
  static constexpr int kStringPoolSize = 1024;

  void SetUp() override {
    Rec() = Recorder();
    gVyxFuncs = RecordingTable();
    QelStringC::sVyxCallbacks = &gVyxFuncs;
    gpValuesToRelease = new VyxValueVector(kReleaseVectorSize);
    StringPool::Initialize(kStringPoolSize);
    VyxInitializeGC();
    gbGarbageCollectThisFrame = 0;
    VyxValue::sbSuspendRefcountDeletions = 0;
    VyxSetSwfVersion(6);
  }

  void TearDown() override {
    // The class methods are cached in statics: give them back before the collector frees every
    // value, or the next test's shutdown releases what this one freed.
    VyxArray::CleanNativeFunctions();
    VyxGC::CleanAll();
    StringPool::Teardown();
    Drain();
    StringPool::ClearTemporaryPool();
    delete gpValuesToRelease;
    gpValuesToRelease = nullptr;
    QelStringC::sVyxCallbacks = nullptr;
    EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
    EXPECT_EQ(LiveBlocks(), 0u) << "blocks outlived the test";
    gVyxFuncs = VyxUserFunctions();
  }

  static void Drain() { gpValuesToRelease->ReleaseValues(); }

  // An empty release vector of the given capacity, the values it held left as they are.
  static void RenewReleaseVector(int capacity) {
    delete gpValuesToRelease;
    gpValuesToRelease = new VyxValueVector(capacity);
  }
};

// A value of any type index with no behaviour of its own, for the texts and predicates that go
// by type alone.
class TypedValue final : public VyxValueNoGC {
 public:
  explicit TypedValue(uint32_t type) : VyxValueNoGC(VyxVirtualFunctionTable_Indices(type)) {}
};

}  // namespace vyxtest
