// Holds only what start-up, the level loop and the animation states need so far: the table of
// authored transitions, without the graph's lookups for the choreographer.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// For each pair of core poses, the state and sub-state whose animation leads from one to the other.
class RTRMotionGraph {
 public:
  struct TransitionData {
    unsigned substate;  // CRC-32 of the sub-state's name
    unsigned state;     // the state's id
  };

  // The singleton, made on first use; null after Shutdown until the next use.
  static RTRMotionGraph* Instance();
  // Make the singleton and its empty table when they do not exist.
  static void InitClass();
  static void Init();
  // Level end: empties and frees the table and the singleton.
  static void Shutdown();

  // Registers (from, to) -> {substate, state}; a pair registered before keeps its first value.
  void AddTransition(unsigned to, unsigned from, unsigned state, unsigned substate);
  // False when the pair is not registered.
  bool LookUpTransitionToDest(unsigned from, unsigned to, TransitionData& out) const;

 private:
  // Sorted by from pose, then to pose.
  std::vector<std::pair<std::pair<unsigned, unsigned>, TransitionData>> m_table;
};
