// The level's reaction scripting: expressions and state scripts run in the level's state, read the
// character through the query functions, and ask the character for globals they never define.

#include "anim/control/gamelua.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <map>
#include <string>
#include <vector>

#include "ai/damageevent.h"
#include "ai/runtimerigprivate.h"
#include "ai/soldierai.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "anim/pose/choreographer.h"
#include "character/luascript.h"
#include "object/animobject.h"
#include "object/soldierobject.h"
#include "platform/os/os_host.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "testing/low_memory.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"

namespace {

// Runs Lua expressions and state scripts through LUAEvaluateExpr and LUAEvaluateState and checks
// the number or choice that comes back. An expression travels as a LuaScript record that remembers
// its compiled function between calls, while a state script is plain text with a length. The
// client passed with a call is what undefined globals and the query functions read, so the tests
// swap a stub, a soldier, a prop, an avatar body and a held weapon to compare their answers. The
// fixture opens the shared Lua state before a test and closes it afterwards; the last test does
// this by hand. Script errors do not reach the caller except as a plain number, so they are
// detected from the captured debug print.
constexpr float kGlPi = 3.14159265f;
// A failed script and a script that made no choice can both return 0. Searching the printed text
// for this line is how the tests tell the two apart.
constexpr char kGlReported[] = "!!! The previous error was reported by the LUA subsystem !!!";

// Answers globals from its table (0 for any other name) and notes every name it was asked.
class GlClient : public Dornal::Anim::Pose::ChoreographerClient {
 public:
  Dornal::Character::Skeleton* GetSkeleton() override { return nullptr; }
  void GetPosition(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  float GetOrientation() const override { return 0.0f; }
  void SetPosition(const CVector3&) override {}
  void SetOrientation(float) override {}
  void GetTMLocalToWorld(CMatrix&) const override {}
  // The name is noted before the lookup, so unknown names are recorded too. The lookup uses find
  // because the method is const and indexing the map would insert a missing name.
  float GetValue(const char* name) const override {
    m_asked.emplace_back(name);
    const auto found = m_values.find(name);
    return found == m_values.end() ? 0.0f : found->second;
  }
  // The tests call the LUAEvaluate functions themselves and pass this object as the client, so
  // neither of these two is a way into the scripting here.
  int32_t EvaluateScript(const char*, unsigned, const char*) override { return 0; }
  float EvaluateExpr(LuaScript&, const char*) override { return 0.0f; }

  std::map<std::string, float> m_values;
  // Grows in the order of the questions and is not cleared between expressions. It is mutable
  // because GetValue, which fills it, is const.
  mutable std::vector<std::string> m_asked;
};

// A multiplayer body: the character object it is is its own choreographer client.
using GlAvatar = CAvatarBody;

// An expression record over its code (with the NUL the data stores), in memory a record may
// point into.
LuaScript GlExpression(const std::string& code) {
  // The local vector is gone when this function returns, so the record has to point at the block
  // from LowCopy and not at these bytes.
  std::vector<u8> bytes(code.begin(), code.end());
  bytes.push_back(0);
  const std::span<u8> block = tools::LowCopy(bytes);
  LuaScript script{};
  script.m_code.Set(block.data());
  // The size counts the closing NUL: the five characters of "1 + 1" give a size of 6.
  script.m_codeSize = uint32_t(bytes.size());
  // Zero marks a record that has not been compiled. Evaluation stores its result here, which is
  // why a test about compiling once must hold on to one record.
  script.m_function = 0u;
  return script;
}

// Gives each test a Lua state of its own, so a global or a compiled function left by one test
// cannot change the result of another.
class GlScripting : public testing::Test {
 protected:
  void SetUp() override { LUAInit(); }
  void TearDown() override {
    LUAShutdown();
    OSHostSetVerbose(false);
  }

  // Builds a new record for each call, so the text is compiled afresh each time. Tests of what a
  // record remembers call LUAEvaluateExpr with their own record.
  float Expr(Dornal::Anim::Pose::ChoreographerClient* client, const std::string& code) {
    LuaScript script = GlExpression(code);
    return LUAEvaluateExpr(client, script, "test");
  }
  // The length leaves out the terminating NUL, unlike the size stored in an expression record.
  int State(Dornal::Anim::Pose::ChoreographerClient* client, const std::string& text) {
    return LUAEvaluateState(client, text.data(), int(text.size()), "test");
  }
  // Runs the call with the debug print on and returns what it printed.
  template <class F>
  std::string Printed(F call) {
    // The debug print has to be on before the call, or an error would leave nothing to capture.
    // GoogleTest allows one stderr capture at a time, so calls to Printed must not be nested.
    OSHostSetVerbose(true);
    testing::internal::CaptureStderr();
    call();
    std::string text = testing::internal::GetCapturedStderr();
    OSHostSetVerbose(false);
    return text;
  }

