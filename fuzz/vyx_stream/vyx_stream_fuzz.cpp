// Action streams of arbitrary bytes resolved against a small constant table holding one entry
// of every item type, and unresolved again when resolving took them; the first two bytes pick
// where in the image the stream starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxvaluevector.h"
#include "writers/bytewriter.h"
#include "writers/vyxactions.h"
#include "writers/vyxconsttable.h"
#include "writers/vyxtextpool.h"

namespace {

void* Alloc(unsigned size) { return ZNK_alloc("vyx_stream fuzz", size, ZNK_ALLOC_STD); }
void Free(void* block) { ZNK_free(block); }
// The size is dropped because ZNK_free needs the block alone.
void FreeSized(void* block, unsigned) { ZNK_free(block); }
void Print(const char*, ...) {}

// The float and integer entries carry raw 32-bit patterns: 0x3fc00000 is 1.5f, and 0xfffffff0 is
// -16 as a signed number.
std::vector<uint8_t> ConstantTable() {
  tools::VyxConstTable table;
  table.Add({tools::kVyxConstText, 0, "text"});
  table.Add({tools::kVyxConstUndefined, 0, {}});
  table.Add({tools::kVyxConstRegister, 3, {}});
  table.Add({tools::kVyxConstBoolean, 1, {}});
  table.Add({tools::kVyxConstFloat, 0x3fc00000, {}});
  table.Add({tools::kVyxConstInteger, 0xfffffff0, {}});
  table.Add({tools::kVyxConstPool, 2, {}});
  table.Add({tools::kVyxConstText, 0, "other"});
  return table.Build(0);
}

// Interpreter state that the first input builds and later inputs reuse; nothing in it is torn down
// between runs.
struct World {
  World() {
    // The callbacks go in before the set-up calls below, so whatever those allocate through
    // gVyxFuncs finds them in place.
    gVyxFuncs.memAlloc = Alloc;
    gVyxFuncs.memFree = Free;
    gVyxFuncs.memFreeSized = FreeSized;
    gVyxFuncs.DebugPrint = Print;
    QelStringC::sVyxCallbacks = &gVyxFuncs;
    gpValuesToRelease = new VyxValueVector(256);
    StringPool::Initialize(64);
    VyxInitializeGC();
    VyxValueInitialize();
    const std::vector<uint8_t> table = ConstantTable();
    // The vector dies with the constructor, while file keeps pointing at the bytes for as long as
    // World lives, so they move to a block of their own.
    constants = static_cast<uint8_t*>(Alloc(unsigned(table.size())));
    std::memcpy(constants, table.data(), table.size());
    file = VyxConstFile{constants, uint32_t(table.size())};
  }
  uint8_t* constants;
  VyxConstFile file;
};

}  // namespace

// Seeds: streams our assembler made (branches both ways, texts, frame jumps), starting at 0 and
// behind four bytes of padding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const char* sources[] = {"back:\nPush \"x\"\nBranchIfTrue back\nBranchAlways out\nStop\nout:",
                           "GotoFrame 7\nPush \"text\"\nPush \"other\"\nStop"};
  for (size_t i = 0; i < std::size(sources); ++i) {
    for (uint8_t before : {uint8_t(0), uint8_t(4)}) {
      tools::ByteWriter w;
      tools::VyxTextPool texts;
      tools::VyxConstTable constants;
      std::string error;
      // The head reads as a big-endian start of 0 or 4 and is followed by that many padding bytes,
      // so the start lands on the first assembled action.
      w.U8(0).U8(before).Fill(before);
      // A source that does not assemble gives no seed, and the loop goes on with the next.
      if (!tools::AssembleVyxActions(sources[i], w, texts, constants, &error)) continue;
      texts.Flush(w);
      fuzzseeds::Write(folder, "stream" + std::to_string(i) + "_" + std::to_string(before), w.Take());
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 3) return 0;
  // The modulo keeps the start inside the image: 10 input bytes leave an image of 8, and a head of
  // 00 09 gives 9 % 8 = 1. An input of 2 bytes would make the divisor zero, hence the size check
  // before it.
  const uint32_t start = (uint32_t(data[0]) << 8 | data[1]) % uint32_t(size - 2);
  const uint32_t imageSize = uint32_t(size - 2);
  // Resolving rewrites the stream in place and the input is const, so it works on a copy, in a
  // block of exactly the image's size.
  auto* image = static_cast<uint8_t*>(Alloc(imageSize));
  std::memcpy(image, data + 2, imageSize);
  int counter = 0;
  if (VyxActionInterpreter::resolveStream(image + start, image, imageSize, &world.file, &counter)) {
    fuzzseeds::PassedFirstCheck();
    int again = 0;
    // Undoing must succeed and report the same count that resolving did.
    if (!VyxActionInterpreter::unresolveStream(image + start, image, imageSize, &again) || again != counter) abort();
  } else if (counter != 0 || std::memcmp(image, data + 2, imageSize) != 0) {
    abort();  // a refused stream is left as it was
  }
  Free(image);
  return 0;
}
