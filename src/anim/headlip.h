// Holds only what start-up and the level and frame loops call so far.
#pragma once

class HeadLip {
 public:
  static void InitClass();
  static void PropagateJawValues();
};