  GlClient m_client;
};

TEST_F(GlScripting, GlobalsTheScriptNeverDefinedAskTheClient) {
  EXPECT_EQ(Expr(&m_client, "undefinedThing * 2"), 0.0f);
  m_client.m_values["speed"] = 3.0f;
  EXPECT_EQ(Expr(&m_client, "speed * 2"), 6.0f);
  // One question for each of the two expressions, in order. The first was answered with 0, so a
  // script cannot tell an unknown name from a value that happens to be 0.
  EXPECT_EQ(m_client.m_asked, (std::vector<std::string>{"undefinedThing", "speed"}));
  // The math library is open; nothing else is.
  EXPECT_EQ(Expr(&m_client, "math.floor(2.5) + math.max(1, 4)"), 6.0f);
  // A string that reads as a number counts; any other value is 0.
  EXPECT_EQ(Expr(&m_client, "'12'"), 12.0f);
  EXPECT_EQ(Expr(&m_client, "'twelve'"), 0.0f);
  EXPECT_EQ(Expr(&m_client, "nil"), 0.0f);
  // The last of several results.
  EXPECT_EQ(Expr(&m_client, "1, 2"), 2.0f);
}

TEST_F(GlScripting, AnExpressionCompilesOnceAndKeepsItsOwnFunction) {
  LuaScript first = GlExpression("1 + 1");
  EXPECT_EQ(LUAEvaluateExpr(&m_client, first, "first"), 2.0f);
  const uint32_t reference = first.m_function;
  // Compared as a signed number, so a negative value kept in the unsigned field fails here just as
  // 0 does.
  EXPECT_GT(int32_t(reference), 0);
  // Another expression takes the global over; new code in the first record is not read again.
  LuaScript second = GlExpression("7");
  EXPECT_EQ(LUAEvaluateExpr(&m_client, second, "second"), 7.0f);
  // Turns the stored text from "1 + 1" into "9 + 1". Compiling it again would give 10, so the 2
  // expected next shows that the kept function ran, even though the second expression was compiled
  // in between.
  const_cast<uint8_t*>(first.GetCode())[0] = '9';
  EXPECT_EQ(LUAEvaluateExpr(&m_client, first, "first"), 2.0f);
  EXPECT_EQ(uint32_t(first.m_function), reference);
}

TEST_F(GlScripting, TheExpressionTextEndsAtItsCodeSize) {
  // No NUL within the record: the text stops at the stored size.
  std::vector<u8> bytes = {'4', '2', '0', '0'};
  const std::span<u8> block = tools::LowCopy(bytes);
  LuaScript script{};
  script.m_code.Set(block.data());
  // Two of the four bytes count, so the text is "42". Reading on past the size would give at least
  // 4200.
  script.m_codeSize = 2u;
  EXPECT_EQ(LUAEvaluateExpr(&m_client, script, "sized"), 42.0f);
  // A record with no code and a size of 0 is valid input and yields 0.
  LuaScript empty{};
  EXPECT_EQ(LUAEvaluateExpr(&m_client, empty, "empty"), 0.0f);
}

TEST_F(GlScripting, AFailingExpressionYieldsZeroAndIsNotTriedAgain) {
  // Leaves a working function behind in the shared global. If a failed compile went on to call
  // whatever was there, the broken expression would return 5 instead of 0.
  EXPECT_EQ(Expr(&m_client, "5"), 5.0f);
  LuaScript broken = GlExpression("+");
  const std::string first = Printed([&] { EXPECT_EQ(LUAEvaluateExpr(&m_client, broken, "broken"), 0.0f); });
  EXPECT_NE(first.find("broken"), std::string::npos) << first;
  EXPECT_NE(first.find(kGlReported), std::string::npos) << first;
  // The failure is remembered in the record: the second call still gives 0 but prints nothing, so
  // a broken expression evaluated repeatedly reports itself once.
  const std::string again = Printed([&] { EXPECT_EQ(LUAEvaluateExpr(&m_client, broken, "broken"), 0.0f); });
  EXPECT_EQ(again, "");
  // Code that replaces its own function, and a run-time error, give 0 as well.
  EXPECT_EQ(Expr(&m_client, "1 end luaGryveExpr = 5 --"), 0.0f);
  // The client answers 0 for the name, and calling a number is a run-time error in Lua. This text
  // compiles, so the failure comes from running it.
  EXPECT_EQ(Expr(&m_client, "undefinedThing()"), 0.0f);
}

// Lets the state grow only so many times more; shrinking and freeing always pass.
struct GlAllocLimit {
  // Lua hands an allocator its own data pointer on each call, so the original function and its
  // data have to be saved together and restored together.
  lua_Alloc original;
  void* originalData;
  // The number of growing requests still granted. A negative value means no limit, since counting
  // down from it moves away from 0.
  int growthsLeft;
};

// Follows Lua's allocator contract: returning null for a larger size means out of memory and
// leaves the old block valid. Lua relies on shrinking not to fail, so requests that do not grow go
// straight through, as does a free, whose new size is 0.
void* GlLimitedAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
  auto* limit = static_cast<GlAllocLimit*>(data);
  if (newSize > oldSize) {
    // Tests for exactly 0, which is what lets -1 serve as unlimited.
    if (limit->growthsLeft == 0) return nullptr;
    --limit->growthsLeft;
  }
  return limit->original(limit->originalData, block, oldSize, newSize);
}

// Out of memory at each step of the compile in turn: each attempt gives the error path and 0
// (the record is not tried again), never the end of the program, until the memory suffices.
TEST_F(GlScripting, AnExpressionCompiledOutOfMemoryYieldsZero) {
  lua_State* L = LUAGetState();
  ASSERT_NE(L, nullptr);
  GlAllocLimit limit{};
  limit.original = lua_getallocf(L, &limit.originalData);
  // The limit lives on this function's stack, so the original allocator has to be put back before
  // returning; otherwise the shutdown in TearDown would use a dead object. For that reason no
  // ASSERT, which returns early, may stand between here and the restoring call.
  lua_setallocf(L, GlLimitedAlloc, &limit);
  int failures = 0;
  bool compiled = false;
  // With a limit of 0 the first growth is refused, with 1 the second, and so on, which moves the
  // failure one allocation further each time. The bound of 200 ends the loop if the compile never
  // succeeds, and the check of compiled then fails.
  for (int growths = 0; growths < 200 && !compiled; ++growths) {
    // A fresh record is needed for each attempt because one that failed is not compiled again. It
    // is built before the limit is set.
    LuaScript script = GlExpression("2 + 3");
    limit.growthsLeft = growths;
    const float value = LUAEvaluateExpr(&m_client, script, "starved");
    compiled = value == 5.0f;
    if (compiled) break;
    ++failures;
    EXPECT_EQ(value, 0.0f);
    // Memory is available again for the second call, so its 0 can only come from the failure
    // remembered in the record.
    limit.growthsLeft = -1;  // no limit
    EXPECT_EQ(LUAEvaluateExpr(&m_client, script, "starved"), 0.0f) << "not compiled again";
  }
  lua_setallocf(L, limit.original, limit.originalData);
  EXPECT_TRUE(compiled);
  // Shows that the limit really took effect. Without a single failure the loop would have tested
  // nothing but an ordinary compile.
  EXPECT_GT(failures, 0);
  EXPECT_EQ(Expr(&m_client, "4 * 2"), 8.0f) << "the state still works";
}

TEST_F(GlScripting, PrecompiledChunksAreRefused) {
  // An escape character followed by "Lua" is the signature of a binary Lua chunk. The text after
  // it would define a function returning 3, so a result of 3 would mean that the chunk had been
  // accepted.
  LuaScript binary = GlExpression("\x1bLuaQ luaGryveExpr = function() return 3 end");
  const std::string printed = Printed([&] { EXPECT_EQ(LUAEvaluateExpr(&m_client, binary, "binary.expr"), 0.0f); });
  EXPECT_NE(printed.find("precompiled Lua chunk refused"), std::string::npos) << printed;
  EXPECT_NE(printed.find("binary.expr"), std::string::npos) << printed;
  // A refusal counts as a failed compile: the same record is not tried again and prints nothing
  // the second time.
  EXPECT_EQ(Printed([&] { LUAEvaluateExpr(&m_client, binary, "binary.expr"); }), "");

  const std::string state = "\x1bLuaQ SetStateChoice(3)";
  const std::string refused =
      Printed([&] { EXPECT_EQ(LUAEvaluateState(&m_client, state.data(), int(state.size()), "binary.state"), 0); });
  EXPECT_NE(refused.find("precompiled Lua chunk refused"), std::string::npos) << refused;
  EXPECT_NE(refused.find("binary.state"), std::string::npos) << refused;
}

// The result is the last choice stored before the script ended or failed, cut toward zero and held
// to the int range. The cases share one Lua state, and the script that sets nothing runs right
// after one that chose 5, so its 0 also shows that an old choice is not carried over.
TEST_F(GlScripting, StateScriptsReturnTheChoiceTheySet) {
  struct Case {
    const char* script;
    int choice;
    bool error;
  };
  const Case cases[] = {
      {"SetStateChoice(2.9)", 2, false},
      {"SetStateChoice(-2.9)", -2, false},
      {"SetStateChoice('3')", 3, false},
      {"SetStateChoice(1) SetStateChoice(5)", 5, false},
      {"local x = 1", 0, false},
      {"SetStateChoice(1e300)", INT32_MAX, false},
      {"SetStateChoice('abc')", 0, true},
      {"SetStateChoice()", 0, true},
      {"SetStateChoice(1, 2)", 0, true},
      // A choice set before the error stands.
      {"SetStateChoice(4) undefinedThing()", 4, true},
      {"SetStateChoice(", 0, true},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a call that never assigned it would be noticed.
    int choice = -1;
    const std::string printed = Printed([&] { choice = State(&m_client, c.script); });
    EXPECT_EQ(choice, c.choice) << c.script;
    EXPECT_EQ(printed.find(kGlReported) != std::string::npos, c.error) << c.script << "\n" << printed;
  }
}

TEST_F(GlScripting, ArgumentErrorsCarryTheirText) {
  // Each pair gives a bad call and a part of the text it must print; a wrong number of arguments
  // and a wrong type have different messages. The wrong type is a table because Lua's string test
  // also accepts numbers. The NPC functions name themselves with a LUA prefix that scripts do not
  // use.
  const std::pair<const char*, const char*> cases[] = {
      {"SetStateChoice('abc')", "Incorrect argument to function 'SetStateChoice'"},
      {"GetStateVariable()", "Incorrect argument to function 'GetStateVariable'"},
      {"GetStateVariable({})", "Parameter passed to 'GetStateVariable' should be string"},
      {"StartScriptDeath()", "Incorrect argument to function 'StartScriptDeath'"},
      {"StartScriptDeath({})", "Parameter passed to 'StartScriptDeath' should be string"},
      {"NPCDescribeBlock()", "Incorrect argument to function 'LUANPCDescribeBlock'"},
      {"NPCDescribeBlock('a', 'b')", "Incorrect argument to function 'LUANPCDescribeBlock'"},
      {"NPCDescribeBlock({})",
       "Parameter passed to 'LUANPCDescribeBlock' should be string [name of player block animation]"},
      {"NPCDescribeHitReaction()", "Incorrect argument to function 'LUANPCDescribeHitReaction'"},
      {"NPCDescribeHitReaction({})",
       "Parameter passed to 'LUANPCDescribeHitReaction' should be string [name of player hit reaction animation]"},
      {"GetRigHasFullVisibility()", "Incorrect argument to function 'GetRigHasFullVisibility'"},
      {"GetRigHasFullVisibility({})", "Parameter passed to 'GetRigHasFullVisibility' should be string"},
  };
  for (const auto& [script, message] : cases) {
    const std::string printed = Printed([&] { EXPECT_EQ(State(&m_client, script), 0) << script; });
    EXPECT_NE(printed.find(message), std::string::npos) << script << "\n" << printed;
  }
  // Well-formed calls pass.
  EXPECT_EQ(State(&m_client,
                  "NPCDescribeBlock('b') NPCDescribeHitReaction('h') RegisterMeleeAnim(1, 2) "
                  "SetStateChoice(1)"),
            1);
  // GetStateVariable takes its answer from the same client table as a bare global of that name,
  // here 6.
  m_client.m_values["crouch"] = 6.0f;
  EXPECT_EQ(Expr(&m_client, "GetStateVariable('crouch')"), 6.0f);
}

TEST_F(GlScripting, ScriptsReachNoLibraryButMath) {
  // The client answers 0 for a name Lua does not have, so calling loadstring or indexing os fails
  // on a number. The error comes before SetStateChoice(1) is reached, hence the expected choice of
  // 0.
  for (const char* script : {"loadstring('SetStateChoice(3)')() SetStateChoice(1)", "dofile('x') SetStateChoice(1)",
                             "os.execute('true') SetStateChoice(1)", "require('io') SetStateChoice(1)"}) {
    const std::string printed = Printed([&] { EXPECT_EQ(State(&m_client, script), 0) << script; });
    EXPECT_NE(printed.find(kGlReported), std::string::npos) << script;
  }
}

TEST_F(GlScripting, EveryQueryIsRegisteredUnderItsName) {
  // The spelling must match the registered names exactly. A registered name is a function, so
  // adding 0 to it raises an error and the choice stays 0; a name that is not registered would
  // read as 0 from the client and the script would go on to choose 1.
  const char* names[] = {"SetStateChoice",
                         "GetWeaponType",
                         "GetMPWeaponType",
                         "GetBulletType",
                         "GetHitLocation",
                         "GetFireAnimation",
                         "GetHitIntensity",
                         "GetHitDamage",
                         "GetHitDirection",
                         "GetHitType",
                         "GetHealthPercentage",
                         "GetHealthState",
                         "GetTargetIsBelow",
                         "GetStateVariable",
                         "StartScriptDeath",
                         "RegisterMeleeAnim",
                         "NPCDescribeBlock",
                         "NPCDescribeHitReaction",
                         "NPCGetCorePose",
                         "GetCorePose",
                         "GetPlayerWeaponState",
                         "GetPlayerWeaponCondtion",
                         "GetPlayerWeaponHand",
                         "GetPlayerWeaponAnimIndex",
                         "GetPlayerWeaponIsDualReload",
                         "GetMMGBlendParamX",
                         "GetMMGBlendParamY",
                         "GetPlayerSpeed",
                         "GetMPAvatarSpeed",
                         "GetMPAvatarPeek",
                         "GetMPAvatarLean",
                         "GetMPAvatarHitDirection",
                         "GetMPAvatarMoveGroupBlend",
                         "GetPlayerMMGControllerX",
                         "GetPlayerMMGControllerZ",
                         "GetMPAvatarStrafingDirection",
                         "GetMPAvatarFwdBckBlend",
                         "GetMPAvatarFwdBlend",
                         "GetMPAvatarBckBlend",
                         "GetMPAvatarIdleMvBlend",
                         "GetRigHasFullVisibility",
                         "GetIsNemesis",
                         "GetRallyModeActive"};
  // Arithmetic on a function fails, on an undefined global (a number) it does not.
  for (const char* name : names)
    EXPECT_EQ(State(&m_client, std::string("local v = ") + name + " + 0 SetStateChoice(1)"), 0) << name;
  // The opposite case, which shows that the script used in the loop does reach its choice when the
  // name is not a function.
  EXPECT_EQ(State(&m_client, "local v = GetSomethingElse + 0 SetStateChoice(1)"), 1);
  // The player-weapon queries give 0; nothing fits a client that is no game object.
  EXPECT_EQ(Expr(&m_client,
                 "GetPlayerWeaponState() + GetPlayerWeaponCondtion() + GetPlayerWeaponHand() + "
                 "GetPlayerWeaponAnimIndex() + GetPlayerWeaponIsDualReload() + GetHitType() + "
                 "GetMPAvatarBckBlend() + GetCorePose() + GetPlayerSpeed() + GetRallyModeActive()"),
            0.0f);
}

// Script objects of a recording class: each event they take, with its data and other object.
struct GlScriptEvent {
  // The object that received the event, which is not always the one the event is about.
  BSObject* self;
  uint32_t id;
  const void* data;
  BSObject* other;
  // Compares the pointers and not what they point at, so two records are equal when they concern
  // the same objects.
  bool operator==(const GlScriptEvent&) const = default;
};
// Global because the recorders are created by a class callback that is given no link to the
// running test. It outlives the test, so whoever uses it has to clear it first.
std::vector<GlScriptEvent> g_glScriptEvents;

class GlScriptRecorder : public IEventReceiver {
 public:
  explicit GlScriptRecorder(BSObject* self) : m_self(self) {}
  void HandleEventOrMessage(IEvent& event) override {
    // The cast is unchecked: the recorder may only be attached where the events it receives are
    // BSSimpleEvent objects.
    const auto& e = static_cast<BSSimpleEvent&>(event);
    g_glScriptEvents.push_back({m_self, e.GetUID(), e.GetData(), e.m_pOther});
  }

