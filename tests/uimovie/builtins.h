#pragma once
// A harness fixture with the start-up script world made, taken down after the test as the
// runtime's shutdown does.

#include "harness.h"
#include "levels.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxruntimestate.h"

namespace vyxtest {

inline void ClearRuntimeState() {
  DropLevels();
  VyxRuntimeState::spCurrentThis = nullptr;
  VyxRuntimeState::spConstructorTop = nullptr;
  VyxRuntimeState::spCurrentFunctionHolder = nullptr;
  for (VyxValue*& argument : VyxRuntimeState::saArguments) argument = nullptr;
}

inline void ShutDownWorld() {
  VyxValueShutdown(0);
  VyxArray::CleanNativeFunctions();
  VyxCharacterInst::CleanNativeFunctions();
  VyxGC::CleanAll();
  VyxValueShutdownRemaining();
}

class VyxWorld : public VyxHarness {
 protected:
  void SetUp() override {
    VyxHarness::SetUp();
    ClearRuntimeState();
    VyxValueInitialize();
  }
  void TearDown() override {
    ClearRuntimeState();
    ShutDownWorld();
    VyxHarness::TearDown();
  }
};

}  // namespace vyxtest
