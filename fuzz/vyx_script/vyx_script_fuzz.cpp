// Random action sequences run by the interpreter. The input bytes choose actions, operands and
// nested blocks (functions, try statements, with blocks); the text is assembled, so every stream
// is well formed, and its branches go forward only. Function bodies hold no calls, so a run
// ends after a bounded number of steps. Each input gets a fresh script world, which is taken
// down afterwards as the runtime's shutdown does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "tests/uimovie/levels.h"
#include "tests/uimovie_asm/arenamovie.h"
#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxvaluevector.h"
#include "writers/vyxmovietext.h"

namespace {

// Turns each input into assembler text, builds a movie from it and runs the movie's action stream
// in a world made for that input alone. Input hands out bytes, Generator spends them on actions,
// and text the assembler refuses ends the run before a world exists. After StartWorld the order is
// fixed: set up the interpreter, resolve, run, unresolve, shut the interpreter down, then
// EndWorld. The runtime's state is global, so anything left standing would leak into the next
// input. The run aborts if a stack is not empty afterwards or the stream cannot be resolved or
// unresolved.
void* Alloc(unsigned size) { return ZNK_alloc("vyx_script fuzz", size, ZNK_ALLOC_STD); }
void Free(void* block) { ZNK_free(block); }
void FreeSized(void* block, unsigned) { ZNK_free(block); }
void Print(const char*, ...) {}

// Reading past the end gives 0 rather than failing, so an action whose operand is missing is still
// complete: the single byte 1 becomes a push of name 0, "a". Only Empty tells a real 0 from the
// end, and Block asks it before each choice.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The seeds name the first sixteen by their place; the others are the global functions and
// MovieClip members.
const char* const kNames[] = {"a",
                              "b",
                              "f",
                              "g",
                              "o",
                              "arr",
                              "this",
                              "_root",
                              "prototype",
                              "__proto__",
                              "call",
                              "apply",
                              "pop",
                              "object",
                              "array",
                              "length",
                              "escape",
                              "unescape",
                              "isNaN",
                              "Boolean",
                              "setInterval",
                              "clearInterval",
                              "gotoAndStop",
                              "attachMovie",
                              "duplicateMovieClip",
                              "createEmptyMovieClip",
                              "swapDepths",
                              "getBounds",
                              "hitTest",
                              "setMask",
                              "_x",
                              "_rotation",
                              "_width",
                              "_alpha",
                              "_name",
                              "_target",
                              "MovieClip",
                              "Array",
                              "localToGlobal",
                              "startDrag"};

// Complete assembler lines, with any operand written in. The seed constants kPop to kEnumerate are
// indexes into this list (Pop is 6), so inserting an entry before them shifts what the seeds run.
// The index is a byte modulo the list's size, so even an entry added at the end changes what
// larger bytes choose in saved inputs.
const char* const kPlain[] = {
    "Add2", "Subtract", "Equals2", "LessThan2", "Not", "TypeOf", "Pop", "PushDuplicate", "StackSwap", "GetVariable",
    "SetVariable", "DefineLocal", "DefineLocal2", "Delete", "Delete2", "GetMember", "SetMember", "InitArray",
    "InitObject", "Enumerate2", "Extends", "InstanceOf", "CastOp", "ImplementsOp", "Throw", "Return", "Increment",
    "StringAdd", "Enumerate", "PushThis", "PushUndefined",
    // The timeline and clip actions.
    "NextFrame", "PrevFrame", "Play", "Stop", "SetTarget2", "GetProperty", "SetProperty", "CloneSprite", "RemoveSprite",
    "Trace", "StartDragMovie", "StopDragMovie", "GetTimer", "TargetPath", "GetUrl2", "CallFrame", "GotoFrame 1",
    "GotoFrame2 1", "GotoLabel \"a\"", "SetTarget \"../..\"", "SetTarget \"_root\"", "SetTarget \"\"",
    "GetUrl \"FSCommand:quit\", \"now\"", "GetUrl \"a.swf\", \"_root\""};

const char* const kCalls[] = {"CallFunction",   "CallMethod",    "NewObject",      "NewMethod",
                              "CallFuncAndPop", "CallMethodPop", "CallFuncSetVar", "CallMethodSetVar"};

// Writes the script by recursive descent: Block reads a choice, writes its lines, and calls itself
// for nested bodies, all from the one shared Input. Nesting stops at depth 3 and a block takes at
// most 24 choices, which bounds the text. One Generator is good for one script, since the input
// position and the label counter are not reset.
class Generator {
 public:
  explicit Generator(Input& input) : m_in(input) {}

