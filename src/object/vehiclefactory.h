// Holds only what start-up and the level and frame loops call so far.
#pragma once

class VehicleFactory {
 public:
  static void InitClass();
  static void Startup();
  static void Reset();
  static void Shutdown();
};
