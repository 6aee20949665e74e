// Expression evaluations per second through the reaction scripting's entry point, beside a bare
// protected call of the same compiled function in the same state: the difference is the glue's
// cost (client, stack bookkeeping, profiling scope, collector check).
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "anim/control/gamelua.h"
#include "anim/pose/choreographer.h"
#include "character/luascript.h"
#include "testing/low_memory.h"

namespace {

// Answers every global with the same value, as the game objects do.
class BenchClient : public Dornal::Anim::Pose::ChoreographerClient {
 public:
  Dornal::Character::Skeleton* GetSkeleton() override { return nullptr; }
  void GetPosition(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  float GetOrientation() const override { return 0.0f; }
  void SetPosition(const CVector3&) override {}
  void SetOrientation(float) override {}
  void GetTMLocalToWorld(CMatrix&) const override {}
  float GetValue(const char*) const override { return 0.5f; }
  int32_t EvaluateScript(const char*, unsigned, const char*) override { return 0; }
  float EvaluateExpr(LuaScript&, const char*) override { return 0.0f; }
};

// A blend weight of the usual shape: arithmetic over a query and a global the client answers.
constexpr char kExpression[] = "math.min(1, math.max(0, GetMMGBlendParamX() + speed * 2))";

LuaScript CompiledExpression(BenchClient& client) {
  const std::vector<u8> bytes(kExpression, kExpression + sizeof kExpression);
  const std::span<u8> block = tools::LowCopy(bytes);
  LuaScript script{};
  script.m_code.Set(block.data());
  script.m_codeSize = uint32_t(bytes.size());
  LUAEvaluateExpr(&client, script, "bench");
  return script;
}

void BM_EvaluateExpr(benchmark::State& state) {
  LUAInit();
  BenchClient client;
  LuaScript script = CompiledExpression(client);
  float sum = 0.0f;
  for (auto _ : state) sum += LUAEvaluateExpr(&client, script, "bench");
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  LUAShutdown();
}
BENCHMARK(BM_EvaluateExpr);

void BM_BarePcall(benchmark::State& state) {
  LUAInit();
  BenchClient client;
  LuaScript script = CompiledExpression(client);
  lua_State* L = LUAGetState();
  const int reference = int(uint32_t(script.m_function));
  double sum = 0.0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    lua_pcall(L, 0, 1, 0);
    sum += lua_tonumber(L, -1);
    lua_settop(L, 0);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  LUAShutdown();
}
BENCHMARK(BM_BarePcall);

}  // namespace

BENCHMARK_MAIN();