  std::string Script() {
    // Four entries, while the dictionary actions below take an index from 0 to 5: 0 is "f", 3 is
    // "call", and 4 and 5 lie past the end.
    m_text = "DefineDictionary \"f\", \"o\", \"a\", \"call\"\n";
    Block(0, true);
    return m_text;
  }

 private:
  void Line(const std::string& line) { m_text += line + "\n"; }
  std::string Name() { return std::string("\"") + kNames[m_in.Next() % std::size(kNames)] + "\""; }

  // Takes one byte for an unnamed function and two for a named one: the first must be odd, the
  // second picks the name.
  std::string FunctionName() { return m_in.Next() & 1 ? Name() : std::string("none"); }

  // A block ends at 0xFF, at the end of the input or after 24 choices. An inner block's 0xFF
  // closes only that block, and the outer one goes on with the next byte. callsAllowed is handed
  // down, so a try or with block inside a function body is barred from calls as well.
  void Block(int depth, bool callsAllowed) {
    std::vector<std::string> labels;
    for (int n = 0; n < 24 && !m_in.Empty(); ++n) {
      const uint8_t choice = m_in.Next();
      // Tested before the modulo, which would otherwise make it a plain action (255 % 12 is 3).
      if (choice == 0xFF) break;
      switch (choice % 12) {
        case 0:
          // The remainder keeps the sign of the signed byte, so the number lies between -4 and 4:
          // 0xF7 is -9 and gives -4. Argument and element counts pushed this way stay small.
          Line("Push " + std::to_string(int8_t(m_in.Next()) % 5));
          break;
        case 1:
          Line("Push " + Name());
          break;
        case 2:
          Line("Push undefined, true, 1.5");
          break;
        case 3:
        case 4:
        case 5:
          Line(kPlain[m_in.Next() % std::size(kPlain)]);
          break;
        case 6:
          // Either branch spends one operand byte, so the bytes after it keep their meaning inside
          // and outside function bodies.
          if (callsAllowed) {
            Line(kCalls[m_in.Next() % std::size(kCalls)]);
          } else {
            Line("PushStringGetMember " + Name());
          }
          break;
        case 7:
          if (callsAllowed) {
            Line("DictCallFuncPop " + std::to_string(m_in.Next() % 6));
          } else {
            Line("StringDictByteGetMember " + std::to_string(m_in.Next() % 6));
          }
          break;
        case 8: {
          // The counter runs over the whole script, so labels of nested blocks never clash. The
          // label itself is written only after the loop, in this same block, which keeps the
          // branch forward and inside its block.
          const std::string label = std::string("L").append(std::to_string(m_labels++));
          labels.push_back(label);
          Line(std::string(m_in.Next() & 1 ? "BranchIfTrue " : "BranchAlways ") + label);
          break;
        }
        case 9:
          // Leaves the switch, not the loop, and before any operand is read. At depth 3 the bytes
          // 9, 0, 2 therefore skip the function and are read as choice 0 with operand 2, a push of
          // 2.
          if (depth >= 3) break;
          if (m_in.Next() & 1) {
            Line("DefineFunction2 " + FunctionName() + " regs=3 flags=0x15 (r:1 \"a\") {");
          } else {
            Line("DefineFunction " + FunctionName() + " (\"a\") {");
          }
          Block(depth + 1, false);
          Line("}");
          break;
        case 10:
          if (depth >= 3) break;
          // The byte decides whether the caught value goes to "e" or to register 1. The three
          // bodies then read the input in turn, each up to its own 0xFF; if it runs out in the
          // first, the other two hold just their closing push.
          Line(m_in.Next() & 1 ? "Try \"e\" {" : "Try r:1 {");
          Block(depth + 1, callsAllowed);
          Line("} catch {");
          Block(depth + 1, callsAllowed);
          Line("} finally {");
          Block(depth + 1, callsAllowed);
          Line("}");
          break;
        case 11:
          if (depth >= 3) break;
          Line("With {");
          Block(depth + 1, callsAllowed);
          Line("}");
          break;
      }
    }
    // Branches land on the block's last action.
    for (const std::string& label : labels) Line(label + ":");
    // Gives the labels above an action to land on, and keeps a block made from no input from being
    // empty.
    Line("Push 0");
  }