 private:
  BSObject* m_self;
};

// Creation attaches a new recorder, and any other message deletes it. The recorder must therefore
// be state machine 0 of its object, which holds because no other is added here.
bool GlScriptRecorderLife(BSObject* object, uint32_t, BSObjectCallbackMsg msg, void*) {
  if (msg == BSOBJECT_CREATE) {
    object->m_pStateMachines->AddStateMachineRef(*new GlScriptRecorder(object));
    return true;
  }
  delete static_cast<GlScriptRecorder*>(object->m_pStateMachines->GetStateMachine(0));
  return true;
}

// The test creates objects by the name "GlDeathScript", so the hashed string here has to stay the
// same as the one used there. Being a static object, the class exists before RegisterAll runs.
const BSObjectClassInfo s_glRecorderClass(Qel::CRC32::CalcString("GlDeathScript"), GlScriptRecorderLife,
                                          BSObject::TYPE_STATE_MACHINES);

// A scripted death: a new object of the named class is made and started, the soldier's own
// script hears of it (48) and the death script is told whose it is (80). An unknown class, or a
// client that is no soldier, starts nothing.
TEST_F(GlScripting, AScriptedDeathStartsTheNamedScriptAndTellsTheSoldiersOwn) {
  // The classes are registered and the scripting system is set running before the first object is
  // made. The event list is emptied as well, so that the count of events further down starts from
  // zero.
  BSObjectClassInfo::RegisterAll(false);
  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  g_glScriptEvents.clear();
  BSObject* own = nullptr;
  ASSERT_EQ(CreateBSObject("GlDeathScript", &own, nullptr, nullptr), 0);
  {
    // The inner scope ends the soldier's life before the script objects are freed, since the
    // soldier refers to one of them.
    CSoldierObject soldier(own);
    SoldierAI ai;
    soldier.m_pAI = &ai;

    EXPECT_EQ(Expr(&soldier, "StartScriptDeath('NoSuchScript')"), 0.0f);
    EXPECT_EQ(Expr(&m_client, "StartScriptDeath('GlDeathScript')"), 0.0f);
    // Neither refused call sent anything, and creating the soldier's own script object did not
    // either, so the events checked below all come from the successful call.
    EXPECT_TRUE(g_glScriptEvents.empty());

    EXPECT_EQ(Expr(&soldier, "StartScriptDeath('GlDeathScript')"), 0.0f);
    // Has to be an ASSERT, because the next line reads element 0.
    ASSERT_EQ(g_glScriptEvents.size(), 3u);
    BSObject* death = g_glScriptEvents[0].other;
    ASSERT_NE(death, nullptr);
    EXPECT_NE(death, own);
    // The order matters: the soldier's script hears 48 with the new object as the other party, the
    // new object then receives its start event 1, and last it receives 80 with the soldier's
    // script as both data and other.
    EXPECT_EQ(g_glScriptEvents, (std::vector<GlScriptEvent>{
                                    {own, 48, nullptr, death}, {death, 1, nullptr, nullptr}, {death, 80, own, own}}));

    // The brain is declared after the soldier and so is destroyed first. Clearing the pointer
    // keeps the soldier from referring to it during its own destruction.
    soldier.m_pAI = nullptr;
  }
  // Freeing the objects runs the class callback, which deletes the recorders, so it comes before
  // the scripting system is shut down.
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
}

class GlSoldier : public GlScripting {
 protected:
  void SetUp() override {
    GlScripting::SetUp();
    m_soldier.m_pAI = &m_ai;
  }
  void TearDown() override {
    // A test may have put a weapon from its own stack into this slot. That weapon no longer exists
    // here, so the pointer has to go before the soldier is destroyed.
    m_soldier.m_weaponSlots[0] = nullptr;
    m_soldier.m_pAI = nullptr;
    GlScripting::TearDown();
  }
  float Query(const char* code) { return Expr(&m_soldier, code); }

