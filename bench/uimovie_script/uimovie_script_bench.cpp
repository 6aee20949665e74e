// Script loops run by the action interpreter, side by side with the same loops in Lua 5.1: a
// loop summing 1 to 1,000,000 in timeline variables, and one reading and writing a member of an
// object. Each stream is assembled and resolved once; every iteration runs it as a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "system/alloc.h"
#include "tests/uimovie_asm/arenamovie.h"
#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxvaluevector.h"
#include "writers/vyxmovietext.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// Times whole runs of two counting loops on the action interpreter and on Lua. Script assembles
// the stream text, places it in a movie image and resolves it; RunScript then runs it against the
// holder that World made, while RunLua takes the Lua chunks. World must exist before a stream
// runs, because it installs the memory hooks and initialises the shared interpreter. Assembly,
// resolution and Lua compilation stay outside the timed loops.
void* Alloc(unsigned size) { return ZNK_alloc("uimovie script bench", size, ZNK_ALLOC_STD); }
void Free(void* block) { ZNK_free(block); }
void FreeSized(void* block, unsigned) { ZNK_free(block); }
void Print(const char* format, ...) { (void)format; }

// SetVariable takes the value from the top of the stack and the name beneath it, so "s" is pushed
// before the operands of Add2. The loop leaves when i > 1000000, so the body runs for i = 1 to
// 1000000 and s goes 0, 1, 3, 6 and on. Both variables are set again at the start, so every run
// repeats the same work.
const char kSumLoop[] = R"(Push "s", 0
SetVariable
Push "i", 1
SetVariable
loop:
PushStringGetVar "i"
Push 1000000
Greater
BranchIfTrue done
Push "s"
PushStringGetVar "s"
PushStringGetVar "i"
Add2
SetVariable
Push "i"
PushStringGetVar "i"
Increment
SetVariable
BranchAlways loop
done:
)";

// InitObject with a count of 0 leaves an empty object above the name "o". SetMember needs object,
// name and value in that order, so "o" is fetched twice per pass: once as the target kept beneath,
// once to read x.
const char kMemberLoop[] = R"(Push "o", 0
InitObject
SetVariable
PushStringGetVar "o"
Push "x", 0
SetMember
Push "i", 1
SetVariable
loop:
PushStringGetVar "i"
Push 1000000
Greater
BranchIfTrue done
PushStringGetVar "o"
Push "x"
PushStringGetVar "o"
PushStringGetMember "x"
PushStringGetVar "i"
Add2
SetMember
Push "i"
PushStringGetVar "i"
Increment
SetVariable
BranchAlways loop
done:
)";

// Without local, these names are Lua globals, so each access is a table lookup and not a register
// read.
const char kLuaSumLoop[] = "s = 0 i = 1 while i <= 1000000 do s = s + i i = i + 1 end";
const char kLuaMemberLoop[] = "o = {} o.x = 0 i = 1 while i <= 1000000 do o.x = o.x + i i = i + 1 end";

// The script world, a level-0 movie holder and the interpreter, made once for the program.
struct World {
  World() {
    gVyxFuncs.memAlloc = Alloc;
    gVyxFuncs.memFree = Free;
    gVyxFuncs.memFreeSized = FreeSized;
    gVyxFuncs.DebugPrint = Print;
    QelStringC::sVyxCallbacks = &gVyxFuncs;
    gpValuesToRelease = new VyxValueVector(256);
    StringPool::Initialize(1024);
    VyxInitializeGC();
    VyxValueInitialize();
    VyxInitParmsT parms;
    if (!gVyxActionInterpreter.initialize(parms)) std::abort();
    holder = new VyxCIH(kVyxTypeCIHMovie, nullptr, "");
    // This reference is never dropped, so the raw pointer handed to runStream stays valid for
    // every script.
    holder->AddRef();
    gpPool = new VyxAnimationPoolData(parms);
    gpPool->getRootDisplayList().getState()->insert(0, holder);
  }
  VyxCIH* holder;
};

// Built on the first call, so a run filtered to the Lua benchmarks never sets it up.
World& TheWorld() {
  static World world;
  return world;
}

// An assembled frame placed in the arena and resolved; kept for the program's length.
struct Script {
  explicit Script(const char* actions) {
    tools::VyxMovieImage image;
    std::string error;
    if (!tools::BuildVyxMovieText(std::string("frame\nactions {\n") + actions + "}\n", image, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    movie = std::make_unique<ArenaMovie>(image);
    stream = movie->image() + image.fields.at("stream0");
    constFile = VyxConstFile{movie->constants(), uint32_t(movie->constantsSize())};
    int counter = 0;
    if (!VyxActionInterpreter::resolveStream(stream, movie->image(), uint32_t(movie->imageSize()), &constFile,
                                             &counter)) {
      std::abort();
    }
  }
  // The body runs before the members are destroyed, so the stream is unresolved while the image it
  // lies in still exists.
  ~Script() {
    int counter = 0;
    VyxActionInterpreter::unresolveStream(stream, movie->image(), uint32_t(movie->imageSize()), &counter);
  }
  std::unique_ptr<ArenaMovie> movie;
  unsigned char* stream;
  VyxConstFile constFile;
};

void RunScript(benchmark::State& state, const char* actions) {
  World& world = TheWorld();
  Script script(actions);
  for (auto _ : state) {
    VyxActionSetup setup;
    const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
    gVyxActionInterpreter.runStream(script.stream, world.holder, -1);
    gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  }
}

void RunLua(benchmark::State& state, const char* source) {
  lua_State* lua = luaL_newstate();
  if (luaL_loadstring(lua, source) != 0) std::abort();
  // luaL_ref pops the compiled chunk. Each pass pushes it again and lua_pcall consumes it, keeping
  // no results, so the stack does not grow.
  const int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(lua, 0, 0, 0) != 0) std::abort();
  }
  lua_close(lua);
}

void BM_ScriptSumLoop(benchmark::State& state) { RunScript(state, kSumLoop); }
void BM_LuaSumLoop(benchmark::State& state) { RunLua(state, kLuaSumLoop); }
void BM_ScriptMemberLoop(benchmark::State& state) { RunScript(state, kMemberLoop); }
void BM_LuaMemberLoop(benchmark::State& state) { RunLua(state, kLuaMemberLoop); }

BENCHMARK(BM_ScriptSumLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSumLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptMemberLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaMemberLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
