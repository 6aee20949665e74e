// Movie images and constant tables of arbitrary bytes through the checks that loading runs
// before it writes anything, and a movie that passes through fix-up, link and unresolve: the
// first four bytes give the image's size (big-endian, taken modulo what follows), the image comes
// next and the constant table after it. A refused movie is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacteranimation.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxmoviecheck.h"
#include "uimovie/vyxvaluevector.h"
#include "writers/vyxmovietext.h"

namespace {

void* Alloc(unsigned size) { return ZNK_alloc("vyx_movie fuzz", size, ZNK_ALLOC_STD); }
void Free(void* block) { ZNK_free(block); }
void FreeSized(void* block, unsigned) { ZNK_free(block); }
void Print(const char*, ...) {}

// The script world that resolved streams make their values in.
struct World {
  World() {
    gVyxFuncs.memAlloc = Alloc;
    gVyxFuncs.memFree = Free;
    gVyxFuncs.memFreeSized = FreeSized;
    gVyxFuncs.DebugPrint = Print;
    QelStringC::sVyxCallbacks = &gVyxFuncs;
    gpValuesToRelease = new VyxValueVector(256);
    StringPool::Initialize(64);
    VyxInitializeGC();
    VyxValueInitialize();
  }
};

// A copy in the arena, where loaded movies lie (below 4 GiB); at least one byte is asked for.
uint8_t* Place(const uint8_t* data, size_t size) {
  auto* block = static_cast<uint8_t*>(Alloc(unsigned(size ? size : 1)));
  if (block && size) std::memcpy(block, data, size);
  return block;
}

void WriteSeed(const char* folder, const std::string& name, const char* text) {
  tools::VyxMovieImage movie;
  std::string error;
  if (!tools::BuildVyxMovieText(text, movie, &error)) return;
  const uint32_t size = uint32_t(movie.image.size());
  std::vector<uint8_t> bytes = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
  bytes.insert(bytes.end(), movie.image.begin(), movie.image.end());
  bytes.insert(bytes.end(), movie.constants.begin(), movie.constants.end());
  fuzzseeds::Write(folder, name, bytes);
}

}  // namespace

// Seeds: movies our assembler made, one plain and one with every kind of character and item.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  WriteSeed(folder, "plain", "movie\nframe\nactions {\n  Push \"x\", 1\n  SetVariable\n}\n");
  WriteSeed(folder, "every_kind", R"(movie version=7
shape 1
edittext 2 text="hello" var="v"
font 3 glyphs=1,1
button 4 {
  record char=1
  action {
    Play
  }
  sounds 6,0,0,0
}
sprite 5 {
  frame
  actions {
    Stop
  }
}
sound 6
bitmap 7
morph 8 start=1 end=1
stext 10 {
  text
}
import "other" "thing" 11
export "click" 6
export "__Packages.A" 5
frame
label "start"
place depth=1 char=5 name="clip" {
  event 1 {
    DefineFunction "f" ("a") {
      PushStringGetVar "a"
    }
  }
}
startsound 6
init 5 {
  Stop
}
)");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 4) return 0;
  const size_t rest = size - 4;
  const uint32_t word = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  const size_t imageSize = rest ? word % (rest + 1) : 0;
  const uint8_t* imageBytes = data + 4;
  const uint8_t* constBytes = imageBytes + imageSize;
  const size_t constSize = rest - imageSize;
  uint8_t* image = Place(imageBytes, imageSize);
  uint8_t* constants = Place(constBytes, constSize);
  if (!image || !constants) abort();
  const VyxConstFile constFile{constants, uint32_t(constSize)};
  if (VyxCheckMovie(image, uint32_t(imageSize), constFile)) {
    if (std::memcmp(image, imageBytes, imageSize) != 0 || std::memcmp(constants, constBytes, constSize) != 0) {
      abort();  // the check writes nothing
    }
  } else {
    fuzzseeds::PassedFirstCheck();
    VyxImageWords words(image, uint32_t(imageSize));
    const uint32_t main = uint32_t(constBytes[0x14]) << 24 | uint32_t(constBytes[0x15]) << 16 |
                          uint32_t(constBytes[0x16]) << 8 | constBytes[0x17];
    if (!VyxCharacterAnimation::Fixup(words, main, &constFile, nullptr)) abort();  // the check promised it
    VyxCharacterAnimation::Link(words, main, nullptr);
    VyxCharacterAnimation::Unresolve(words, main, true);
    if (gpValuesToRelease->GetCount() > 0) gpValuesToRelease->ReleaseValues();
  }
  Free(image);
  Free(constants);
  return 0;
}