  SoldierAI m_ai;
  CSoldierObject m_soldier{nullptr};
};

TEST_F(GlSoldier, TheLastHitIsReadFromTheBrainsHealth) {
  DamageEvent& hit = m_ai.m_health.m_lastDamage;
  hit.m_kind = DamageEvent::kBullet;
  hit.m_hitLocation = 4;
  hit.m_hitDirection = HIT_DIRECTION_LEFT;
  hit.m_intensity = 3;
  hit.m_fAmount = 12.5f;
  // Some answers differ from the stored values: location 4 is reported as 5, while the intensity
  // and the damage come back unchanged.
  EXPECT_EQ(Query("GetHitType()"), 3.0f);
  EXPECT_EQ(Query("GetHitLocation()"), 5.0f);
  EXPECT_EQ(Query("GetHitDirection()"), 3.0f);
  EXPECT_EQ(Query("GetHitIntensity()"), 3.0f);
  EXPECT_EQ(Query("GetHitDamage()"), 12.5f);
  // Pairs of projectile type and expected answer. The listed types fall into two groups, answered
  // with 1 and 2; 7 and -1 belong to neither and give 0.
  const std::pair<int, int> bulletTypes[] = {{2, 1}, {6, 1},  {18, 1}, {19, 1}, {20, 1},
                                             {3, 2}, {24, 2}, {7, 0},  {-1, 0}};
  for (const auto& [projectile, kind] : bulletTypes) {
    hit.m_projectileType = projectile;
    EXPECT_EQ(Query("GetBulletType()"), float(kind)) << projectile;
  }
}

TEST_F(GlSoldier, HealthRigAndNemesisComeFromTheBrain) {
  m_ai.m_health.m_fMaximum = 100.0f;
  m_ai.m_health.m_fHealth = 25.0f;
  EXPECT_EQ(Query("GetHealthPercentage()"), 0.25f);
  // A maximum of zero gives 0 instead of a division by zero.
  m_ai.m_health.m_fMaximum = 0.0f;
  EXPECT_EQ(Query("GetHealthPercentage()"), 0.0f);
  // The answer is one more than the state, held at 3, so states 2 and 3 cannot be told apart by a
  // script.
  const std::pair<int, int> states[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}};
  for (const auto& [state, answer] : states) {
    m_ai.m_health.m_state = state;
    EXPECT_EQ(Query("GetHealthState()"), float(answer)) << state;
  }

