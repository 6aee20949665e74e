#pragma once
// What the suites over a device share: the settings in the persistent block, pads that play a
// host script stepped at each retrace, the single player's key map and the player tuning put
// back afterwards, and level resource streams read whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "corelib/pad.h"
#include "input/inputmanager.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "player/playertuning.h"
#include "testing/memorystreamfile.h"
#include "writers/resourcestream.h"

class ScriptedPadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::copy(std::begin(g_keymap), std::end(g_keymap), m_savedKeymap);
    Velmora::ResourceManager::Initialize();
    PADHostReset();
    PAD_restore();
    PAD_init();
    m_previousRetrace = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
  }
  void TearDown() override {
    VISetPreRetraceCallback(m_previousRetrace);
    PAD_restore();
    PADHostReset();
    std::copy(std::begin(m_savedKeymap), std::end(m_savedKeymap), g_keymap);
    g_playerTuning = PlayerTuning();
    OSHostUnmapPersistent();
  }
  // The resources as one stream, through the registered handlers.
  void Read(const std::vector<tools::StreamResource>& resources) {
    m_stream = tools::WriteResourceStream(resources);
    MemoryStreamFile file(m_stream);
    Velmora::ResourceManager::StreamInstance* s = Velmora::ResourceManager::ProcessStream(file);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 1000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
      Velmora::ResourceManager::ReadStream(*s);
    ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
    Velmora::ResourceManager::Terminate(*s);
  }

 private:
  KEYMAP m_savedKeymap[KEYMAP_PAIRS];
  std::vector<uint8_t> m_stream;
  VIRetraceCallback m_previousRetrace = nullptr;
};
