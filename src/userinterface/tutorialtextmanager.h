// Holds only what the heads-up display calls so far.
#pragma once

// The tutorial message box of single-player levels. The stand-in keeps whether a box shows; the
// box, its queue, the pause and the drawing are not built.
class TutorialTextManager {
 public:
  enum TutorialRequestTYpe : int { TUTORIAL_SHOW_NOW = 0, TUTORIAL_SHOW_ONCE = 1 };
  enum TutorialDoneType : int { TUTORIAL_NEXT = 0, TUTORIAL_SKIP_ALL = 1 };

  static void InitClass() {}
  static void ShutdownClass() { s_showing = false; }
  // At every heads-up display's Initialize: the box's objects went with the old layout.
  static void RestartClass() { s_showing = false; }
  static void ShowTutorialMessage(unsigned /*textId*/, unsigned /*titleId*/, unsigned /*iconId*/,
                                  TutorialRequestTYpe /*type*/) {
    s_showing = true;
  }
  static void EndTutorialMessage(TutorialDoneType /*done*/) { s_showing = false; }
  static bool IsShowing() { return s_showing; }
  static void Draw() {}

 private:
  static inline bool s_showing = false;
};