  AI::RuntimeRig::RigInstancePrivate rig;
  m_ai.m_rigController.SetRig(&rig);
  EXPECT_EQ(Query("GetRigHasFullVisibility('left')"), 0.0f);
  rig.SetFlags(AI::RuntimeRig::kRigFlagsFullVisibilityLeft);
  EXPECT_EQ(Query("GetRigHasFullVisibility('left')"), 1.0f);
  // The side is compared without regard to case, and a word that is neither side, such as 'up',
  // gives 0 without an error.
  EXPECT_EQ(Query("GetRigHasFullVisibility('LEFT')"), 1.0f);
  EXPECT_EQ(Query("GetRigHasFullVisibility('right')"), 0.0f);
  EXPECT_EQ(Query("GetRigHasFullVisibility('up')"), 0.0f);
  rig.SetFlags(AI::RuntimeRig::kRigFlagsFullVisibilityRight);
  EXPECT_EQ(Query("GetRigHasFullVisibility('Right')"), 1.0f);
  // The rig is a local of this test while the controller belongs to the fixture, so the pointer
  // must be cleared before the rig goes out of scope.
  m_ai.m_rigController.SetRig(nullptr);

  Archetype nemesis;
  nemesis.m_bIsNemesis = 1;
  // Asked while the brain has no archetype, which must give 0.
  EXPECT_EQ(Query("GetIsNemesis()"), 0.0f);
  m_ai.m_pArchetype = &nemesis;
  EXPECT_EQ(Query("GetIsNemesis()"), 1.0f);
  m_ai.m_pArchetype = nullptr;
}

