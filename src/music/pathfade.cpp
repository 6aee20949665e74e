// Track volume, its scale, and the five glides of a track.
#include <algorithm>
#include <cstdlib>

#include "music/pathstate.h"

namespace Path {

namespace {

PATHFADESTATS& Fade(PATHTRACK* t, PATHFADEKIND kind) {
  PATHFADESTATS* fades[] = {&t->volumefade, &t->sfxsendfade, &t->drylevelfade, &t->pitchfade, &t->stretchfade};
  return *fades[kind];
}

void EndFade(PATHFADESTATS& f) {
  f.fadestart = 0;
  f.fadenum = f.fadefrom = f.fadeto = -1;
}

int ScaledVolume(const PATHTRACK* t) { return t->volume * t->volscale / 100; }

int StartValue(PATHTRACK* t, PATHFADEKIND kind) {
  IPathTrack* o = t->trackimp;
  switch (kind) {
    // The volume heard, unscaled: the glide runs between unscaled values and each step is scaled
    // once. With a scale of 0 nothing is heard and the track's own volume is the start.
    case PATH_FADEKIND_VOLUME:
      if (!o || t->volscale <= 0) return t->volume;
      return std::min(o->GetVolume() * 100 / t->volscale, 127);
    case PATH_FADEKIND_SFXSEND:
      return o ? o->GetFXSendLevel(0) : 0;
    case PATH_FADEKIND_DRYLEVEL:
      return o ? o->GetDryLevel() : 127;
    case PATH_FADEKIND_PITCH:
      return o ? o->GetPitchMult() : 4096;
    case PATH_FADEKIND_STRETCH:
      return o ? o->GetStretchMult() : 4096;
  }
  return 0;
}

void Apply(PATHTRACK* t, PATHFADEKIND kind, int value) {
  IPathTrack* o = t->trackimp;
  if (!o) return;
  switch (kind) {
    case PATH_FADEKIND_VOLUME:
      o->SetVolume(value);
      break;
    case PATH_FADEKIND_SFXSEND:
      o->SetFXSendLevel(t->sfxbus, value);
      break;
    case PATH_FADEKIND_DRYLEVEL:
      o->SetDryLevel(value);
      break;
    case PATH_FADEKIND_PITCH:
      o->SetPitchMult(value);
      break;
    case PATH_FADEKIND_STRETCH:
      o->SetStretchMult(value);
      break;
  }
}

// Level targets (volume, send, dry) are kept in eight signed bits, the multipliers in sixteen.
int16_t StoredTarget(PATHFADEKIND kind, int to) {
  const bool level = kind == PATH_FADEKIND_VOLUME || kind == PATH_FADEKIND_SFXSEND || kind == PATH_FADEKIND_DRYLEVEL;
  return level ? int16_t(int8_t(to & 0xFF)) : int16_t(to);
}

// The last step: the target itself (the volume through the track's volume and scale).
void Finish(PATHTRACK* t, PATHFADEKIND kind, PATHFADESTATS& f) {
  if (kind == PATH_FADEKIND_VOLUME) {
    t->volume = int8_t(f.fadeto & 0xFF);
    Apply(t, kind, ScaledVolume(t));
  } else {
    Apply(t, kind, f.fadeto);
  }
  EndFade(f);
}

// The curve's share of the difference still to cover at progress p; negative: no update now.
float CurveValue(int curve, float p) {
  switch (curve) {
    case PATH_FADE_LINEAR:
      return 1.0f - p;
    case PATH_FADE_EQPOWER:
      return 1.0f - p * p;
    case PATH_FADE_EXPONENTIAL:
      return 0.04f / p;
    default:
      return -1.0f;  // cosine and unknown curves hold until the time is up
  }
}

void Update(PATHTRACK* t, PATHFADEKIND kind) {
  PATHFADESTATS& f = Fade(t, kind);
  if (f.fadenum < 0) return;
  const uint32_t ms = f.fadetime & 0xFFFF;
  // A zero-length glide is over at once.
  float p = ms ? float(g_path.milliseconds - f.fadestart) / float(ms) : 1.0f;
  if (p >= 1.0f) {
    Finish(t, kind, f);
    return;
  }
  if (f.fadeto - f.fadefrom >= 0) p = 1.0f - p;
  const float share = CurveValue(f.fadenum, p);
  if (share < 0.0f || share > 1.0f) return;
  const float value = float(std::min(f.fadefrom, f.fadeto)) + float(std::abs(f.fadeto - f.fadefrom)) * share;
  if (kind == PATH_FADEKIND_VOLUME)
    Apply(t, kind, int(value * float(t->volscale) * 0.01f));
  else
    Apply(t, kind, int(value));
}

}  // namespace

void PATHI_setvolume(PATHTRACK* t, int v) {
  t->volume = int8_t(v);
  if (t->trackimp) t->trackimp->SetVolume(ScaledVolume(t));
  EndFade(t->volumefade);
}

void PATHI_startfade(PATHTRACK* t, PATHFADEKIND kind, int curve, int to, int ms) {
  PATHFADESTATS& f = Fade(t, kind);
  f.fadenum = int16_t(curve);
  f.fadestart = g_path.milliseconds;
  f.fadetime = uint32_t(ms);
  f.fadefrom = int16_t(StartValue(t, kind));
  f.fadeto = StoredTarget(kind, to);
  if (kind == PATH_FADEKIND_VOLUME) t->volume = int8_t(to);
  if ((f.fadetime & 0xFFFF) == 0) Finish(t, kind, f);
}

void PATHI_updatefades(PATHTRACK* t) {
  for (PATHFADEKIND kind : {PATH_FADEKIND_VOLUME, PATH_FADEKIND_SFXSEND, PATH_FADEKIND_DRYLEVEL, PATH_FADEKIND_PITCH,
                            PATH_FADEKIND_STRETCH})
    Update(t, kind);
}

}  // namespace Path

using namespace Path;

void PATH_volume(int tracks, int scale) {
  if (!PATHI_enter()) return;
  const int8_t s = int8_t(std::clamp<int>(scale, 0, 100));
  if (tracks == -1) g_path.volscale = s;
  PATHI_foreachtrack(uint32_t(tracks), [&](PATHPROJECTSTATE*, PATHTRACK* t) {
    t->volscale = s;
    if (t->volumefade.fadeto < 0 && t->trackimp) t->trackimp->SetVolume(s * t->volume / 100);
  });
  PATHI_leave();
}

void PATH_fade(int tracks, int fadeto, int ms, int fadetype) {
  if (!PATHI_enter()) return;
  PATHI_foreachtrack(uint32_t(tracks), [&](PATHPROJECTSTATE*, PATHTRACK* t) {
    PATHI_startfade(t, PATH_FADEKIND_VOLUME, fadetype, fadeto, ms);
  });
  PATHI_leave();
}
