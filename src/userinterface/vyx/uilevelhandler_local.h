#pragma once
// The level list and the level-flow commands of the pause and front-end screens: start a level
// by its index in the level list, quit, restart and resume. Registered with the command bridge
// while the UI is up.

#include "userinterface/vyx/urlcodec.h"

class CUILevelHandler {
 public:
  static void Initialize();
  static void Shutdown();

  // Commands.
  static void LoadLevel(URLDecoder& arguments);
  static void LoadExecDemo(URLDecoder& arguments);
  static void LoadQABuild(URLDecoder& arguments);
  static void QuitLevel(URLDecoder& arguments);
  static void RestartLevel(URLDecoder& arguments);
  static void ResumeLevel(URLDecoder& arguments);

  // Requests: the display names (commas made hyphens) and the type numbers of the listed levels.
  static URLEncoder LevelNames(URLDecoder& request);
  static URLEncoder LevelTypes(URLDecoder& request);
};
