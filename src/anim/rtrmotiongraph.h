#pragma once
// The motion graph: for each pair of core poses, the state and sub-state whose animation leads
// from one to the other. Animation states fill it while a level loads; the choreographer looks
// pairs up when it starts a task from another core pose.

#include <cstdint>

namespace Dornal::Anim::Pose {
class TransitionTableImpl;
}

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
  // False, out untouched, when the pair is not registered.
  bool LookUpTransitionToDest(unsigned from, unsigned to, TransitionData& out) const;

  RTRMotionGraph(const RTRMotionGraph&) = delete;
  RTRMotionGraph& operator=(const RTRMotionGraph&) = delete;

 private:
  RTRMotionGraph();
  ~RTRMotionGraph();

  Dornal::Anim::Pose::TransitionTableImpl* m_pTable;
};
