// Arbitrary text as a subtitle script, and as a string word-wrapped in both character widths with
// the built-in font. The first byte picks the wrap width. Every entry is looked up by its own frame
// and one past it; every wrapped string is read to its end and must hold the original's
// characters in order, with line feeds added or put for spaces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "fuzz_seeds.h"
#include "gfxlib/fontlib.h"
#include "system/alloc.h"
#include "videolib/subtitle.h"
#include "videolib/zmvp.h"
#include "writers/stfscript.h"

namespace {

void* Alloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir) {
  return MEM_allocalign(label, size, alignment, offset, memdir);
}
bool Free(void* block) { return MEM_free(block) == 0; }

template <class Char>
void CheckWrap(const Char* in, size_t length, const Char* out) {
  size_t i = 0;
  for (const Char* p = out; *p; ++p) {
    if (i < length && (*p == in[i] || (*p == Char('\n') && in[i] == Char(' ')))) {
      ++i;
    } else if (*p != Char('\n')) {
      std::abort();
    }
  }
  if (i != length) std::abort();
}

}  // namespace

// Seeds: a written script and a script with empty fields and text after the last line.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::StfScript script;
  script.rows = {{0, 0}, {30, 1}, {90, 2}};
  script.rows[1].justifyX = "LEFT";
  const std::string text = std::string("\x28").append(tools::WriteStfScript(script));
  fuzzseeds::Write(folder, "written", std::vector<uint8_t>(text.begin(), text.end()));
  const std::string sparse = "\x10NOTE\tFRAME\tX\n\t5\t\n\t\t-3\r\nrest of a line";
  fuzzseeds::Write(folder, "sparse", std::vector<uint8_t>(sparse.begin(), sparse.end()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  static const bool ready = [] {
    mallocinit();
    ZMVP::zmvp_sys.AllocMemFunc = Alloc;
    ZMVP::zmvp_sys.FreeMemFunc = Free;
    FONT_init();
    return FONTstand != nullptr;
  }();
  fuzzseeds::RequireSetUp(ready, "stf_subtitles");
  const int width = data[0] * 2;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  ZMVP::AV_SUBTITLE_ARRAY table;
  table.Init(text.data(), uint32_t(text.size()));
  if (table.GetNumberOfSubtitle() > 0) fuzzseeds::PassedFirstCheck();
  for (uint32_t i = 0; i < table.GetNumberOfSubtitle(); ++i) {
    const uint32_t frame = table.GetSubtitle(i)->mFrameNumber;
    if (!table.FindSubtitle(frame) || !table.FindSubtitle(frame + 1)) std::abort();
  }

  // Up to the first zero, as a string.
  const std::string narrow(text.c_str());
  const char* out = nullptr;
  bool owner = false;
  ZMVP::WordWrapString(FONTstand, width, narrow.c_str(), &out, &owner);
  CheckWrap(narrow.c_str(), narrow.size(), out);
  if (owner) ZMVP::ZMVP_free(const_cast<char*>(out));

  std::vector<uint16_t> wide;
  for (size_t i = 0; i + 1 < narrow.size(); i += 2)
    wide.push_back(uint16_t(uint8_t(narrow[i]) | uint8_t(narrow[i + 1]) << 8));
  wide.push_back(0);
  const uint16_t* wout = nullptr;
  ZMVP::WordWrapString(FONTstand, width, wide.data(), &wout, &owner);
  CheckWrap(wide.data(), wide.size() - 1, wout);
  if (owner) ZMVP::ZMVP_free(const_cast<uint16_t*>(wout));
  return 0;
}
