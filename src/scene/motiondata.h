// Holds only what start-up, the level and frame loops and smart-object definitions call so far.
#pragma once

// A key-framed position/rotation track over an asset's data.
class MotionData {
 public:
  static void InitClass();
  static void Reset();
  // Frees the level's motions.
  static void Shutdown();

  // A motion over the asset's data, kept until the level's Shutdown; null for null data.
  static MotionData* CreateMotionData(unsigned char* data);

  const unsigned char* GetData() const { return m_data; }

 private:
  const unsigned char* m_data = nullptr;
};