TEST_F(GlSoldier, TheWeaponKindAndTheCorePose) {
  WeaponProperties props;
  CWeapon::InitStruct init;
  init.properties = &props;
  CWeapon weapon(init);
  m_soldier.m_weaponSlots[0] = &weapon;
  // The kind is changed in the properties after the weapon was built, and the answers follow
  // because the weapon refers to these properties. The last kind gives 0 here, although the
  // avatar's own weapon query answers 2 for it.
  const std::pair<uint32_t, int> kinds[] = {{0x51CE3554u, 1}, {0x985ED31Cu, 2}, {0x8F243751u, 2}, {0x902BB5DEu, 0}};
  for (const auto& [kind, answer] : kinds) {
    props.m_kindCrc = kind;
    EXPECT_EQ(Query("GetWeaponType()"), float(answer)) << std::hex << kind;
  }
  m_soldier.GetChoreographer()->SetCurrentCorePose(5);
  // Both queries are packed into one number: 5 * 10 + 5 = 55 comes out only if each returns 5.
  EXPECT_EQ(Query("NPCGetCorePose() * 10 + GetCorePose()"), 55.0f);
  m_soldier.GetChoreographer()->GetCharacterState().SetMMGBlendParamY(0.75f);
  EXPECT_EQ(Query("GetMMGBlendParamY()"), 0.75f);
}

