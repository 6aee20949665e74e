/*
 * Cuts a marked-up string into timed lines and keeps at most four of them on screen.
 * DisplaySubtitle strips the leading markup and fills g_subtitle_queue through QueueLines and
 * TakeLine. UpdateSubtitles counts the queued delays down, moves due lines into the slot arrays
 * and lays them out; Draw only reads those arrays. Each write to the text sets m_bTextChanged,
 * without which UpdatePositions does not measure again. The pool must exist before a line is
 * pushed, so DisplaySubtitle and UpdateSubtitles create it when it is missing.
 */
#include "userinterface/subtitlehandler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gfx/font.h"
#include "system/stringtable.h"
#include "system/utf8.h"
#include "userinterface/fontmanager.h"
#include "userinterface/pausemenu.h"

znk::list<SubtitleLine> g_subtitle_queue;
int32_t g_subtitle_queue_initialized = 0;

CFont* SubtitleHandler::m_aFont[kNumLines] = {};
CColor SubtitleHandler::m_aSubtitleColors[kNumLines] = {};
uint16_t SubtitleHandler::m_aSubtitleText[kNumLines][kMaxLineChars + 1] = {};
float SubtitleHandler::m_afPosX[kNumLines] = {};
float SubtitleHandler::m_afPosY[kNumLines] = {};
int32_t SubtitleHandler::m_bTextChanged = 0;
float SubtitleHandler::m_fTimeUntilClear = 0.0f;

