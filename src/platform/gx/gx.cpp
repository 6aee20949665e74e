// The processor core: the command queue between the caller and the processor, the FIFO ring's
// positions, the write-gather port, draw sync, the breakpoint and the call log.
//
// Everything the processor does happens holding the interrupt lock, so the callbacks run
// under it as on the console and a release from another thread's interrupt (the retrace)
// simply runs the queue on from there.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gx/gx_local.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"

namespace gxi {

// Retraces GXDrawDone waits for a held processor before it reports it stuck (two seconds).
constexpr int kMaxHeldRetraces = 120;

struct Gp {
  State cpu;  // what the calls have set (the getters read this)
  State gp;   // what the processor has reached
  bool stateChanged = true;

  // FIFO ring positions: every byte written advances the write position, every state change
  // counts as one 4-byte register write, as on the console.
  GXFifoObj fifo = {nullptr, 0};
  std::vector<u8> ownRing;
  u64 writePos = 0;
  u64 readPos = 0;
  std::deque<QueueItem> queue;

  // Redirected write-gather port: the block [redirect, redirectEnd).
  u8* redirect = nullptr;
  u8* redirectEnd = nullptr;
  bool overrunReported = false;

  // Breakpoint.
  bool breakArmed = false;
  u64 breakPos = 0;
  bool stopped = false;
  GXBreakPtCallback breakCb = nullptr;

  // Draw sync.
  u16 token = 0;
  GXDrawSyncCallback syncCb = nullptr;
  OSThreadQueue doneWaiters = {nullptr, nullptr};
  bool running = false;  // the queue is being run (no re-entry)

