// Member set and lookup of the script objects' member hash on tables of 8 to 64 members, next to
// std::unordered_map over case-folded std::string keys doing the same work. Sets start from an
// empty table of capacity 8 (growth included) each pass; lookups query every member of a filled
// table through names spelled in another letter case, as scripts often do.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/alloc.h"
#include "uimovie/nativehash.h"
#include "uimovie/qelstring.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxprimitives.h"

namespace {

void* BenchAlloc(unsigned size) { return ZNK_alloc("uimovie bench", size, ZNK_ALLOC_STD); }
void BenchFree(void* block) { ZNK_free(block); }
void BenchFreeSized(void* block, unsigned) { ZNK_free(block); }

struct Runtime {
  Runtime() {
    gVyxFuncs.memAlloc = BenchAlloc;
    gVyxFuncs.memFree = BenchFree;
    gVyxFuncs.memFreeSized = BenchFreeSized;
    QelStringC::sVyxCallbacks = &gVyxFuncs;
    // Values pinned at the highest count: the tables' releases never kill them.
    value = VyxInteger::Create(1);
    value->setRefCount(VyxValue::kMaxRefCount);
  }
  VyxValue* value;
};

Runtime& Rt() {
  static Runtime runtime;
  return runtime;
}

// Member names as scripts write them, and the same names in upper case for the queries.
struct Names {
  std::vector<QelStringC> keys;
  std::vector<QelStringC> queries;
  std::vector<std::string> keyTexts;
  std::vector<std::string> queryTexts;
};

const Names& NamesOf(int count) {
  static std::unordered_map<int, Names> made;
  Names& names = made[count];
  if (names.keys.empty()) {
    static const char* const kStems[] = {"score", "_x", "onPress", "itemName", "visible", "count", "label", "target"};
    for (int i = 0; i < count; ++i) {
      std::string key = std::string(kStems[i % 8]) + std::to_string(i);
      std::string query = key;
      for (char& c : query) c = char(std::toupper(static_cast<unsigned char>(c)));
      names.keys.emplace_back(key.c_str());
      names.queries.emplace_back(query.c_str());
      names.keyTexts.push_back(key);
      names.queryTexts.push_back(query);
    }
  }
  return names;
}

std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
  }
  return folded;
}

void BM_NativeHashSet(benchmark::State& state) {
  VyxValue* value = Rt().value;
  const Names& names = NamesOf(int(state.range(0)));
  for (auto _ : state) {
    VyxNativeHash hash(8);
    for (const QelStringC& key : names.keys) hash.Set(&key, value);
    benchmark::DoNotOptimize(hash.GetFirstItem());
    hash.ClearData();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NativeHashSet)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

void BM_UnorderedMapSet(benchmark::State& state) {
  VyxValue* value = Rt().value;
  const Names& names = NamesOf(int(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, VyxValue*> map;
    for (const std::string& key : names.keyTexts) map[Folded(key)] = value;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapSet)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

void BM_NativeHashLookup(benchmark::State& state) {
  VyxValue* value = Rt().value;
  const Names& names = NamesOf(int(state.range(0)));
  VyxNativeHash hash(8);
  for (const QelStringC& key : names.keys) hash.Set(&key, value);
  for (auto _ : state) {
    for (const QelStringC& query : names.queries) benchmark::DoNotOptimize(hash.Lookup(&query));
  }
  hash.ClearData();
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NativeHashLookup)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

void BM_UnorderedMapLookup(benchmark::State& state) {
  VyxValue* value = Rt().value;
  const Names& names = NamesOf(int(state.range(0)));
  std::unordered_map<std::string, VyxValue*> map;
  for (const std::string& key : names.keyTexts) map[Folded(key)] = value;
  for (auto _ : state) {
    for (const std::string& query : names.queryTexts) benchmark::DoNotOptimize(map.find(Folded(query)));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
