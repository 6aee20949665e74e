/*
 * Splits separated text into items and builds "name=value" text in a fixed-size buffer. The
 * decoder cuts up its own copy of the source and hands out pointers into that copy. The encoder
 * sends each piece through Append, which writes it whole or not at all, and the last character
 * written decides whether a value needs a comma. GetURL ends the building by giving the buffer
 * away.
 */
#include "userinterface/vyx/urlcodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/qel_convert.h"
#include "uimovie/vyx.h"

namespace {

constexpr const char* kNone = "none";

void Print(const char* format, const char* text) {
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint(format, text);
}

}  // namespace

// ---- Decoder.

URLDecoder::URLDecoder(const char* text) : m_pText(text) {}

// Items add up over repeated calls until kMaxItems is reached. Runs of separators count as one, so
// "a,,b" split at "," gives "a" and "b", with no empty item between them.
void URLDecoder::Decode(const char* separators) {
  if (!separators) separators = "";
  m_cSeparator = separators[0];
  if (IsEmpty() || m_iNumItems >= kMaxItems) return;
  std::string& copy = m_copies.emplace_back(m_pText);
  char* p = copy.data();
  char* const end = p + copy.size();
  while (p < end && m_iNumItems < kMaxItems) {
    p += std::strspn(p, separators);
    if (p >= end) break;
    const size_t length = std::strcspn(p, separators);
    p[length] = '\0';
    m_apItems[m_iNumItems++] = p;
    // After the last item this lands on end + 1, which is why the loop tests p < end and not p !=
    // end.
    p += length + 1;
  }
}

bool URLDecoder::GetItem(const char** out, int index) const {
  const bool held = index >= 0 && index < m_iNumItems;
  // A missing item still yields "", so the number overloads can parse the text without a null
  // check.
  if (out) *out = held ? m_apItems[index] : "";
  return held;
}

bool URLDecoder::GetItem(int& out, int index) const {
  const char* text = nullptr;
  const bool held = GetItem(&text, index);
  out = std::atoi(text);
  return held;
}

bool URLDecoder::GetItem(float& out, int index) const {
  const char* text = nullptr;
  const bool held = GetItem(&text, index);
  out = Qel::AsciiToFloat(text);
  return held;
}

bool URLDecoder::IsEmpty() const { return !m_pText || !m_pText[0]; }

// ---- Encoder.

URLEncoder::URLEncoder(int capacity) {
  if (capacity <= 0 || !gVyxFuncs.memAlloc) return;
  m_pBuffer = static_cast<char*>(gVyxFuncs.memAlloc(unsigned(capacity)));
  if (!m_pBuffer) return;
  std::memset(m_pBuffer, 0, size_t(capacity));
  m_iCapacity = capacity;
}

URLEncoder::URLEncoder(URLEncoder&& other)
    : m_pBuffer(other.GetURL()), m_iCapacity(other.m_iCapacity), m_iLength(other.m_iLength) {}

URLEncoder::~URLEncoder() {
  if (m_pBuffer && gVyxFuncs.memFree) gVyxFuncs.memFree(m_pBuffer);
}

// Ownership passes to the caller. With m_pBuffer cleared, the destructor frees nothing, later
// appends fail and a second call returns null.
char* URLEncoder::GetURL() {
  if (!m_pBuffer) return nullptr;
  m_pBuffer[m_iLength] = '\0';
  char* text = m_pBuffer;
  m_pBuffer = nullptr;
  return text;
}

bool URLEncoder::Append(char separator, const char* text, int length) {
  // Counts the terminator too: with capacity 8 and length 3, a comma plus three characters needs 5
  // and just fits.
  const int needed = (separator ? 1 : 0) + length + 1;
  if (!m_pBuffer || length < 0 || needed > m_iCapacity - m_iLength) return false;
  if (separator) m_pBuffer[m_iLength++] = separator;
  std::memcpy(m_pBuffer + m_iLength, text, size_t(length));
  m_iLength += length;
  m_pBuffer[m_iLength] = '\0';
  return true;
}

void URLEncoder::AppendOrReport(char separator, const char* text) {
  if (!Append(separator, text, int(std::strlen(text))))
    Print("Vyx:URLEncoder : Not enough buffer allocated for %s\n", text);
}

// No comma at the start or right after '=', so a name followed by 5 and 6 gives "n=5,6".
char URLEncoder::ValueSeparator() const {
  if (!m_pBuffer || m_iLength == 0 || m_pBuffer[m_iLength - 1] == '=') return 0;
  return ',';
}

void URLEncoder::SetCommand(const char* name) {
  if (!name) return;
  std::string text = name;
  text += '=';
  AppendOrReport(0, text.c_str());
}

void URLEncoder::AppendValue(const char* value) { AppendOrReport(ValueSeparator(), value ? value : kNone); }

void URLEncoder::AppendItem(const char* value) { AppendValue(value); }

void URLEncoder::AppendValue(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  AppendValue(text);
}

void URLEncoder::AppendValue(float value, int decimals) {
  // The precision goes in as an argument: no format is built from the number.
  const double number = double(value);
  // The first pass only measures, so large values or many decimals cannot be cut short; 1.5 with 2
  // decimals gives 4.
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, number);
  if (length < 0) return;
  std::string text(size_t(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, number);
  AppendValue(text.c_str());
}

void URLEncoder::AppendValue(char value) {
  // A lone character has no terminator, so it goes to Append with length 1 instead of through
  // AppendOrReport.
  if (!Append(ValueSeparator(), &value, 1) && gVyxFuncs.DebugPrint)
    gVyxFuncs.DebugPrint("Vyx:URLEncoder : Not enough buffer allocated for %c\n", value);
}

void URLEncoder::AppendName(const char* name) {
  if (!name) {
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("Vyx:URLEncoder: Trying to add NULL as name");
    return;
  }
  std::string text = name;
  text += '=';
  AppendOrReport(m_iLength ? '&' : 0, text.c_str());
}

void URLEncoder::AppendNameValue(const char* name, const char* value) {
  if (!name) return;
  std::string text = name;
  text += '=';
  text += value ? value : kNone;
  // Name and value go in as one piece, so a full buffer never leaves a name without its value.
  AppendOrReport(m_iLength ? '&' : 0, text.c_str());
}
