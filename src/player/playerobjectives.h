#pragma once
// The single-player mission objectives: ten records addressed by a 1-based index (1..10), shared by
// the level's mission-objective scripts that register them, the pause screen and debriefing that
// read them, and the save-point stream that stores completion and visibility.

#include <cstdint>

#include "corelib/math_vector.h"

class PlayerObjectives {
 public:
  static constexpr int kNumObjectives = 10;
  static constexpr int kTextChars = 64;
  // Objective types; 0 marks an unused record.
  enum : int { TYPE_NONE = 0, TYPE_PRIMARY = 1, TYPE_SECONDARY = 2, TYPE_THIRD = 3 };

  // The one list, reset when first made.
  static PlayerObjectives& Instance();
  // Every record empty, hidden and not completed, both totals 0; objective 1 says that no primary
  // objective was set.
  static void Reset();

  // Indexes outside 1..10 are ignored: writes do nothing, reads give false, 0, an empty text or
  // the origin.
  void AddObjective(unsigned index, const char* text, bool uncounted, bool visible, bool completed, int subTotal,
                    bool primary, bool third, const CVector3& position);
  bool AtLeastOnePrimaryObjectiveExists() const;
  void IncrementCompletedSubObjectives(int index);
  void ShowObjective(int index);
  bool IsObjectiveVisible(int index) const;
  // With text, the prompt becomes the text and the sub-objective counter; without, it is emptied.
  void ChangeObjectivePrompt(int index, const char* text);
  void SetObjectiveStatus(int index, bool completed);
  bool GetObjectiveStatus(int index) const;
  void GetSubObjectiveStatus(int index, int* total, int* done) const;
  int GetNumCompletedObjectives() const;
  int GetNumTotalObjectives() const { return m_numCounted + m_numUncounted; }
  const char* GetObjectiveText(int index) const;
  void GetObjectivePos(int index, CVector3& out) const;
  int GetObjectiveType(int index) const;

  // Writes or reads, as the game settings' serialise mode says: the count 10 in 6 bits, then each
  // objective's completed and visible flags.
  void Serialize();

 private:
  struct Record {
    char m_text[kTextChars] = {};
    uint8_t m_textLength = 0;
    bool m_completed = false;
    bool m_uncounted = false;
    bool m_visible = false;
    int m_subTotal = 0;
    int m_subDone = 0;
  };
  void Clear();
  // Null outside 1..10.
  Record* At(int index);
  const Record* At(int index) const;
  // The text, then "   done/total" and a line break while sub-objectives remain, cut to fit.
  static void SetPrompt(Record& record, const char* text);

  Record m_records[kNumObjectives];
  int m_types[kNumObjectives] = {};
  CVector3 m_positions[kNumObjectives];
  int m_numCounted = 0;
  int m_numUncounted = 0;
  int m_reset = 0;
};
