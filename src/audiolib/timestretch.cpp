#include "audiolib/timestretch.h"

#include <cmath>
#include <cstring>

#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"

namespace {

// Source frames taken into the caller's scratch buffer: the mixer's work buffers hold more than
// this behind the two history floats the decoders write in front of their output.
constexpr int kScratchFrames = 640;
constexpr int kHistoryFrames = 2;
constexpr int kGrowFrames = 64;

// The decoded frames of one request, read front to back.
struct SourceFrames {
  const float* data;
  int avail;
  int pos;
};

// The action for the next window: 0 plays it unchanged, +L repeats L frames, -L skips L frames over
// two windows. Moves the cursor and the error as the choice does.
int Decide(const TIMESTRETCHSTATE& s, const uint8_t*& cursor, float& error, int framesleft) {
  const int w = s.windowsize;
  if (framesleft < 2 * w || cursor >= s.psidebandend) return 0;
  int splice = *cursor + w / 2;
  if (splice > w) splice = w;  // a longer splice would crossfade past the window
  const float r = s.stretchratio;
  const float W = float(w), L = float(splice);
  const float keep = W + error - r * W;
  if (r >= 1.0f) {
    const float spliced = (W + L) + error - r * W;
    ++cursor;
    if (std::fabs(keep) < std::fabs(spliced)) {
      error = keep;
      return 0;
    }
    error = spliced;
    return splice;
  }
  const float spliced = (2.0f * W - L) + error - 2.0f * r * W;
  if (std::fabs(keep) < std::fabs(spliced)) {
    error = keep;
    ++cursor;
    return 0;
  }
  error = spliced;
  cursor += s.psidebandend - cursor >= 2 ? 2 : 1;
  return -splice;
}

// out[i] = y X[i] + (1 - y) A[i], X the window shifted by |s| frames into B; y falls from 1 for a
// repeat and rises from 0 for a skip.
void Crossfade(const float* a, const float* b, int n, int s, float* out) {
  const int c = s < 0 ? -s : s;
  const float step = 1.0f / float(n);
  float y = s > 0 ? 1.0f : 0.0f;
  for (int i = 0; i < n; ++i) {
    const float x = i < n - c ? a[i + c] : b[i - (n - c)];
    out[i] = y * x + (1.0f - y) * a[i];
    y += s > 0 ? -step : step;
  }
}

int Deliver(TIMESTRETCHSTATE& s, float* out, int owed) {
  const int n = owed < s.outputsamples ? owed : s.outputsamples;
  if (n <= 0) return 0;
  std::memcpy(out, s.output + s.outputstart, size_t(n) * sizeof(float));
  s.outputstart += n;
  s.outputsamples -= n;
  return n;
}

// False, changing nothing, when the request's source frames do not reach (the source-frame count
// and the steps agree, so only a broken count would get here).
bool Apply(TIMESTRETCHSTATE& s, int action, SourceFrames& src) {
  const int w = s.windowsize;
  const bool held = s.inputsamples > 0;
  const int reach = (held ? 0 : w) + (action == 0 ? 0 : w);
  if (src.pos + reach > src.avail) return false;
  const float* a = held ? s.input : src.data + src.pos;
  const float* b = held ? src.data + src.pos : a + w;
  const int bpos = held ? src.pos : src.pos + w;
  if (action == 0) {
    std::memcpy(s.output, a, size_t(w) * sizeof(float));
    s.outputsamples = w;
    s.framesleft -= w;
    src.pos = bpos;
  } else if (action < 0) {
    const int l = -action;
    Crossfade(a, b, w, action, s.output);
    std::memcpy(s.output + w, b + l, size_t(w - l) * sizeof(float));
    s.outputsamples = 2 * w - l;
    s.framesleft -= 2 * w;
    src.pos = bpos + w;
  } else {
    std::memcpy(s.output, a, size_t(action) * sizeof(float));
    Crossfade(a, b, w, action, s.output + action);
    s.outputsamples = action + w;
    s.framesleft -= w;
    src.pos = bpos;
  }
  s.outputstart = 0;
  s.inputsamples = 0;
  return true;
}

int Stretch(TIMESTRETCHSTATE& s, SourceFrames& src, float* out, int frames) {
  const int w = s.windowsize;
  int done = Deliver(s, out, frames);
  int last = 0;
  while (done < frames && s.framesleft >= w) {
    const uint8_t* cursor = s.psideband;
    float error = s.sampleerror;
    const int action = Decide(s, cursor, error, s.framesleft);
    if (!Apply(s, action, src)) return done;
    s.psideband = cursor;
    s.sampleerror = error;
    last = action;
    done += Deliver(s, out + done, frames - done);
  }
  // A repeat crossfaded into the next window, which is played again from the start next time.
  if (last > 0 && src.pos + w <= src.avail) {
    std::memcpy(s.input, src.data + src.pos, size_t(w) * sizeof(float));
    s.inputsamples = w;
    src.pos += w;
  }
  if (done < frames) {
    int n = frames - done;
    if (n > s.framesleft) n = s.framesleft;
    if (n > src.avail - src.pos) n = src.avail - src.pos;
    if (n > 0) {
      std::memcpy(out + done, src.data + src.pos, size_t(n) * sizeof(float));
      src.pos += n;
      s.framesleft -= n;
      done += n;
    }
  }
  return done;
}

// The own source buffer, grown in steps of 64 frames; null when the heap has no room.
float* LocalSource(TIMESTRETCHSTATE& s, int frames) {
  if (s.srcBufSize < frames) {
    SFILTER_timestretchrestore(&s.node);
    const int size = (frames & ~(kGrowFrames - 1)) + kGrowFrames;
    s.punalignedlocalsrc = SNDMEMI_allocz((size + kHistoryFrames) * int(sizeof(float)));
    if (!s.punalignedlocalsrc) return nullptr;
    s.plocalsrc = static_cast<float*>(s.punalignedlocalsrc) + kHistoryFrames;
    s.srcBufSize = size;
  }
  return s.plocalsrc;
}

}  // namespace