  std::vector<std::string> log;
  bool logOn = false;
  bool capture = false;
  std::vector<GXHostVertex> captured;
};

Gp& G() {
  static Gp* g = new Gp;
  return *g;
}

State& CpuState() { return G().cpu; }
State& GpState() { return G().gp; }
void GpStateChanged() { G().stateChanged = true; }
bool TakeStateChanged() {
  bool c = G().stateChanged;
  G().stateChanged = false;
  return c;
}

bool LogEnabled() { return G().logOn; }
void LogCall(const std::string& text) { G().log.push_back(text); }

std::string Fmt(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

void CaptureVertex(u32 prim, const Vertex& v) {
  Gp& g = G();
  if (!g.capture) return;
  GXHostVertex h{};
  h.prim = prim;
  std::memcpy(h.pos, v.pos, sizeof h.pos);
  std::memcpy(h.nrm, v.nrm, sizeof h.nrm);
  std::memcpy(h.clr0, v.clr[0], 4);
  std::memcpy(h.clr1, v.clr[1], 4);
  std::memcpy(h.tex0, v.tex[0], sizeof h.tex0);
  std::memcpy(h.tex1, v.tex[1], sizeof h.tex1);
  h.pnmtx = v.pnmtx;
  g.captured.push_back(h);
}

namespace {

// One pass over the queue, up to the breakpoint. Runs holding the interrupt lock.
void RunQueue() {
  Gp& g = G();
  if (g.running) return;
  g.running = true;
  while (!g.queue.empty() && !g.stopped) {
    QueueItem& it = g.queue.front();
    if (g.breakArmed && it.pos >= g.breakPos) {
      g.readPos = g.breakPos;
      g.stopped = true;
      if (g.breakCb != nullptr) g.breakCb();
      // A callback that moved or disabled the breakpoint lets the processor run on.
      if (g.stopped) break;
      continue;
    }
    if (it.op) {
      std::function<void()> op = std::move(it.op);
      g.readPos = it.pos + 4;
      g.queue.pop_front();
      StreamInterrupt();
      op();
      continue;
    }
    size_t n = it.bytes.size();
    if (g.breakArmed && it.pos + n > g.breakPos) {
      // Run the bytes before the breakpoint; the rest stays queued behind it.
      size_t head = static_cast<size_t>(g.breakPos - it.pos);
      std::vector<u8> front(it.bytes.begin(), it.bytes.begin() + head);
      it.bytes.erase(it.bytes.begin(), it.bytes.begin() + head);
      it.pos = g.breakPos;
      StreamFeed(front.data(), front.size());
      continue;
    }
    std::vector<u8> bytes = std::move(it.bytes);
    g.readPos = it.pos + n;
    g.queue.pop_front();
    StreamFeed(bytes.data(), bytes.size());
  }
  if (g.queue.empty()) {
    g.readPos = g.writePos;
    OSWakeupThread(&g.doneWaiters);
    // Idle exactly at the breakpoint: the processor has reached it.
    if (g.breakArmed && !g.stopped && g.readPos == g.breakPos) {
      g.stopped = true;
      if (g.breakCb != nullptr) g.breakCb();
    }
  }
  g.running = false;
}

void Push(QueueItem&& item) {
  Gp& g = G();
  g.queue.push_back(std::move(item));
  RunQueue();
}

}  // namespace

void SubmitState(std::function<void(State&)> fn) {
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  fn(g.cpu);
  QueueItem it;
  it.pos = g.writePos;
  g.writePos += 4;
  it.op = [fn = std::move(fn)] {
    fn(G().gp);
    G().stateChanged = true;
  };
  Push(std::move(it));
  OSRestoreInterrupts(level);
}

void SubmitAction(std::function<void()> fn) {
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  QueueItem it;
  it.pos = g.writePos;
  g.writePos += 4;
  it.op = std::move(fn);
  Push(std::move(it));
  OSRestoreInterrupts(level);
}

namespace {

void PipeWrite(const u8* p, size_t n) {
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  if (g.redirect != nullptr) {
    size_t room = static_cast<size_t>(g.redirectEnd - g.redirect);
    size_t fit = n < room ? n : room;
    std::memcpy(g.redirect, p, fit);
    g.redirect += fit;
    if (fit < n && !g.overrunReported) {
      OSReport("GX: write-gather writes run past the redirected block; dropped\n");
      g.overrunReported = true;
    }
    OSRestoreInterrupts(level);
    return;
  }
  if (g.queue.empty() && !g.stopped) {
    g.writePos += n;
    g.readPos = g.writePos;
    StreamFeed(p, n);
  } else if (!g.queue.empty() && !g.queue.back().op) {
    g.queue.back().bytes.insert(g.queue.back().bytes.end(), p, p + n);
    g.writePos += n;
  } else {
    QueueItem it;
    it.pos = g.writePos;
    it.bytes.assign(p, p + n);
    g.writePos += n;
    Push(std::move(it));
  }
  OSRestoreInterrupts(level);
}

u8* RingAddress(u64 pos) {
  Gp& g = G();
  return g.fifo.base + (g.fifo.size ? pos % g.fifo.size : 0);
}

}  // namespace
}  // namespace gxi

using namespace gxi;

// ---------------------------------------------------------------------------------------------
// Host controls

void GXHostSetCallLog(bool on) { G().logOn = on; }
const gxi::State& GXHostGetState() { return G().cpu; }
const std::vector<std::string>& GXHostCallLog() { return G().log; }
bool GXHostReadPosMem(u32 address, u32 count, f32* out) {
  const State& gp = G().gp;
  constexpr u32 kWords = sizeof gp.posMem / sizeof gp.posMem[0];
  if (address > kWords || count > kWords - address) return false;
  BOOL level = OSDisableInterrupts();
  std::memcpy(out, gp.posMem + address, count * sizeof(f32));
  OSRestoreInterrupts(level);
  return true;
}
void GXHostClearCallLog() { G().log.clear(); }
void GXHostSetVertexCapture(bool on) { G().capture = on; }
const std::vector<GXHostVertex>& GXHostCapturedVertices() { return G().captured; }
void GXHostClearCapturedVertices() { G().captured.clear(); }
void GXHostSetThreads(int n) {
  BOOL level = OSDisableInterrupts();
  RasterFlush();
  RasterSetThreads(n);
  OSRestoreInterrupts(level);
}

bool GXHostReadEfb(u32 x, u32 y, u8 rgba[4], u32* z) {
  if (x >= kEfbMaxWidth || y >= kEfbMaxHeight) return false;
  BOOL level = OSDisableInterrupts();
  RasterFlush();
  const Efb& e = GetEfb();
  std::memcpy(rgba, &e.color[(y * kEfbMaxWidth + x) * 4], 4);
  if (z != nullptr) *z = e.depth[y * kEfbMaxWidth + x];
  OSRestoreInterrupts(level);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Start-up and FIFO

void GXInitState();  // gx_state.cpp

GXFifoObj* GXInit(void* base, u32 size) {
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  RasterFlush();
  StreamReset();
  g.queue.clear();
  g.stopped = false;
  g.breakArmed = false;
  g.redirect = nullptr;
  g.redirectEnd = nullptr;
  g.token = 0;
  g.writePos = g.readPos = 0;
  if (base == nullptr || size == 0) {
    g.ownRing.assign(0x10000, 0);
    base = g.ownRing.data();
    size = static_cast<u32>(g.ownRing.size());
  }
  g.fifo = {static_cast<u8*>(base), size};
  g.cpu = State{};
  g.gp = State{};
  g.stateChanged = true;
  DropForcedPixMetric();
  OSRestoreInterrupts(level);
  GXInitState();
  GX_LOG("GXInit(%u)", size);
  return &G().fifo;
}

GXFifoObj* GXGetCPUFifo() { return &G().fifo; }

void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr) {
  (void)fifo;
  BOOL level = OSDisableInterrupts();
  if (readPtr != nullptr) *readPtr = RingAddress(G().readPos);
  if (writePtr != nullptr) *writePtr = RingAddress(G().writePos);
  OSRestoreInterrupts(level);
}

void GXFlush() {
  GX_LOG("GXFlush()");
  BOOL level = OSDisableInterrupts();
  RunQueue();
  OSRestoreInterrupts(level);
}

void GXAbortFrame() {
  GX_LOG("GXAbortFrame()");
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  g.queue.clear();
  g.readPos = g.writePos;
  g.stopped = false;
  StreamReset();
  OSWakeupThread(&g.doneWaiters);
  OSRestoreInterrupts(level);
}

void GXSetMisc(GXMiscToken token, u32 value) { GX_LOG("GXSetMisc(%u, %u)", token, value); }

void GXRedirectWriteGatherPipe(void* dest, u32 size) {
  GX_LOG("GXRedirectWriteGatherPipe(%u)", size);
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  if (g.redirect != nullptr) {
    OSReport("GXRedirectWriteGatherPipe: already redirected; refused\n");
  } else if (dest == nullptr) {
    OSReport("GXRedirectWriteGatherPipe: no block; refused\n");
  } else {
    g.redirect = static_cast<u8*>(dest);
    g.redirectEnd = g.redirect + size;
    g.overrunReported = false;
  }
  OSRestoreInterrupts(level);
}

void GXRestoreWriteGatherPipe() {
  GX_LOG("GXRestoreWriteGatherPipe()");
  BOOL level = OSDisableInterrupts();
  G().redirect = nullptr;
  G().redirectEnd = nullptr;
  OSRestoreInterrupts(level);
}

void GXWGFifoU8(u8 v) { PipeWrite(&v, 1); }
void GXWGFifoU16(u16 v) {
  u8 b[2] = {static_cast<u8>(v >> 8), static_cast<u8>(v)};
  PipeWrite(b, 2);
}
void GXWGFifoU32(u32 v) {
  u8 b[4] = {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
  PipeWrite(b, 4);
}
void GXWGFifoF32(f32 v) {
  u32 u;
  std::memcpy(&u, &v, 4);
  GXWGFifoU32(u);
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

void GXSetDrawSync(u16 token) {
  GX_LOG("GXSetDrawSync(0x%04X)", token);
  SubmitAction([token] {
    Gp& g = G();
    g.token = token;
    if (g.syncCb != nullptr) g.syncCb(token);
  });
}

u16 GXReadDrawSync() { return G().token; }

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb) {
  BOOL level = OSDisableInterrupts();
  GXDrawSyncCallback old = G().syncCb;
  G().syncCb = cb;
  OSRestoreInterrupts(level);
  return old;
}

namespace {

void WaitDrawDone() {
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  RunQueue();
  if (g.running) {
    // Called from a callback the processor is running: it cannot wait for itself.
    OSReport("GXDrawDone: called from a processor callback; not waiting\n");
    OSRestoreInterrupts(level);
    return;
  }
  int retraces = 0;
  while (!g.queue.empty()) {
    if (g.stopped) {
      // Held at the breakpoint: the retrace interrupt is what releases a held frame, so the
      // wait lasts retraces (made at once headless, at their beat in real time).
      if (++retraces > kMaxHeldRetraces) {
        OSReport("GXDrawDone: the processor stays held at its breakpoint; not waiting\n");
        break;
      }
      VIWaitForRetrace();
      continue;
    }
    OSSleepThread(&g.doneWaiters);
  }
  RasterFlush();
  OSRestoreInterrupts(level);
}

}  // namespace

void GXDrawDone() {
  GX_LOG("GXDrawDone()");
  WaitDrawDone();
}

void GXPixModeSync() {
  GX_LOG("GXPixModeSync()");
  SubmitAction([] {});
}

void GXEnableBreakPt(void* addr) {
  GX_LOG("GXEnableBreakPt()");
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  u64 target = g.readPos;
  if (g.fifo.size != 0) {
    u64 off = static_cast<u64>(static_cast<u8*>(addr) - g.fifo.base) % g.fifo.size;
    u64 base = g.readPos - g.readPos % g.fifo.size;
    target = base + off;
    if (target < g.readPos) target += g.fifo.size;
  }
  g.breakArmed = true;
  g.breakPos = target;
  g.stopped = false;
  RunQueue();
  OSRestoreInterrupts(level);
}

void GXDisableBreakPt() {
  GX_LOG("GXDisableBreakPt()");
  BOOL level = OSDisableInterrupts();
  Gp& g = G();
  g.breakArmed = false;
  g.stopped = false;
  RunQueue();
  OSRestoreInterrupts(level);
}

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb) {
  BOOL level = OSDisableInterrupts();
  GXBreakPtCallback old = G().breakCb;
  G().breakCb = cb;
  OSRestoreInterrupts(level);
  return old;
}