TEST_F(GlSoldier, SoldierQueriesOnAnyOtherObjectGiveZero) {
  m_ai.m_health.m_lastDamage.m_kind = DamageEvent::kBullet;
  m_ai.m_health.m_fMaximum = 100.0f;
  m_ai.m_health.m_fHealth = 100.0f;
  CAnimObject prop;
  GlAvatar body;
  const char* query = "GetHitType() + GetHealthPercentage() + GetHealthState() + GetWeaponType() + GetIsNemesis()";
  // The sum breaks down as 3 for a bullet hit, 100 / 100 = 1 for health and 1 for health state 0.
  // The weapon and nemesis queries add 0 because neither is set.
  EXPECT_EQ(Query(query), 3.0f + 1.0f + 1.0f);
  EXPECT_EQ(Expr(&prop, query), 0.0f);
  EXPECT_EQ(Expr(&body, query), 0.0f);
  // A game object answers 0 for any global.
  EXPECT_EQ(Query("undefinedThing * 2"), 0.0f);
}

TEST_F(GlSoldier, TheClientsForwardToTheScripting) {
  LuaScript sum = GlExpression("2 + 3");
  const std::string choose = "SetStateChoice(3)";
  EXPECT_EQ(m_soldier.EvaluateExpr(sum, "soldier"), 5.0f);
  EXPECT_EQ(m_soldier.EvaluateScript(choose.data(), unsigned(choose.size()), "soldier"), 3);
  // The soldier's animation controller hands its scripts on with the soldier as the client.
  EXPECT_EQ(m_soldier.GetAnimationController().EvaluateScript(choose.data(), unsigned(choose.size()), "c"), 3);

  CAnimObject prop;
  // The record was already compiled through the soldier, so the 0 shows that a plain animated
  // object does not evaluate expressions at all.
  EXPECT_EQ(prop.EvaluateExpr(sum, "prop"), 0.0f);
  EXPECT_EQ(prop.EvaluateScript(choose.data(), unsigned(choose.size()), "prop"), 0);

  // The first-person weapon forwards expressions only; its queries read its weapon's clip.
  PlayerWeaponObject held;
  WeaponProperties props;
  CWeapon::InitStruct init;
  init.properties = &props;
  CWeapon weapon(init);
  held.SetWeapon(&weapon);
  weapon.m_roundsInClip = 1;
  LuaScript fire = GlExpression("GetFireAnimation()");
  EXPECT_EQ(held.EvaluateExpr(fire, "held"), 1.0f);
  // The same compiled record answers differently once the clip changes: one round left gives 1 and
  // two give 0. The function is kept, but its result is not.
  weapon.m_roundsInClip = 2;
  EXPECT_EQ(held.EvaluateExpr(fire, "held"), 0.0f);
  EXPECT_EQ(held.EvaluateScript(choose.data(), unsigned(choose.size()), "held"), 0);
  held.SetWeapon(nullptr);
}