namespace {

constexpr CColor kSubtitleWhite{255, 255, 255, 255};
constexpr float kShellBaseLine = 320.0f;
constexpr float kLevelBaseLine = 355.0f;

bool SubtitlesOptionOn() {
  return g_GameSettings.Core() && (g_GameSettings.GetProfile()->m_optionBits & SPlayerProfile::kSubtitles);
}

bool GamePaused() { return g_PauseScreen.m_pauseType != 0; }

// The colour block "{...}": the text shown starts after its "}"; the digits between colour the
// subtitle when they all are hexadecimal, the lowest byte being red.
const char* TakeColourBlock(const char* text, CColor& colour) {
  const char* open = std::strchr(text, '{');
  if (!open || open[1] == '\0') return text;
  const char* close = std::strchr(open + 2, '}');
  if (!close) return text;
  unsigned int value = 0;
  // "{FF0000FF}" gives 0xFF0000FF: red 255, green 0, blue 0, alpha 255. A block that is not a
  // number leaves the colour as passed in but is still cut from the text.
  if (SubtitleHandler::HexToDecimal(value, open + 1, close - 1))
    colour = CColor{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return close + 1;
}

// Copies `count` characters of `from` as the line, without trailing blanks.
void CopyLine(char* line, const char* from, size_t count) {
  while (count > 0 && from[count - 1] == ' ') --count;
  std::memcpy(line, from, count);
  line[count] = '\0';
}

// Takes the next line off `rest` into `line` (room for kMaxLineChars + 1); `delay` becomes the
// delay a "[seconds]" mark gives the line after it.
void TakeLine(const char*& rest, char* line, float& delay) {
  constexpr size_t kMax = size_t(SubtitleHandler::kMaxLineChars);
  const char* mark = std::strpbrk(rest, "[|");
  // A mark at index 34 or lower ends the line here. One at 35 or beyond lies past a full line, so
  // the width rule below cuts first and a later call meets the mark.
  if (mark && size_t(mark - rest) < kMax) {
    CopyLine(line, rest, size_t(mark - rest));
    if (*mark == '|') {
      rest = mark + 1;
      return;
    }
    delay = std::strtof(mark + 1, nullptr);
    const char* close = std::strchr(mark, ']');
    rest = close ? close + 1 : mark + 1;
    return;
  }
  const size_t remaining = std::strlen(rest);
  if (remaining <= kMax) {
    std::memcpy(line, rest, remaining + 1);
    rest += remaining;
    return;
  }
  // Looks back for the last blank within the first 35 characters. With blanks at indexes 10 and
  // 30, cut stops at 31: 30 characters are copied and rest moves on by 31, which drops the blank.
  size_t cut = kMax;
  while (cut > 0 && rest[cut - 1] != ' ') --cut;
  if (cut == 0) {
    std::memcpy(line, rest, kMax);
    line[kMax] = '\0';
    rest += kMax;
    return;
  }
  std::memcpy(line, rest, cut - 1);
  line[cut - 1] = '\0';
  rest += cut;
}

}  // namespace

void SubtitleHandler::CreateQueue() {
  if (g_subtitle_queue_initialized) return;
  g_subtitle_queue.reserve(kQueueSize);
  g_subtitle_queue_initialized = 1;
}

void SubtitleHandler::StartupSubtitles() {
  CreateQueue();
  LoadFonts();
}

void SubtitleHandler::LoadFonts() {
  for (CFont*& font : m_aFont) {
    font = nullptr;
    if (CFontManager* fonts = CFontManager::GetInstance()) fonts->FindFont(kFontFace, kFontSize, &font);
  }
}

void SubtitleHandler::ShutdownSubtitles() {
  g_subtitle_queue.release();
  g_subtitle_queue_initialized = 0;
  ClearText();
}

void SubtitleHandler::RestartSubtitles() {
  ShutdownSubtitles();
  StartupSubtitles();
}

void SubtitleHandler::KillCurrentSubtitles() {
  g_subtitle_queue.clear();
  ClearText();
}

void SubtitleHandler::ClearText() {
  for (auto& line : m_aSubtitleText) line[0] = 0;
  m_bTextChanged = 1;
}

void SubtitleHandler::SetText(int line, const char* text) {
  if (line < 0 || line >= kNumLines) return;
  Utf8_To_Unicode(text, m_aSubtitleText[line], kMaxLineChars + 1);
  m_bTextChanged = 1;
}

bool SubtitleHandler::HexToDecimal(unsigned int& value, const char* first, const char* last) {
  value = 0;
  if (!first || !last || first >= last) return false;
  const char* at = first;
  for (; at <= last && std::isxdigit(static_cast<unsigned char>(*at)); ++at) {
    const char c = char(std::tolower(static_cast<unsigned char>(*at)));
    value = value * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  // The loop gets past last only if it met nothing but digits; otherwise value holds the digits
  // read so far and the answer is false.
  return at > last;
}

void SubtitleHandler::DisplaySubtitle(unsigned int id) {
  CColor colour = kSubtitleWhite;
  const char* text = System::StringTable::Find(int32_t(id));
  if (!text) return;
  if (*text == '^')
    ++text;
  else if (!SubtitlesOptionOn())
    return;
  // Tested before the text is cut up: a single "[" anywhere turns off the automatic grouping in
  // QueueLines.
  const bool timed = std::strchr(text, '[') != nullptr;
  text = TakeColourBlock(text, colour);
  CreateQueue();
  // A new subtitle replaces every line still waiting.
  g_subtitle_queue.clear();
  QueueLines(text, colour, timed);
}

// Delays add up to start times: "A[2]B[3]C" queues A at 0, B at 2 and C at 5 seconds. Five untimed
// lines queue four at 0 and the fifth at 8.
void SubtitleHandler::QueueLines(const char* text, CColor colour, bool timed) {
  int count = 0;
  float start = 0.0f;
  float delay = 0.0f;
  while (*text) {
    start += delay;
    delay = 0.0f;
    SubtitleLine line;
    line.colour = colour;
    TakeLine(text, line.text, delay);
    // An empty line is not queued, but its delay is kept and joins the next start time.
    if (line.text[0] == '\0') continue;
    line.startDelay = start;
    if (g_subtitle_queue.size() < size_t(kQueueSize)) g_subtitle_queue.push_back(line);
    ++count;
    if (!timed && count % 4 == 0) delay = kUntimedGroupSeconds;
  }
}

void SubtitleHandler::UpdateSubtitles(float dt) {
  if (GamePaused()) return;
  if (!g_subtitle_queue_initialized) StartupSubtitles();
  const float seconds = dt * kSecondsPerFrame;
  int shown = 0;
  bool waiting = false;
  float nextDelay = 0.0f;
  for (auto it = g_subtitle_queue.begin(); it != g_subtitle_queue.end();) {
    SubtitleLine& line = *it;
    // Each waiting line counts down on its own, so lines with equal start times come due in the
    // same frame and fill the slots in queue order.
    line.startDelay -= seconds;
    if (line.startDelay > 0.0f) {
      nextDelay = waiting ? std::min(nextDelay, line.startDelay) : line.startDelay;
      waiting = true;
      ++it;
      continue;
    }
    // The old text goes when the first new line arrives, and just once per frame; clearing again
    // would wipe the lines already placed.
    if (shown == 0) ClearText();
    // Lines beyond the four slots that come due in the same frame are lost.
    if (shown < kNumLines) {
      SetText(shown, line.text);
      m_aSubtitleColors[shown] = line.colour;
      ++shown;
    }
    it = g_subtitle_queue.erase(it);
  }
  if (shown > 0) {
    // With lines still waiting the timer takes the shortest remaining wait; otherwise three shown
    // lines get 2 * 3 = 6 seconds.
    m_fTimeUntilClear = waiting ? nextDelay : kSecondsPerShownLine * float(shown);
  } else if (m_fTimeUntilClear > 0.0f) {
    m_fTimeUntilClear -= seconds;
    // While lines wait the text stays, since the next one due clears it above.
    if (m_fTimeUntilClear <= 0.0f && g_subtitle_queue.empty()) ClearText();
  }
  UpdatePositions();
}

void SubtitleHandler::UpdatePositions() {
  if (!m_bTextChanged) return;
  m_bTextChanged = 0;
  const float scaleX = kTextScale * CScreen::m_sWidthScale;
  const float scaleY = kTextScale * CScreen::m_sHeightScale;
  float y = (g_GameSettings.CurrentLevelIsShell() ? kShellBaseLine : kLevelBaseLine) * CScreen::m_sHeightScale;
  for (int i = 0; i < kNumLines; ++i) {
    float width = 0.0f;
    float lineHeight = 0.0f;
    if (CFont* font = m_aFont[i]) {
      float oldX = 0.0f;
      float oldY = 0.0f;
      float height = 0.0f;
      font->GetScale(oldX, oldY);
      // Measured at the same scale Draw uses, or the centring would be off. The font comes from
      // the font manager, so its own scale is put back afterwards.
      font->SetScale(scaleX, scaleY);
      font->GetRenderedSizeW(m_aSubtitleText[i], width, height);
      font->SetScale(oldX, oldY);
      lineHeight = font->GetHeight() * scaleY;
    }
    m_afPosX[i] = float(CScreen::m_sWidth) * 0.5f - width * 0.5f;
    m_afPosY[i] = y;
    // An empty slot with a font still adds its height, so each slot keeps its row.
    y += lineHeight;
  }
}

void SubtitleHandler::Draw() {
  if (GamePaused()) return;
  for (int i = 0; i < kNumLines; ++i) {
    CFont* font = m_aFont[i];
    if (!font) continue;
    float oldX = 0.0f;
    float oldY = 0.0f;
    font->GetScale(oldX, oldY);
    const unsigned oldColour = font->GetColor();
    font->SetColor(m_aSubtitleColors[i]);
    font->SetScale(kTextScale * CScreen::m_sWidthScale, kTextScale * CScreen::m_sHeightScale);
    font->DrawTextW(m_afPosX[i], m_afPosY[i], m_aSubtitleText[i]);
    font->SetColor(oldColour);
    font->SetScale(oldX, oldY);
  }
}
