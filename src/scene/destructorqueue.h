// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CDestructorQueue {
 public:
  static void InitClass();
  static void Execute();
  static void Reset();
};
