#pragma once
// Runs assembled scripts: a fixture with the interpreter brought up over the start-up script
// world, holders to run streams against, and movies built from movie text, placed in the arena
// and resolved, whose streams run with runStream. Every movie is unresolved and the interpreter
// shut down after the test, which then checks that no block outlived it.

#include <memory>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "builtins.h"
#include "corelib/memimage.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxscriptfunction.h"
#include "writers/vyxmovietext.h"

namespace vyxtest {

inline uint32_t AlignedOffset(uint32_t offset) { return (offset + 3u) & ~3u; }

// A movie placed in the arena with its streams resolved.
struct PlacedMovie {
  std::unique_ptr<ArenaMovie> arena;
  std::vector<unsigned char*> streams;  // in fix-up order
  VyxConstFile constFile;

  // The record that follows the code at the start of stream `n` (a define-function record).
  template <class Record>
  Record* RecordAt(int n) const {
    return reinterpret_cast<Record*>(arena->image() + AlignedOffset(uint32_t(streams[n] - arena->image()) + 1));
  }
};

class ScriptTest : public VyxWorld {
 protected:
  // The stack capacities and the register block the tests run with.
  virtual void Configure(VyxInitParmsT& parms) {
    parms.valueStackSize = 16;
    parms.auxStackSize = 4;
  }

  void SetUp() override {
    VyxWorld::SetUp();
    VyxInitParmsT parms;
    Configure(parms);
    ASSERT_TRUE(gVyxActionInterpreter.initialize(parms));
  }

  void TearDown() override {
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), 0);
    EXPECT_EQ(gVyxActionInterpreter.ThisStack().count, 0);
    EXPECT_EQ(VyxScriptFunctionBase::spFrameStack, nullptr);
    EXPECT_EQ(VyxScriptFunctionBase::snRegBlockCurrentFrameBase, 0);
    // Registers the test left set at the outermost frame.
    VyxScriptFunctionBase::PopStaticData(0);
    gVyxActionInterpreter.SetConstantPool(0, nullptr);
    for (PlacedMovie& movie : m_movies) {
      int counter = 0;
      for (unsigned char* stream : movie.streams) {
        EXPECT_TRUE(
            VyxActionInterpreter::unresolveStream(stream, movie.arena->image(), movie.arena->imageSize(), &counter));
      }
    }
    m_movies.clear();
    gVyxActionInterpreter.shutdown();
    VyxWorld::TearDown();
  }

  // Builds movie text, places it and resolves every stream.
  const PlacedMovie& LoadMovie(const std::string& text) {
    tools::VyxMovieImage image;
    std::string error;
    EXPECT_TRUE(tools::BuildVyxMovieText(text, image, &error)) << error << "\n" << text;
    PlacedMovie& movie = m_movies.emplace_back();
    movie.arena = std::make_unique<ArenaMovie>(image);
    for (int n = 0;; ++n) {
      auto it = image.fields.find("stream" + std::to_string(n));
      if (it == image.fields.end()) break;
      movie.streams.push_back(movie.arena->image() + it->second);
    }
    movie.constFile = VyxConstFile{movie.arena->constants(), uint32_t(movie.arena->constantsSize())};
    int counter = 0;
    for (unsigned char* stream : movie.streams) {
      EXPECT_TRUE(VyxActionInterpreter::resolveStream(stream, movie.arena->image(), movie.arena->imageSize(),
                                                      &movie.constFile, &counter));
    }
    return movie;
  }

  // One frame whose actions are `actions`; its stream.
  unsigned char* Load(const std::string& actions) {
    return LoadMovie("frame\nactions {\n" + actions + "\n}\n").streams[0];
  }

  // A holder of kind `type` with the reference its display list holds; a named one is entered in
  // its parent's members as placing does.
  static VyxCIH* MakeHolder(VyxVirtualFunctionTable_Indices type, VyxCIH* parent = nullptr, const char* name = "") {
    VyxCIH* holder = new VyxCIH(type, parent, name);
    holder->AddRef();
    VyxNativeHash* members = parent ? parent->GetNativeHashVirtual() : nullptr;
    if (members && name[0]) {
      const QelStringC key(name);
      members->Set(&key, holder);
    }
    return holder;
  }

  // Runs a stream as the game's entry points do: inside the interpreter's preparation.
  static const unsigned char* RunFrame(const unsigned char* stream, VyxCIH* holder = nullptr) {
    VyxActionSetup setup;
    const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
    const unsigned char* end = gVyxActionInterpreter.runStream(stream, holder, -1);
    gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
    return end;
  }

  // Runs the actions before End as a bounded block and gives the text of its one result,
  // leaving the stack as it was.
  static std::string RunBlock(const unsigned char* stream, VyxCIH* holder = nullptr) {
    const int length = int(gVyxActionInterpreter.runStream(stream, nullptr, -1) - stream) - 1;
    const int before = gVyxActionInterpreter.StackCount();
    gVyxActionInterpreter.runStream(stream, holder, length);
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), before + 1);
    std::string result = TopText();
    gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
    return result;
  }

  static std::string TopText() { return Text(gVyxActionInterpreter.Top()); }

  static std::string Text(const VyxValue* v) {
    if (!v) return "(none)";
    QelStringC text;
    v->toString(text);
    return text.c_str();
  }

  // The member `name` of a value's member table, or null.
  static VyxValue* Member(VyxValue* object, const char* name) {
    const QelStringC key(name);
    return object->GetNativeHashVirtual()->Lookup(&key);
  }
  static void SetMember(VyxValue* object, const char* name, VyxValue* value) {
    const QelStringC key(name);
    object->GetNativeHashVirtual()->Set(&key, value);
  }

  // A function over the define record at the start of stream `n`, with the pool in force
  // written into the record as the define action does; held (a collector root with a reference)
  // for the test's length.
  template <class Function, class Record>
  static Function* MakeFunction(const PlacedMovie& movie, int n, VyxCIH* holder) {
    Record* record = movie.RecordAt<Record>(n);
    record->pool.count = gVyxActionInterpreter.PoolCount();
    record->pool.entries.Set(gVyxActionInterpreter.PoolEntries());
    Function* function = new Function(nullptr, record, nullptr, holder);
    function->setGCRoot(1);
    function->AddRef();
    return function;
  }

  std::vector<PlacedMovie> m_movies;
};

}  // namespace vyxtest
