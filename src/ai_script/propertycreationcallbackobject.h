#pragma once
// Creation callbacks of data-only property classes, selected by the CRC-32 of the part of a
// script name before its first "_".

#include <cstdint>

class TriggerObject;

class PropertyCreationCallbackObject {
 public:
  using Callback = void (*)(TriggerObject* trigger);

  // Static records only: construction pushes the record at the front of the main list.
  PropertyCreationCallbackObject(const char* name, Callback callback);

  // Builds the lookup table (once, at program start); of two records with one CRC the one
  // constructed first is kept.
  static void InitClass();
  // True when a callback ran for the script name.
  static bool CallPropertyCreateCallback(const char* scriptName, TriggerObject* trigger);

  Callback m_callback;
  const char* m_name;
  uint32_t m_crc;
  PropertyCreationCallbackObject* m_pNext;
};
