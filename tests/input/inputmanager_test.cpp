#include "input/inputmanager.h"

#include <gtest/gtest.h>

namespace {

TEST(InputAxes, StickValuesScaleToMinusOneToOne) {
  EXPECT_EQ(CInputManager::kFirstStickEvent, 156);
  EXPECT_EQ(CInputManager::kLastStickEvent, 159);
  EXPECT_FLOAT_EQ(CInputManager::CNTRL_NORMALIZER, 1.0f / 127.0f);
  struct Case {
    int value;
    float scaled;
  } cases[] = {{0, 0.0f}, {127, 1.0f}, {-127, -1.0f}, {-128, -1.0f}, {64, 64.0f / 127.0f}, {-1, -1.0f / 127.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CInputManager::NormalizeAxis(c.value), c.scaled) << c.value;
}

TEST(InputAxes, AStickEventReadThroughGetValueScalesIntoRange) {
  CInputManager input;
  input.SetController(0, 0);
  for (int event = CInputManager::kFirstStickEvent; event <= CInputManager::kLastStickEvent; ++event) {
    input.SetValueForTest(0, event, -127);
    const float scaled = CInputManager::NormalizeAxis(input.GetValue(0, event, 0, 0));
    EXPECT_FLOAT_EQ(scaled, -1.0f) << event;
  }
  // A device without a port reads 0.
  input.SetValueForTest(1, CInputManager::kFirstStickEvent, 127);
  EXPECT_EQ(input.GetValue(1, CInputManager::kFirstStickEvent, 0, 0), 0);
}

}  // namespace
