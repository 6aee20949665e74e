/*
 * Expands the game's numbered text templates into a ring of static buffers. GetString first reads
 * its variadic arguments into a parameter table, then fetches the template through the stored
 * callback and copies it through a bounded writer that substitutes the parameters. No buffer is
 * taken when the template is missing.
 */
#include "memcardlib/vantmc_locale_local.h"

#include <atomic>
#include <cstdarg>

namespace Vantmc::Locale {

namespace {

constexpr int kNumBuffers = 5;
constexpr int kBufferChars = 1024;
constexpr int kMaxParams = 9;  // %1 to %9: one digit

std::atomic<LocaleGetStrCallback> s_getString{nullptr};
uint16_t s_buffers[kNumBuffers][kBufferChars];
// Calls from the task thread and the game's thread each get a buffer of their own.
std::atomic<unsigned> s_nextBuffer{0};

struct Param {
  char type = 0;  // 0: the position takes no argument
  intptr_t value = 0;
};

class Output {
 public:
  explicit Output(uint16_t* buffer) : m_buffer(buffer) {}
  void Put(uint16_t c) {
    // Leaves the last element free for the terminator that Finish writes; characters beyond that
    // are dropped.
    if (m_length < kBufferChars - 1) m_buffer[m_length++] = c;
  }
  void PutWide(const uint16_t* text) {
    if (text)
      for (; *text; ++text) Put(*text);
  }
  void PutDecimal(int value) {
    char digits[12];
    int n = 0;
    // Through unsigned so that the most negative value keeps its digits.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    // Collects digits from the lowest up, to be written in reverse; testing at the end makes 0
    // still yield one digit.
    do {
      digits[n++] = char('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) Put('-');
    while (n) Put(uint16_t(digits[--n]));
  }
  void Finish() { m_buffer[m_length] = 0; }

 private:
  uint16_t* m_buffer;
  int m_length = 0;
};

void WriteParam(Output& out, const Param& param) {
  if (param.type == 'd') out.PutDecimal(int(param.value));
  if (param.type == 's') out.PutWide(reinterpret_cast<const uint16_t*>(param.value));
}

}  // namespace

void SetLocaleGetStrCallback(LocaleGetStrCallback callback) { s_getString = callback; }

const uint16_t* GetString(int id, const char* types, ...) {
  Param params[kMaxParams];
  int numParams = 0;
  va_list args;
  va_start(args, types);
  // Arguments must be pulled in the order of the type characters. An unknown character uses up a
  // number but no argument: with "dxs", %1 is the int, %2 writes nothing and %3 is the string.
  for (const char* t = types; t && *t && numParams < kMaxParams; ++t, ++numParams) {
    Param& p = params[numParams];
    switch (*t) {
      case 'c':
      case 'd':
        p.type = *t;
        p.value = va_arg(args, int);
        break;
      case 'p':
      case 's':
        p.type = *t;
        p.value = reinterpret_cast<intptr_t>(va_arg(args, const void*));
        break;
      default:
        break;
    }
  }
  va_end(args);

  LocaleGetStrCallback getString = s_getString;
  const uint16_t* text = getString ? getString(id) : nullptr;
  if (!text) return nullptr;

  uint16_t* buffer = s_buffers[s_nextBuffer.fetch_add(1) % kNumBuffers];
  Output out(buffer);
  for (; *text; ++text) {
    if (*text == '"') continue;
    if (*text != '%') {
      out.Put(*text);
      continue;
    }
    // A percent sign at the very end names nothing; the text ends there.
    if (text[1] == 0) break;
    // Steps over the character after the percent sign whatever it is, so "%%" or a number without
    // a parameter writes nothing.
    const int number = int(*++text) - '0';
    if (number >= 1 && number <= numParams) WriteParam(out, params[number - 1]);
  }
  out.Finish();
  return buffer;
}

int GetWstrLength(const uint16_t* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace Vantmc::Locale