  Input& m_in;
  std::string m_text;
  int m_labels = 0;
};

// The callback table is cleared and filled before anything else, as the steps after it may
// allocate through it. What is made here is taken down by EndWorld, so the two must be changed
// together.
void StartWorld() {
  gVyxFuncs = VyxUserFunctions();
  gVyxFuncs.memAlloc = Alloc;
  gVyxFuncs.memFree = Free;
  gVyxFuncs.memFreeSized = FreeSized;
  gVyxFuncs.DebugPrint = Print;
  QelStringC::sVyxCallbacks = &gVyxFuncs;
  gpValuesToRelease = new VyxValueVector(256);
  StringPool::Initialize(1024);
  VyxInitializeGC();
  // This and the two settings below are globals that outlive a world; a value left by one script
  // would make the next run depend on it.
  gbGarbageCollectThisFrame = 0;
  VyxValue::sbSuspendRefcountDeletions = 0;
  VyxSetSwfVersion(6);
  VyxValueInitialize();
}

// Argument slots are set to null without a release, so no reference count changes here. It has to
// come before the values are shut down, or these statics would go on pointing at freed ones.
void ClearRuntimeState() {
  vyxtest::DropLevels();
  VyxRuntimeState::spCurrentThis = nullptr;
  VyxRuntimeState::spConstructorTop = nullptr;
  VyxRuntimeState::spCurrentFunctionHolder = nullptr;
  for (VyxValue*& argument : VyxRuntimeState::saArguments) argument = nullptr;
}

void EndWorld() {
  ClearRuntimeState();
  VyxValueShutdown(0);
  VyxCharacterInst::CleanNativeFunctions();
  VyxGC::CleanAll();
  VyxValueShutdownRemaining();
  VyxGC::CleanAll();
  StringPool::Teardown();
  gpValuesToRelease->ReleaseValues();
  StringPool::ClearTemporaryPool();
  // Deleted last because ReleaseValues still needs it; StartWorld makes a new one.
  delete gpValuesToRelease;
  gpValuesToRelease = nullptr;
}

}  // namespace

