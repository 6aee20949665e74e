// The level's font archive over arbitrary bytes: its entry names are split into faces and sizes,
// faces and sizes are counted against their tables, each entry is loaded from the mounted archive
// and offered as a font, and everything is released again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_disc.h"
#include "fuzz_seeds.h"
#include "userinterface/fontmanager.h"
#include "writers/bigarchive.h"

// Seeds: good names of three sizes of two faces; names that do not split, an overlong one, a
// ninth face and a fourth size.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<uint8_t> file = {'F', 'N', 'T', 'G', 0, 0, 0, 0};
  std::vector<tools::BigFile> good;
  for (const char* name : {"hud_12.fnt", "hud_16.fnt", "hud_24.fnt", "title_font_20.fnt"}) good.push_back({name, file});
  std::vector<tools::BigFile> bad;
  for (const char* name : {"plain.fnt", "face_.fnt", "face_1x.fnt", "_16.fnt", "face_0.fnt", "face_16",
                           "a_very_long_face_name_that_does_not_fit_its_record_16.fnt"})
    bad.push_back({name, file});
  std::vector<tools::BigFile> many;
  for (int i = 0; i < 9; ++i) many.push_back({"face" + std::to_string(i) + "_16.fnt", file});
  for (int size : {10, 20, 30}) many.push_back({"face0_" + std::to_string(size) + ".fnt", file});
  tools::BigArchiveOptions compact;
  compact.kind = tools::BigKind::Compact;
  fuzzseeds::Write(folder, "good", tools::WriteBigArchive(good));
  fuzzseeds::Write(folder, "bad_names", tools::WriteBigArchive(bad, compact));
  fuzzseeds::Write(folder, "too_many", tools::WriteBigArchive(many));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  if (!fuzzdisc::Put("data/shared/ui/fe/vantfont.viv", data, size)) return 0;
  CFontManager::Init();
  if (g_fontmanager.GetFaceCount() > CFontManager::kMaxFaces) __builtin_trap();
  if (g_fontmanager.GetFaceCount() > 0) fuzzseeds::PassedFirstCheck();
  CFont* font = nullptr;
  g_fontmanager.FindFont(CFontManager::kDefaultFace, 16, &font);
  CFontManager::Shutdown();
  return 0;
}
