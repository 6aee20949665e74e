// The output clock and its sinks: the WAV file, the tests' capture, and (ax_device.cpp) the
// audio device.

#include "platform/ax/ax_output_local.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/ar/ar_host.h"
#include "platform/ax/ax_host.h"
#include "platform/ax/ax_local.h"
#include "platform/vi/vi_host.h"

namespace {

constexpr u32 kHeaderBytes = 44;
constexpr u32 kBytesPerSample = 4;  // 16-bit stereo
// WAV sizes are 32-bit: the data stops growing where the RIFF size would overflow.
constexpr u64 kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

struct Wav {
  int fd = -1;
  u64 dataBytes = 0;
  const char* path = nullptr;
  bool failed = false;  // a write, or the close, failed: the file ends at the last good batch
};

struct Output {
  std::mutex lock;  // one batch at a time, in order, to every sink
  Wav wav;
  AXHostCapture capture = nullptr;
  void* captureContext = nullptr;
  u64 owed = 0;  // samples owed to the retrace clock, in 1/60000 of a sample
};

Output& Out() {
  static Output s_out;
  return s_out;
}

void PutLe32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}
void PutLe16(u8* p, u16 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}

bool WriteAll(int fd, const void* data, size_t n) {
  const u8* p = static_cast<const u8*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool WriteSizes(const Wav& w) {
  u8 riff[4], data[4];
  PutLe32(riff, u32(w.dataBytes + kHeaderBytes - 8));
  PutLe32(data, u32(w.dataBytes));
  return pwrite(w.fd, riff, 4, 4) == 4 && pwrite(w.fd, data, 4, 40) == 4;
}

// False when the close itself failed.
bool CloseWav(Wav& w) {
  const bool closed = w.fd < 0 || close(w.fd) == 0;
  const bool failed = w.failed;
  w = Wav{};
  w.failed = failed;
  return closed;
}

// The file keeps its header and the batches written in full; whatever of the failed batch
// reached it is cut off, so the file stays well-formed.
void FailWav(Wav& w, const char* what) {
  std::fprintf(stderr, "qrv4rdvd: the WAV file %s %s (%s); it ends after %llu bytes of sound\n", w.path, what,
               std::strerror(errno), static_cast<unsigned long long>(w.dataBytes));
  if (ftruncate(w.fd, off_t(kHeaderBytes + w.dataBytes)) != 0) {
    std::fprintf(stderr, "qrv4rdvd: the WAV file %s cannot be cut back to its last good batch\n", w.path);
  }
  w.failed = true;
  CloseWav(w);
}

// Output lock held.
void AppendWav(Wav& w, const s16* stereo, u32 samples) {
  if (w.fd < 0) return;
  u64 bytes = u64(samples) * kBytesPerSample;
  if (w.dataBytes + bytes > kMaxDataBytes) bytes = (kMaxDataBytes - w.dataBytes) / kBytesPerSample * kBytesPerSample;
  if (bytes == 0) return;
  u8 le[8 * AI_FRAME_SAMPLES * kBytesPerSample];
  const s16* in = stereo;
  for (u64 done = 0; done < bytes;) {
    const u64 n = bytes - done < sizeof le ? bytes - done : sizeof le;
    for (u64 i = 0; i < n / 2; ++i) PutLe16(le + 2 * i, u16(*in++));
    if (!WriteAll(w.fd, le, n)) {
      FailWav(w, "cannot be written on");
      return;
    }
    done += n;
  }
  w.dataBytes += bytes;
  if (!WriteSizes(w)) {
    w.dataBytes -= bytes;
    WriteSizes(w);
    FailWav(w, "cannot take its new sizes");
  }
}

void OnRetrace(u32) {
  // 32,000 x 1001 / 60,000 samples per retrace; a frame is 160 x 60,000 of the same units.
  constexpr u64 kPerRetrace = u64(AI_SAMPLE_RATE) * 1001;
  constexpr u64 kPerFrame = u64(AI_FRAME_SAMPLES) * 60000;
  Output& o = Out();
  u32 frames = 0;
  {
    std::lock_guard<std::mutex> g(o.lock);
    o.owed += kPerRetrace;
    frames = u32(o.owed / kPerFrame);
    o.owed %= kPerFrame;
  }
  AXHostRunFrames(frames);
}

}  // namespace

namespace axi {

u32 ProduceFrames(s16* stereo, u32 frames) {
  Output& o = Out();
  std::lock_guard<std::mutex> g(o.lock);
  u32 made = 0;
  for (; made < frames; ++made) {
    // The DSP finds in ARAM what was sent there before: the transfers posted so far (the
    // refills of streamed sounds among them) are done before the frame reads ARAM.
    ARQHostWaitIdle();
    if (!MixFrame(stereo + made * AI_FRAME_SAMPLES * 2)) break;
  }
  if (made == 0) {
    o.owed = 0;  // nothing is owed while the engine is off
    return 0;
  }
  AppendWav(o.wav, stereo, made * AI_FRAME_SAMPLES);
  if (o.capture) o.capture(stereo, made * AI_FRAME_SAMPLES, o.captureContext);
  return made;
}

}  // namespace axi

bool AXHostOpenWav(const char* path) {
  Output& o = Out();
  std::lock_guard<std::mutex> g(o.lock);
  CloseWav(o.wav);
  o.wav.failed = false;
  const int fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  if (fd < 0) {
    std::fprintf(stderr, "qrv4rdvd: cannot create the WAV file %s\n", path ? path : "(none)");
    return false;
  }
  u8 h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLe32(h + 16, 16);  // format chunk size
  PutLe16(h + 20, 1);   // integer PCM
  PutLe16(h + 22, 2);   // channels
  PutLe32(h + 24, AI_SAMPLE_RATE);
  PutLe32(h + 28, AI_SAMPLE_RATE * kBytesPerSample);
  PutLe16(h + 32, u16(kBytesPerSample));
  PutLe16(h + 34, 16);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  PutLe32(h + 4, kHeaderBytes - 8);
  if (!WriteAll(fd, h, sizeof h)) {
    close(fd);
    std::fprintf(stderr, "qrv4rdvd: cannot write the WAV file %s\n", path);
    return false;
  }
  o.wav.fd = fd;
  o.wav.path = path;
  return true;
}

bool AXHostCloseWav() {
  Output& o = Out();
  std::lock_guard<std::mutex> g(o.lock);
  const char* path = o.wav.path;
  if (!CloseWav(o.wav)) {
    std::fprintf(stderr, "qrv4rdvd: the WAV file %s cannot be closed (%s)\n", path, std::strerror(errno));
    o.wav.failed = true;
  }
  return !o.wav.failed;
}

void AXHostClockFromRetraces() { VIHostSetRetraceListener(OnRetrace); }

void AXHostRunFrames(u32 frames) {
  static s16 s_batch[8 * AI_FRAME_SAMPLES * 2];
  // The batch buffer is shared: one caller at a time (the clock has one driver).
  static std::mutex s_batchLock;
  std::lock_guard<std::mutex> g(s_batchLock);
  while (frames > 0) {
    const u32 n = frames < 8 ? frames : 8;
    if (axi::ProduceFrames(s_batch, n) < n) return;
    frames -= n;
  }
}

void AXHostSetCapture(AXHostCapture capture, void* context) {
  Output& o = Out();
  std::lock_guard<std::mutex> g(o.lock);
  o.capture = capture;
  o.captureContext = context;
}
