// The callback table as the platform layer fills it, and its small answers: matrix and colour
// transform, the clock, byte counts and the default variable requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "platform/os/os_host.h"
#include "uimovie/vyxsysclock.h"
#include "uimovie/vyxtransforms.h"

namespace {

using vyxaux_test::PlatformTest;
using vyxaux_test::WriteFile;

// Checks the table of functions that the movie player calls and, through those functions, the
// answers they give. A matrix or colour transform is set by one callback, kept in global state and
// applied by a later call, so it must be set before a point or colour is transformed. Tests that
// read files write them under the test disc's folder first and mount it afterwards. Strings
// returned by the variable requests belong to the caller and go back through the fixture's
// allocator.
class CallbacksTest : public PlatformTest {};

// Its address is one that the setup would not write itself, so finding it afterwards shows that
// the slot was left alone.
void Sentinel() {}

TEST_F(CallbacksTest, TableHoldsThePlatformCallbacksAndLeavesTheAllocationSlots) {
  gVyxFuncs.reserved39 = Sentinel;
  VyxAuxQelGLVANT_SetupCallbacks();
  const VyxUserFunctions& f = gVyxFuncs;
  EXPECT_EQ(f.memAlloc, vyxaux_test::SlotAlloc);
  EXPECT_EQ(f.reserved39, Sentinel);
  EXPECT_EQ(f.reserved3, nullptr);
  EXPECT_EQ(f.hitTest, nullptr);
  EXPECT_EQ(f.SetBackgroundColour, SetBackgroundColour);
  EXPECT_EQ(f.LoadAnimation, LoadAnimation);
  EXPECT_EQ(f.FreeAnimation, FreeAnimation);
  EXPECT_EQ(f.loadVariables, loadVariables);
  EXPECT_EQ(f.loadVariablesNULL, loadVariablesNULL);
  EXPECT_EQ(f.getExternVariable, getVariableCrap);
  // The two slots are compared with each other because the shared function is not named here.
  EXPECT_EQ(f.fsCommand, f.setExternVariable) << "one empty command answers both";
  EXPECT_EQ(f.loadSound, loadSound);
  EXPECT_EQ(f.startSound, startSound);
  EXPECT_EQ(f.startSoundStream, startSoundStream);
  EXPECT_EQ(f.loadTexture, loadTexture);
  EXPECT_EQ(f.bindTexture, bindTexture);
  EXPECT_EQ(f.loadRenderingUnit, loadRenderingUnit);
  EXPECT_EQ(f.SetVertexMatrix, SetVertexMatrix);
  EXPECT_EQ(f.SetColourTransform, SetColourTransform);
  EXPECT_EQ(f.drawRenderingUnit, drawRenderingUnit);
  EXPECT_EQ(f.GetClock, VyxAuxQelGLVANT_GetVantTimeClock);
  EXPECT_EQ(f.getBytesTotal, getBytesTotal);
  EXPECT_EQ(f.getBytesLoaded, getBytesLoaded);
  EXPECT_EQ(f.getStageWidth, getStageWidth);
  EXPECT_EQ(f.getStageHeight, getStageHeight);
  // An assertion that stops the test, since the next line calls through the pointer.
  ASSERT_NE(f.customControlUpdate, nullptr);
  EXPECT_EQ(f.customControlUpdate(nullptr), 0);
  // These slots are only checked for being filled; which function they hold is left open.
  for (auto slot :
       {f.allocateString != nullptr, f.deallocateString != nullptr, f.drawString != nullptr, f.freeSound != nullptr,
        f.freeTexture != nullptr, f.freeRenderingUnit != nullptr, f.FreeConstantTable != nullptr,
        f.LoadAnimationCompleted != nullptr, f.sendVariables != nullptr, f.customControlRender != nullptr})
    EXPECT_TRUE(slot);
}

// The transform holds four factors and then four offsets, alpha first, while the packed colours
// have alpha in the lowest byte.
struct ColourCase {
  const char* what;
  VyxCXForm transform;  // alpha, red, green, blue
  unsigned in, out;     // red in the top byte
};

TEST_F(CallbacksTest, ColourTransformSaturatesEachChannel) {
  const ColourCase cases[] = {
      {"identity", {{1, 1, 1, 1}, {0, 0, 0, 0}}, 0x80402010u, 0x80402010u},
      {"red doubled saturates", {{1, 2, 1, 1}, {0, 0, 0, 0}}, 0xC0000080u, 0xFF000080u},
      {"half alpha", {{0.5f, 1, 1, 1}, {0, 0, 0, 0}}, 0x000000FFu, 0x0000007Fu},
      {"blue added", {{1, 1, 1, 1}, {0, 0, 0, 1}}, 0x00000000u, 0x0000FF00u},
      {"green taken below 0", {{1, 1, 1, 1}, {0, 0, -1, 0}}, 0x00FF0000u, 0x00000000u},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The callback takes a pointer to a transform that is not const, so it gets a copy of the
    // table's entry.
    VyxCXForm t = c.transform;
    SetColourTransform(&t);
    // Offsets count in whole channels, so adding 1 to blue gives 0xFF. Results are clamped and
    // then truncated: red 192 x 2 = 384 becomes 255, alpha 255 x 0.5 = 127.5 becomes 127, and
    // green less 1 stops at 0.
    EXPECT_EQ(VyxAuxQelGLVANT_TransformColour(c.in), c.out);
  }
}

TEST_F(CallbacksTest, VertexMatrixPlacesThe2DMatrixAndKeepsAWholeTranslation) {
  VyxMatrix m{2, 0.5f, -1, 3, 10.75f, -4.5f};
  SetVertexMatrix(&m);
  const float* v = &vertexMatrix[0][0];
  // The translation sits in the fourth row, so points multiply from the left as row vectors. The
  // depth translation is 1, not 0.
  const float expected[16] = {2, 0.5f, 0, 0, -1, 3, 0, 0, 0, 0, 1, 0, 10.75f, -4.5f, 1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], expected[i]) << i;
  EXPECT_EQ(vertexMatrixIntegralTranslate[3][0], 10.0f);
  // Truncated toward zero: -4.5 becomes -4, where rounding down would give -5.
  EXPECT_EQ(vertexMatrixIntegralTranslate[3][1], -4.0f);
  EXPECT_EQ(vertexMatrixIntegralTranslate[0][0], 2.0f);
  float x = 0, y = 0;
  VyxAuxQelGLVANT_TransformPoint(1, 2, &x, &y);
  // The point uses the full translation, not the whole one: x = 2 - 2 + 10.75 = 10.75 and y = 0.5
  // + 6 - 4.5 = 2.
  EXPECT_FLOAT_EQ(x, 2 * 1 - 1 * 2 + 10.75f);
  EXPECT_FLOAT_EQ(y, 0.5f * 1 + 3 * 2 - 4.5f);
}

