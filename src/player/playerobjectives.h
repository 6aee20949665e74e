// Holds only what start-up, the level and frame loops and the save-point stream call so far.
#pragma once

// The single-player mission objectives, addressed by a 1-based index (1..10). The stand-in keeps
// each objective's completed and visible flags, the part the save-point stream stores.
class PlayerObjectives {
 public:
  static constexpr int kNumObjectives = 10;

  static PlayerObjectives& Instance();
  // Every objective back to not completed and hidden.
  static void Reset();

  // An index outside 1..10 is ignored (reads false).
  void SetObjectiveStatus(int index, bool completed);
  bool GetObjectiveStatus(int index) const;
  void ShowObjective(int index);
  bool IsObjectiveVisible(int index) const;

  // Writes or reads, as the game settings' serialise mode says: the count 10 in 6 bits, then each
  // objective's completed and visible flags.
  void Serialize();

 private:
  struct Record {
    bool m_completed = false;
    bool m_visible = false;
  };
  // Null outside 1..10.
  Record* At(int index);
  const Record* At(int index) const;

  Record m_records[kNumObjectives];
};
