// Subtitle markup over arbitrary string-table texts: the text of a subtitle id goes through
// DisplaySubtitle (caret, colour block, delays, line breaks and cuts) and a few seconds of updates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_seeds.h"
#include "platform/os/persistent.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "userinterface/subtitlehandler.h"

// Seeds: plain and long texts, each mark, colour blocks good and bad, unclosed marks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "plain", std::string("^Hold the line"));
  fuzzseeds::Write(folder, "timed", std::string("^First[2.5]Second|Third"));
  fuzzseeds::Write(folder, "colour", std::string("^{FF0000FF}Red alert|stay down"));
  fuzzseeds::Write(folder, "bad_colour", std::string("^{FF00G0FF}x}y"));
  fuzzseeds::Write(folder, "unclosed", std::string("^a[1.0 b{c [ | ] ["));
  fuzzseeds::Write(folder, "long", "^" + std::string(200, 'w') + " " + std::string(90, 'x'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = OSHostMapPersistent(nullptr) && System::Registry::Manager::InitClass();
  fuzzseeds::RequireSetUp(ready, "subtitles");
  if (size > 4096) return 0;
  // The text ends at its first zero byte, as a string-table text does.
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr int32_t kId = 0x5ab71e00;
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  if (!System::StringTable::AddCopy(kId, text.c_str(), System::StringTable::GAME_GLOBAL_TABLE)) return 0;
  SubtitleHandler::DisplaySubtitle(unsigned(kId));
  if (g_subtitle_queue.size() > size_t(SubtitleHandler::kQueueSize)) __builtin_trap();
  if (!g_subtitle_queue.empty()) fuzzseeds::PassedFirstCheck();
  for (int frame = 0; frame < 600; frame += 30) SubtitleHandler::UpdateSubtitles(30.0f);
  SubtitleHandler::Draw();
  return 0;
}