int SFILTER_timestretchinit(TIMESTRETCHSTATE* s, const void* sidedata, int size, int voice) {
  const auto* side = static_cast<const uint8_t*>(sidedata);
  if (!side || size < TIMESTRETCH_HEADERBYTES) {
    SysPrintMsg("TIMESTRETCH: side data shorter than its header\n");
    return -1;
  }
  const int window = 2 * side[1];
  if (window < 2) {
    SysPrintMsg("TIMESTRETCH: a window of %d frames\n", window);
    return -1;
  }
  s->node.filterfn = SFILTER_timestretch;
  s->node.restorefn = SFILTER_timestretchrestore;
  s->packetinstancehandle = voice >= 0 ? SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(voice)) : -1;
  s->psideband = side + TIMESTRETCH_HEADERBYTES;
  s->psidebandend = side + size;
  s->stretchratio = 1.0f;
  s->sampleerror = 0.0f;
  s->windowsize = window;
  const uint32_t frames = corelib::LoadBE<uint32_t>(side + 2);
  s->framesleft = frames > 0x7FFFFFFFu ? 0x7FFFFFFF : int(frames);
  s->inputsamples = 0;
  s->outputsamples = 0;
  s->outputstart = 0;
  s->plocalsrc = nullptr;
  s->punalignedlocalsrc = nullptr;
  s->srcBufSize = 0;
  s->staticPingPongBufSize = TIMESTRETCH_PINGPONGBYTES;
  return 0;
}

void SFILTER_timestretchsetratio(TIMESTRETCHSTATE* s, int mult) { s->stretchratio = float(mult) / 4096.0f; }

int SFILTER_timestretchneeded(const TIMESTRETCHSTATE* s, int frames) {
  if (frames <= s->outputsamples) return 0;
  const int w = s->windowsize;
  int owed = frames - s->outputsamples;
  const uint8_t* cursor = s->psideband;
  float error = s->sampleerror;
  int left = s->framesleft;
  int total = 0, last = 0;
  while (owed > 0 && left >= w) {
    const int action = Decide(*s, cursor, error, left);
    const int consumed = action >= 0 ? w : 2 * w;
    total += consumed;
    left -= consumed;
    owed -= consumed + action;
    last = action;
  }
  if (last > 0) total += w;
  if (owed > 0) total += owed < left ? owed : left;
  total -= s->inputsamples;
  return total > 0 ? total : 0;
}

int SFILTER_timestretch(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  auto* s = reinterpret_cast<TIMESTRETCHSTATE*>(node);
  SFILTERNODE* src = node->pfnnext;
  if (!src) return -1;
  if (s->framesleft <= 0) {
    // The last stretched frames are still delivered before the source is passed through.
    if (s->outputsamples == 0) return src->filterfn(src, frames, scratch, out, node->requester);
    const int done = Deliver(*s, out, frames);
    if (done < frames) std::memset(out + done, 0, size_t(frames - done) * sizeof(float));
    return frames;
  }
  const int needed = SFILTER_timestretchneeded(s, frames);
  // A packet stream that has not delivered enough yet: nothing this slice rather than a wait.
  if (s->packetinstancehandle >= 0 && SNDPKTPLAY_framesoutstanding(s->packetinstancehandle) < needed) return 0;
  SourceFrames from{nullptr, 0, 0};
  if (needed > 0) {
    float* buf = needed <= kScratchFrames ? scratch : LocalSource(*s, needed);
    if (!buf) {
      SysPrintMsg("TIMESTRETCH: no heap for %d source frames\n", needed);
      return -1;
    }
    const int got = src->filterfn(src, needed, out, buf, node->requester);
    if (got <= 0) return got;
    if (got < needed) std::memset(buf + got, 0, size_t(needed - got) * sizeof(float));
    from = {buf, needed, 0};
  }
  const int done = Stretch(*s, from, out, frames);
  if (done < frames) std::memset(out + done, 0, size_t(frames - done) * sizeof(float));
  return frames;
}

void SFILTER_timestretchrestore(SFILTERNODE* node) {
  auto* s = reinterpret_cast<TIMESTRETCHSTATE*>(node);
  SNDMEMI_free(s->punalignedlocalsrc);
  s->punalignedlocalsrc = nullptr;
  s->plocalsrc = nullptr;
  s->srcBufSize = 0;
}
