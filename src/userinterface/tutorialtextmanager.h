#pragma once
// The tutorial message box of single-player levels: a framed box with a title, an icon, a body
// text and accept/skip prompts, shown while the game is paused for it. Requests made while a box
// shows wait on a small stack (the latest first); "show once" requests are remembered so that each
// shows once per HUD layout. The pause screen ends a box when the player accepts or skips.

#include <cstdint>
#include <string>
#include <vector>

class CSprite;
class FontObject;
class RichTextObject;
class SpriteObject;

class TutorialTextManager {
 public:
  // 1 shows once (remembered, and queued behind a box that shows); any other value shows now.
  enum TutorialRequestTYpe : int { TUTORIAL_SHOW_NOW = 0, TUTORIAL_SHOW_ONCE = 1 };
  // 1 closes the box and every waiting request for good; any other value shows the next one.
  enum TutorialDoneType : int { TUTORIAL_NEXT = 0, TUTORIAL_SKIP_ALL = 1 };

  static constexpr int kMaxPending = 4;
  static constexpr uint32_t kPauseType = 64;

  // HUD objects of the box, by id.
  static constexpr int kBackgroundId = int(0x1fa86198);
  static constexpr int kTitleId = int(0x7b6aebcc);
  static constexpr int kIconId = int(0x3c76b2ab);
  static constexpr int kBodyId = int(0x042229ff);
  static constexpr int kAcceptId = int(0xfbc287ec);
  static constexpr int kSkipId = int(0xa194ce0d);
  // Layout objects: the one whose top the box reaches down to, and the one shown inside the box.
  static constexpr int kBoxBottomId = int(0x4bcb2bee);
  static constexpr int kInsetId = int(0xec20599c);
  // The box's frame among the HUD art.
  static constexpr int kBoxFrameId = int(0xfacb8295);

  struct Request {
    uint32_t textId, titleId, iconId;
  };

  // Creates the manager on first use.
  static TutorialTextManager* GetSingleton();
  static void InitClass() {}
  static void ShutdownClass();
  // At every heads-up display's Initialize: the box's objects went with the old layout, and
  // every request may show once again.
  static void RestartClass();
  // Whether a box is on screen; false before the manager exists.
  static bool IsShowing();

  // Builds the box in the active display, once per layout; nothing without an active display or
  // without the layout object the box reaches down to.
  void Init();
  // One of the code tutorials by its text id, shown once; nothing for other keys.
  void ShowTutorialMessage(unsigned int key);
  void ShowTutorialMessage(unsigned int textId, unsigned int titleId, unsigned int iconId, TutorialRequestTYpe type);
  void EndTutorialMessage(TutorialDoneType done);
  // The box's backdrop while it shows; its texts, icon and prompts are drawn with the HUD.
  void Draw();

  // The tutorial text objects of a level allow boxes; a skip all forbids them again.
  void SetDisabled(bool disabled) { m_disabled = disabled; }
  bool IsDisabled() const { return m_disabled; }
  bool IsInitialised() const { return m_initialised; }
  int GetNumPending() const { return m_top + 1; }
  // The text of the box that shows or showed last.
  const std::string& GetBodyText() const { return m_body; }

 private:
  TutorialTextManager() = default;
  void Forget();
  // Not while disabled, for text 0, or when no living player could read it.
  bool CanShow(uint32_t textId) const;
  bool WasShown(uint32_t textId) const;
  void Show(const Request& request);
  void SetBoxTexts(const Request& request);
  void HideBox();
  void DrawBackground(float x0, float y0, float x1, float y1);

  static TutorialTextManager* s_instance;

  bool m_initialised = false;
  bool m_showing = false;
  bool m_disabled = true;
  std::string m_body;
  // Text ids requested with "show once" since the last restart; grows as needed.
  std::vector<uint32_t> m_shown;
  Request m_pending[kMaxPending] = {};
  int m_top = -1;  // -1: nothing waits

  SpriteObject* m_background = nullptr;
  CSprite* m_boxSprite = nullptr;
  SpriteObject* m_icon = nullptr;
  FontObject* m_title = nullptr;
  RichTextObject* m_accept = nullptr;
  RichTextObject* m_skip = nullptr;
};
