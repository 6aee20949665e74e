// The bloom post filter: bright and glowing things bleed light. Per view it prepares a glow
// region inside the frame buffer (render bin 27: the top-left quarter of the view, grey at the
// bloom intensity, carrying the view's depth at half size), into which the glow meshes and glow
// particles of bins 28 to 31 draw; in bin 32 it turns the region into a mask over the view's
// quarter-size copy, blurs the product and adds it, tinted, over the view. Settings are kept per
// local player on a two-entry stack (the base and one pushed entry) and faded linearly.
#pragma once

#include <cstdint>

#include "corelib/color.h"
#include "gfx/filter_local.h"
#include "gfx/texturebuffer.h"

class CDrawContext;

// One set of bloom settings: intensity and colour 0 to 255, blur passes 0 to 3.
struct BloomSettings {
  float intensity = 0.0f;
  float red = 255.0f;
  float green = 255.0f;
  float blue = 255.0f;
  float alpha = 255.0f;
  int32_t blurPasses = 0;
};

class CBloomFilter : public CFilter {
 public:
  static constexpr int kMaxPlayers = 4;
  static constexpr int kMaxIntensity = 255;
  static constexpr int kMaxBlurPasses = 3;

  // Made once at level start / deleted at its end.
  static void Init();
  static void Shutdown();
  // Null outside a level.
  static CBloomFilter* GetSingleton();

  CBloomFilter();
  ~CBloomFilter() override = default;

  // New settings for the player, clamped, faded to over `fadeFrames` game frames (at once for 0
  // or less). With `push` they go on top of the base, unless one entry is pushed already (then
  // nothing happens); without, they replace the base, which shows only while nothing is pushed.
  // A player outside 0..3 is ignored.
  void Set(int player, int intensity, const CColor& colour, int blurPasses, int fadeFrames, bool push);
  // Back to the base settings, faded over `fadeFrames`; nothing when nothing is pushed.
  void Pop(int player, int fadeFrames);

  void Update(float frames) override;
  void Prepare(CDrawContext& context) override;
  void Apply(CDrawContext& context) override;
  void Reset() override;

  // The bin-27 command: the first data word is the filter.
  static void PrepareForGlowRendering(CDrawContext& context, void** data);
  void Apply_NGC(CDrawContext& context);
  void _UpdateFade(int player, float frames);

  // A player whose view skips the bloom entirely (a static camera shows it).
  void SetSuppressed(int player, bool on);
  bool IsSuppressed(int player) const;
  bool IsEnabled(int player) const;
  const BloomSettings& GetCurrent(int player) const;
  const BloomSettings& GetEntry(int player, int entry) const;
  int GetStackDepth(int player) const;
  float GetFadeTime(int player) const;

  static GCRenderUtil::CTextureRenderViewport s_HalfTRV;
  static float s_afViewportSettings[4];
  static void (*const PrepareFunction)(CDrawContext&, void**);

 private:
  static bool IsPlayer(int player) { return player >= 0 && player < kMaxPlayers; }
  void SetDefaults();
  // The fade towards the top entry starts; one of no time shows the top entry at once.
  void StartFade(int player, int fadeFrames);
  void PrepareView(CDrawContext& context);

  int32_t m_currentPlayer = -1;
  int32_t m_suppressed[kMaxPlayers] = {};
  int32_t m_enabled[kMaxPlayers] = {};
  BloomSettings m_settings[kMaxPlayers][2];
  BloomSettings m_current[kMaxPlayers];
  int32_t m_stackDepth[kMaxPlayers] = {};
  float m_fadeTime[kMaxPlayers] = {};
  // The view now drawing was prepared in bin 27 (its glow region saved, its rectangle moved).
  bool m_viewPrepared = false;
};

extern CBloomFilter* g_pBloomSingleton;