TEST_F(GlScripting, TheAvatarBodysMovement) {
  GlAvatar body;
  struct Case {
    float direction;
    // Maps the full circle onto 0 to 1 as (direction + pi) / (2 pi), so pi / 4 gives 0.625.
    float strafing;
    // Follows the forward rule for the opposite direction. For pi / 4 that is -3 pi / 4, which
    // falls below the range and is held at 0.
    float backward;
    // The expected values fit (direction + pi / 2) / pi held to 0 to 1: pi / 4 gives 0.75, and pi
    // would give 1.5 and is cut to 1.
    float forward;
  };
  const Case cases[] = {
      {-kGlPi, 0.0f, 0.5f, 0.0f},
      {0.0f, 0.5f, 1.0f, 0.5f},
      {kGlPi, 1.0f, 0.5f, 1.0f},
      {kGlPi / 4, 0.625f, 0.0f, 0.75f},  // behind: -3 pi / 4
  };
  for (const Case& c : cases) {
    body.m_movementDirection = c.direction;
    EXPECT_FLOAT_EQ(Expr(&body, "GetMPAvatarStrafingDirection()"), c.strafing) << c.direction;
    EXPECT_FLOAT_EQ(Expr(&body, "GetMPAvatarBckBlend()"), c.backward) << c.direction;
    EXPECT_FLOAT_EQ(Expr(&body, "GetMPAvatarFwdBlend()"), c.forward) << c.direction;
    EXPECT_FLOAT_EQ(Expr(&body, "GetMPAvatarMoveGroupBlend()"), c.forward) << c.direction;
  }
  body.m_lastHitDirection = 2;
  body.m_forwardBackwardBlend = 0.25f;
  body.m_idleToMovingBlend = 0.5f;
  // The -0.75 passed second is what GetMPAvatarPeek returns, while GetMPAvatarLean stays 0.
  body.SetAvatarPeekLean(0.0f, -0.75f);
  EXPECT_EQ(Expr(&body, "GetMPAvatarHitDirection()"), 3.0f);
  EXPECT_EQ(Expr(&body, "GetMPAvatarFwdBckBlend() + GetMPAvatarIdleMvBlend()"), 0.75f);
  EXPECT_EQ(Expr(&body, "GetMPAvatarPeek()"), -0.75f);
  EXPECT_EQ(Expr(&body, "GetMPAvatarLean()"), 0.0f);
  EXPECT_EQ(Expr(&body, "GetMPAvatarSpeed()"), 0.0f);  // no player
  const std::pair<uint32_t, int> kinds[] = {
      {0x51CE3554u, 1}, {0x902BB5DEu, 2}, {0x8F243751u, 2}, {0x985ED31Cu, 2}, {0x12345678u, 0}};
  for (const auto& [kind, answer] : kinds) {
    body.SetAvatarWeapon(kind);
    EXPECT_EQ(Expr(&body, "GetMPWeaponType()"), float(answer)) << std::hex << kind;
  }
}

TEST_F(GlScripting, PlayerQueriesReadTheParentPlayer) {
  tools::TestPlayer player;
  player.m_mountedGunX = 0.25f;
  player.m_mountedGunZ = -0.5f;
  CAnimObject arms;
  // Multiplying by 10 keeps the two values apart in one result: 0.25 * 10 - 0.5 = 2.
  const char* query = "GetPlayerMMGControllerX() * 10 + GetPlayerMMGControllerZ()";
  EXPECT_EQ(Expr(&arms, query), 0.0f);  // no parent
  SceneNode plain;
  arms.m_pParent = &plain;
  EXPECT_EQ(Expr(&arms, query), 0.0f);  // a parent that is no player
  arms.m_pParent = &player;
  EXPECT_EQ(Expr(&arms, query), 2.0f);
  // The parent was set by hand and not through the player, so it is also taken back by hand before
  // the objects are destroyed.
  arms.m_pParent = nullptr;
}

// A plain TEST without the fixture, because it opens and closes the Lua state itself.
TEST(GlLevels, EachLevelGetsAFreshStateAndNoneBetween) {
  GlClient client;
  const std::string keep = "kept = 7 SetStateChoice(kept)";
  const std::string read = "SetStateChoice(kept)";
  LUAInit();
  ASSERT_NE(LUAGetState(), nullptr);
  EXPECT_EQ(LUAEvaluateState(&client, keep.data(), int(keep.size()), "level 1"), 7);
  // A global set by one script is still there for the next one in the same level.
  EXPECT_EQ(LUAEvaluateState(&client, read.data(), int(read.size()), "level 1"), 7);
  LUAShutdown();
  EXPECT_EQ(LUAGetState(), nullptr);
  // Between levels nothing runs.
  LuaScript script = GlExpression("4");
  EXPECT_EQ(LUAEvaluateExpr(&client, script, "between"), 0.0f);
  // An evaluation without a state leaves the record uncompiled and does not mark it as failed.
  // That is why the same record can give 4 in the next level.
  EXPECT_EQ(uint32_t(script.m_function), 0u);
  EXPECT_EQ(LUAEvaluateState(&client, keep.data(), int(keep.size()), "between"), 0);
  LUAShutdown();  // a second close is harmless
  LUAInit();
  // In the new state the name is undefined again, so it is asked of the client, which answers 0.
  EXPECT_EQ(LUAEvaluateState(&client, read.data(), int(read.size()), "level 2"), 0);
  EXPECT_EQ(LUAEvaluateExpr(&client, script, "level 2"), 4.0f);
  LUAShutdown();
}

}  // namespace
