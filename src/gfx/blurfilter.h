// The radial (zoom) blur post filter: before the player's weapon is drawn, the view's half-size
// copy is drawn several times over the view, each copy enlarged a little more about the view's
// centre, tinted and partly transparent, optionally through the level's mask picture that keeps
// part of the screen sharp. Settings are kept per local player on a two-entry stack (the base and
// one pushed entry); amount, tint and spacing fade linearly, while the number of copies, the
// opacity and the three switches change only while the blur is off.
#pragma once

#include <cstdint>

#include "corelib/color.h"
#include "gfx/filter_local.h"

class CDrawContext;
namespace QelGL {
class TAR;
}

// One set of blur settings.
struct BlurState {
  float amount = 0.0f;  // 0 to 255; 0 switches the blur off
  float red = 255.0f;   // tint and opacity of the copies, 0 to 255
  float green = 255.0f;
  float blue = 255.0f;
  float alpha = 255.0f;
  int32_t steps = 0;     // copies drawn
  float spacing = 0.0f;  // margin added per copy, in texture units of the view
  int32_t opacity = 0;   // the copies' alpha is scaled by min(2 x opacity / 255, 1)
  int32_t outward = 1;   // margins grow from spacing to steps x spacing (else shrink to 0)
  int32_t additive = 1;  // copies add (else blend)
  int32_t masked = 1;    // copies go through the mask picture
};

class CBlurFilter : public CFilter {
 public:
  static constexpr int kMaxPlayers = 4;

  // Made once at level start (its mask from the level data) / deleted at its end.
  static void Init();
  static void Shutdown();
  // Null outside a level.
  static CBlurFilter* GetSingleton();

  CBlurFilter();
  ~CBlurFilter() override;

  // New settings for the player's top entry, faded to over `fadeSeconds` (shown at once for 0 or
  // less). With `push` they go on top of the base, unless one entry is pushed already (then
  // nothing happens); without, they replace the top entry, the pushed one while one is pushed.
  // A player outside 0..3 is ignored.
  void Set(int player, int amount, const CColor& colour, int steps, float spacing, int opacity, bool outward,
           bool additive, bool masked, float fadeSeconds, bool push);
  // Back to the base settings, faded over `fadeSeconds`; nothing when nothing is pushed.
  void Pop(int player, float fadeSeconds);

  void Update(float frames) override;
  void Prepare(CDrawContext& /*context*/) override {}
  void Apply(CDrawContext& context) override;
  void Reset() override;

  void _UpdateFade(int player, float frames);
  void Apply_NGC(CDrawContext& context);

  // A player whose view skips the blur (a static camera shows it).
  void SetSuppressed(int player, bool on);
  bool IsSuppressed(int player) const;
  bool IsEnabled(int player) const;
  const BlurState& GetCurrent(int player) const;
  const BlurState& GetEntry(int player, int entry) const;
  int GetStackDepth(int player) const;
  float GetFadeTime(int player) const;
  // Null when the level has no usable mask picture: the blur then draws unmasked.
  QelGL::TAR* GetMask() const { return m_mask; }

 private:
  static bool IsPlayer(int player) { return player >= 0 && player < kMaxPlayers; }
  void SetDefaults();
  void MakeMask();
  // The fade towards the top entry starts; one of no time shows the top entry at once.
  void StartFade(int player, float fadeSeconds);
  // While the blur is off, the settings that cannot fade take the top entry's.
  void SwitchDiscreteWhileOff(int player);

  int32_t m_suppressed[kMaxPlayers] = {};
  int32_t m_enabled[kMaxPlayers] = {};
  BlurState m_current[kMaxPlayers];
  BlurState m_settings[kMaxPlayers][2];
  int32_t m_stackDepth[kMaxPlayers] = {};
  float m_fadeTime[kMaxPlayers] = {};
  QelGL::TAR* m_mask = nullptr;
};

extern CBlurFilter* g_pBlurSingleton;
