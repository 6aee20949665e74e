// The movie bridge's texts over arbitrary bytes: argument texts split at commas and colons, reply
// texts built from the items within a capacity the input chooses, and place-holder texts turned
// into wide text with labels the string table has and has not, and message numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "fuzz_seeds.h"
#include "savegame/loadsavemgr.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "uimovie/vyx.h"
#include "userinterface/vyx/urlcodec.h"
#include "userinterface/vyx/vyxvantfontmanager.h"

namespace {

void* Alloc(unsigned size) { return std::malloc(size ? size : 1); }
void Free(void* block) { std::free(block); }
void Print(const char*, ...) {}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Decode(const std::string& text, const char* separators) {
  URLDecoder decoder(text.c_str());
  decoder.Decode(separators);
  Check(decoder.m_iNumItems >= 0 && decoder.m_iNumItems <= URLDecoder::kMaxItems);
  for (int i = 0; i < decoder.m_iNumItems; ++i) {
    const char* item = nullptr;
    Check(decoder.GetItem(&item, i));
    Check(item[0] != '\0' && std::strpbrk(item, separators) == nullptr);
    int number = 0;
    float value = 0.0f;
    decoder.GetItem(number, i);
    decoder.GetItem(value, i);
  }
}

// Each item becomes a value, a name or a pair of the reply, by its first byte.
void Encode(const std::string& text, int capacity) {
  URLDecoder decoder(text.c_str());
  decoder.Decode(",");
  URLEncoder encoder(capacity);
  encoder.SetCommand("reply");
  for (int i = 0; i < decoder.m_iNumItems; ++i) {
    const char* item = nullptr;
    decoder.GetItem(&item, i);
    switch (uint8_t(item[0]) % 6) {
      case 0:
        encoder.AppendValue(item);
        break;
      case 1:
        encoder.AppendName(item);
        break;
      case 2:
        encoder.AppendNameValue(item, i % 2 ? item : nullptr);
        break;
      case 3:
        encoder.AppendValue(int(std::strlen(item)));
        break;
      case 4:
        encoder.AppendValue(float(std::atof(item)), int(uint8_t(item[0]) % 12));
        break;
      default:
        encoder.AppendValue(item[0]);
        break;
    }
    Check(encoder.GetLength() == 0 || encoder.GetLength() < encoder.GetCapacity());
  }
  const int length = encoder.GetLength();
  char* reply = encoder.GetURL();
  if (reply) Check(std::strlen(reply) == size_t(length));
  Free(reply);
}

void Convert(const std::string& text) {
  const int length = CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(text.c_str(), nullptr, 0);
  Check(length >= 0 && size_t(length) <= 16 * (text.size() + 1) + 4096);
  std::vector<uint16_t> wide(size_t(length) + 1);
  Check(CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(text.c_str(), wide.data(), length + 1) == length);
  Check(wide[size_t(length)] == 0);
  // A short buffer is cut, zero-ended.
  uint16_t small[4];
  CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(text.c_str(), small, 4);
}

}  // namespace

// Seeds: commands, requests, a reply's worth of items, labels and message numbers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mallocinit();
  System::Registry::Manager::InitClass();
  System::StringTable::AddCopy(int32_t(Qel::CRC32::CalcString("title")), "Main menu \xE2\x86\x92",
                               System::StringTable::GAME_GLOBAL_TABLE);
  gVyxFuncs.memAlloc = Alloc;
  gVyxFuncs.memFree = Free;
  gVyxFuncs.DebugPrint = Print;
  // "#n" labels read the load/save manager's message; it goes before the card statics do.
  CLoadSaveMgr::GetSingleton();
  std::atexit([] { CLoadSaveMgr::Shutdown(); });
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "command", std::string("level2,,3,"));
  fuzzseeds::Write(folder, "request", std::string("profile:get:slot 1"));
  fuzzseeds::Write(folder, "items", std::string("a,b=c,&d,1.25,-7,x,,y"));
  fuzzseeds::Write(folder, "labels", std::string("$title rest\n$missing $ #0 #100\n#"));
  fuzzseeds::Write(folder, "many", std::string(80, ','));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  // The first byte chooses the reply's capacity; the text ends at its first zero byte.
  const int capacity = data[0] * 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string copy = text;
  Decode(text, ",");
  Decode(text, ":");
  Decode(text, ",:&=");
  Encode(text, capacity);
  Convert(text);
  Check(text == copy);
  return 0;
}