TEST_F(CallbacksTest, ClockOnTheFirstOfJanuaryGivesMonth0) {
  // The clock is driven by hand so that the distance found from `now` still holds when time is
  // advanced by it.
  OSHostSetManualTime(true);
  const OSTime now = OSGetTime();
  OSCalendarTime calendar{};
  OSTicksToCalendarTime(now, &calendar);
  // The first tick of the next year, found by halving the distance.
  OSTime low = 0, high = OSMillisecondsToTicks(int64_t(367) * 24 * 3600 * 1000);
  // The start plus `high` always lies in a later year, as 367 days exceed even a leap year. Each
  // step halves the range, and `low` ends on the first tick of the new year.
  while (low < high) {
    const OSTime mid = low + (high - low) / 2;
    OSCalendarTime at{};
    OSTicksToCalendarTime(now + mid, &at);
    if (at.year > calendar.year) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  // One and a half seconds past midnight, so that seconds and milliseconds both have a value to
  // check.
  OSHostAdvanceTime(low + OSMillisecondsToTicks(1500));
  VyxSysClock clock{};
  VyxAuxQelGLVANT_GetVantTimeClock(&clock, false);
  // Real time is switched back on before the checks, so later tests get a running clock whatever
  // these find.
  OSHostSetManualTime(false);
  // Months count from 0 but days of the month from 1.
  EXPECT_EQ(clock.month, 0);
  EXPECT_EQ(clock.dayOfMonth, 1);
  EXPECT_EQ(clock.year, calendar.year + 1);
  EXPECT_EQ(clock.hours, 0);
  EXPECT_EQ(clock.minutes, 0);
  EXPECT_EQ(clock.seconds, 1);
  EXPECT_EQ(clock.milliseconds, 500);
}

TEST_F(CallbacksTest, ByteCountsAreTheArchiveSize) {
  WriteFile(m_disc.Root() / "data" / "shared" / "ui" / "fe" / "menu.big", std::vector<uint8_t>(1234, 7));
  Mount();
  EXPECT_EQ(getBytesTotal("menu", VyxGetBytesEnum(0)), 1234);
  EXPECT_EQ(getBytesLoaded("menu", VyxGetBytesEnum(0)), 1234);
  // Request kind 0 gives the size of the archive; kind 1 gives 0 even though the file exists.
  EXPECT_EQ(getBytesTotal("menu", VyxGetBytesEnum(1)), 0);
  EXPECT_EQ(getBytesLoaded("menu", VyxGetBytesEnum(1)), 0);
  EXPECT_EQ(getBytesTotal("missing", VyxGetBytesEnum(0)), 0);
}

// Copies the text before giving its memory back, which ties the callbacks to the same allocator. A
// null pointer gets a text of its own, so it cannot pass for an empty answer.
std::string Take(char* text) {
  std::string s = text ? text : "<null>";
  vyxaux_test::SlotFree(text);
  return s;
}

TEST_F(CallbacksTest, DefaultVariableRequestsReadUtf8Ucs2AndPlainFiles) {
  const std::filesystem::path folder = m_disc.Root() / "data" / "shared" / "ui" / "fe";
  WriteFile(folder / "utf8.txt", {0xEF, 0xBB, 0xBF, 'a', '=', 0xC3, 0xA9});
  // "a=é€" in UCS-2 with its mark, and an odd trailing byte that is no unit.
  WriteFile(folder / "ucs2.txt", {0xFE, 0xFF, 0, 'a', 0, '=', 0x00, 0xE9, 0x20, 0xAC, 0x41});
  WriteFile(folder / "plain.txt", {'x', '=', '1'});
  // Two bytes of the three-byte UTF-8 mark are not a mark, so they come back as plain text.
  WriteFile(folder / "short.txt", {0xEF, 0xBB});
  WriteFile(folder / "mark.txt", {0xFE, 0xFF});
  Mount();
  EXPECT_EQ(Take(loadVariables("utf8.txt")), "a=\xC3\xA9");
  // The UCS-2 units are big-endian and come out as UTF-8: 0x00E9 becomes C3 A9 and 0x20AC becomes
  // E2 82 AC.
  EXPECT_EQ(Take(loadVariables("ucs2.txt")), "a=\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Take(loadVariables("plain.txt")), "x=1");
  EXPECT_EQ(Take(loadVariables("short.txt")), "\xEF\xBB");
  EXPECT_EQ(Take(loadVariables("mark.txt")), "");
  // A missing file gives an empty string that must still be freed, not null.
  EXPECT_EQ(Take(loadVariables("missing.txt")), "");
  EXPECT_EQ(Take(loadVariablesNULL()), "");
  EXPECT_EQ(Take(const_cast<char*>(getVariableCrap("in_vyx"))), "1");
  // A name without an answer of its own gets a placeholder text built around it.
  EXPECT_EQ(Take(const_cast<char*>(getVariableCrap("score"))), "<value of 'score'>");
}

}  // namespace