// Seeds, in the generator's choice bytes (0xFF closes a block; plain actions by their place in
// kPlain, names by theirs in kNames): a function and a two-register function defined and
// called; an object and an array built, stored, read and enumerated; a thrown value caught with
// a finally block, a with block over a new object, and a taken branch over dead actions.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  constexpr uint8_t kEnd = 0xFF;
  // These are the case numbers in Generator::Block, since a value below 12 is its own remainder.
  // Renumbering the switch means changing them too.
  constexpr uint8_t kPushNumber = 0, kPushName = 1, kPushConstants = 2, kPlainAction = 3, kCall = 6, kBranch = 8,
                    kFunction = 9, kTry = 10, kWith = 11;
  constexpr uint8_t kA = 0, kF = 2, kG = 3, kO = 4, kLength = 15;
  constexpr uint8_t kPop = 6, kGetVariable = 9, kSetVariable = 10, kGetMember = 15, kSetMember = 16, kInitArray = 17,
                    kInitObject = 18, kThrow = 24, kReturn = 25, kEnumerate = 28;
  constexpr uint8_t kCallFunction = 0;
  // One action: the shortest script that runs, quick to run.
  fuzzseeds::Write(folder, "one_action", std::vector<uint8_t>{kPushNumber, 3, kPlainAction, kPop, kEnd});
  // A call takes its argument first, then the count, then the name: 2, 1, "f" is f(2), and 0, "g"
  // is g(). The two bytes after kFunction choose the form and whether it is named. No closing 0xFF
  // is needed, as the end of the input ends the outermost block.
  fuzzseeds::Write(folder, "functions",
                   std::vector<uint8_t>{
                       kFunction,
                       0,
                       1,
                       kF,  // function f(a)
                       kPushName,
                       kA,
                       kPlainAction,
                       kGetVariable,
                       kPlainAction,
                       kReturn,
                       kEnd,  //   return a
                       kFunction,
                       1,
                       1,
                       kG,  // function g (registers)
                       kPushNumber,
                       3,
                       kPlainAction,
                       kReturn,
                       kEnd,  //   return 3
                       kPushNumber,
                       2,
                       kPushNumber,
                       1,
                       kPushName,
                       kF,
                       kCall,
                       kCallFunction,  // f(2)
                       kPlainAction,
                       kPop,  //
                       kPushNumber,
                       0,
                       kPushName,
                       kG,
                       kCall,
                       kCallFunction,
                       kPlainAction,
                       kPop,  // g()
                   });
  // InitObject with a count of 0 makes the empty object. Array elements are pushed last first and
  // then counted, so 2, 1 and the count 2 make [1, 2].
  fuzzseeds::Write(folder, "objects",
                   std::vector<uint8_t>{
                       kPushName,    kO,          kPushNumber,  0,
                       kPlainAction, kInitObject, kPlainAction, kSetVariable,
                       kPushName,    kO,          kPlainAction, kGetVariable,
                       kPushName,    kA,          kPushNumber,  1,
                       kPlainAction, kSetMember,  // o.a = 1
                       kPushName,    kO,          kPlainAction, kGetVariable,
                       kPushName,    kA,          kPlainAction, kGetMember,
                       kPlainAction, kPop,  // o.a
                       kPushNumber,  2,           kPushNumber,  1,
                       kPushNumber,  2,           kPlainAction, kInitArray,
                       kPushName,    kLength,     kPlainAction, kGetMember,
                       kPlainAction, kPop,                                   // [1, 2].length
                       kPushName,    kO,          kPlainAction, kEnumerate,  // for (k in o)
                   });
  // The 0 after kTry puts the caught value in register 1. At the end, the constants leave 1.5 on
  // top, so BranchIfTrue (chosen by the odd byte) jumps over the push of 4 and its Pop to the
  // block's closing push.
  fuzzseeds::Write(folder, "blocks",
                   std::vector<uint8_t>{
                       kTry,
                       0,  // try
                       kPushNumber,
                       1,
                       kPlainAction,
                       kThrow,
                       kEnd,  //   throw 1
                       kPushName,
                       kA,
                       kPushNumber,
                       2,
                       kPlainAction,
                       kSetVariable,
                       kEnd,  // catch: a = 2
                       kPushNumber,
                       3,
                       kPlainAction,
                       kPop,
                       kEnd,  // finally
                       kPushNumber,
                       0,
                       kPlainAction,
                       kInitObject,  // with ({})
                       kWith,
                       kPushName,
                       kA,
                       kPlainAction,
                       kGetVariable,
                       kPlainAction,
                       kPop,
                       kEnd,  //   a
                       kPushConstants,
                       kBranch,
                       1,  // if (1.5) skip
                       kPushNumber,
                       4,
                       kPlainAction,
                       kPop,  //
                   });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  const std::string script = Generator(input).Script();
  tools::VyxMovieImage image;
  std::string error;
  if (!tools::BuildVyxMovieText("frame\nactions {\n" + script + "}\n", image, &error)) return 0;

  StartWorld();
  VyxInitParmsT parms;
  // Small enough for a script to fill: 24 choices of the three-value push in one block ask for 72
  // slots.
  parms.valueStackSize = 64;
  parms.auxStackSize = 32;
  if (!gVyxActionInterpreter.initialize(parms)) abort();
  ArenaMovie movie(image);
  // The field is an offset into the image, added here to the arena copy's base, because that copy
  // is what gets resolved and run.
  unsigned char* stream = movie.image() + image.fields.at("stream0");
  const VyxConstFile constFile{movie.constants(), uint32_t(movie.constantsSize())};
  int counter = 0;
  if (!VyxActionInterpreter::resolveStream(stream, movie.image(), uint32_t(movie.imageSize()), &constFile, &counter)) {
    abort();  // assembled streams always resolve
  }
  VyxCIH* root = new VyxCIH(kVyxTypeCIHMovie, nullptr, "");
  root->AddRef();
  vyxtest::SetLevel(0, root);

  VyxActionSetup setup;
  // The saved value and setup go back to CleanupAfterExecution, so the two calls must stay paired
  // around runStream.
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  gVyxActionInterpreter.runStream(stream, root, -1);
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
  // A script that runs to its end has just pushed 0, so an empty stack here shows that the
  // leftovers were cleared.
  if (gVyxActionInterpreter.StackCount() != 0 || gVyxActionInterpreter.ThisStack().count != 0 ||
      gVyxActionInterpreter.ConstructorStack().count != 0) {
    abort();  // every action leaves the stacks at their bases
  }

  VyxScriptFunctionBase::PopStaticData(0);
  // Every script opens with a dictionary, so the interpreter is made to let go of the pool before
  // the stream is unresolved.
  gVyxActionInterpreter.SetConstantPool(0, nullptr);
  int again = 0;
  if (!VyxActionInterpreter::unresolveStream(stream, movie.image(), uint32_t(movie.imageSize()), &again)) abort();
  gVyxActionInterpreter.shutdown();
  // The movie is destroyed only when this function returns, so its stream is still in memory while
  // the script's values are torn down.
  EndWorld();
  return 0;
}
