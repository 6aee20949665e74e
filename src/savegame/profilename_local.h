#pragma once
// A profile's name as a terminated text (savegame only).

#include <cstring>

#include "gamerecords/settingsrecords.h"

// The record's name field need not be terminated.
struct ProfileName {
  explicit ProfileName(const SPlayerProfile& profile) {
    std::memcpy(text, profile.m_name, sizeof profile.m_name);
    text[sizeof profile.m_name] = 0;
  }
  char text[sizeof(SPlayerProfile::m_name) + 1];
};
