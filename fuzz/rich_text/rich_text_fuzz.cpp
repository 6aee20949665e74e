// The rich-text markup over arbitrary text: markers, runs and their chunks, the chunk limits, the
// layout of the line, and a second text that replaces the chunks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_seeds.h"
#include "userinterface/richtextobject.h"

// Seeds: plain text, each kind of marker, too many icons, unclosed and overlong markers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "plain", std::string("Press start"));
  fuzzseeds::Write(folder, "command", std::string("Press [>accept_button] to continue"));
  fuzzseeds::Write(folder, "icons", std::string("[$icon68783496][$icon1261cpv][>Aim][>Reload][>Map]"));
  fuzzseeds::Write(folder, "texts", std::string("a[x]b[]c[$]d[>]e"));
  fuzzseeds::Write(folder, "unclosed", std::string("ab [cd [>Aim"));
  fuzzseeds::Write(folder, "overlong", std::string("go [>") + std::string(40, 'x') + "] now");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Texts end at their first zero byte; the second half of the input is a second text.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string first = input.substr(0, size / 2);
  const std::string second = input.substr(size / 2);
  RichTextObject rich(1);
  rich.SetText(first.c_str());
  rich.Update(1.0f, nullptr);
  if (rich.GetNumTextChunks() > RichTextObject::kMaxTextChunks ||
      rich.GetNumIconChunks() > RichTextObject::kMaxIconChunks)
    __builtin_trap();
  if (rich.GetNumTextChunks() + rich.GetNumIconChunks() > 0) fuzzseeds::PassedFirstCheck();
  rich.SetText(second.c_str());
  rich.Update(1.0f, nullptr);
  rich.Draw();
  return 0;
}
