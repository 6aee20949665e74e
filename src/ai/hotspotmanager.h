// Holds only what the global AI calls so far: its calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"

// The level's danger spots; one instance, made at class set-up.
class HotSpotManager {
 public:
  static void Create();
  // Null before Create.
  static HotSpotManager* GetSingleton() { return s_pInstance; }
  static void InitClass() { AI::CallLog::Record("HotSpotManager::InitClass"); }
  static void Init() { AI::CallLog::Record("HotSpotManager::Init"); }
  static void Reset() { AI::CallLog::Record("HotSpotManager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("HotSpotManager::Shutdown"); }
  static void Update(float /*frames*/) { AI::CallLog::Record("HotSpotManager::Update"); }

 private:
  static inline HotSpotManager* s_pInstance = nullptr;
};

inline void HotSpotManager::Create() {
  AI::CallLog::Record("HotSpotManager::Create");
  static HotSpotManager s_manager;
  s_pInstance = &s_manager;
}
