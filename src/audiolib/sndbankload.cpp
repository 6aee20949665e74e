#include "audiolib/sndbankload.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "audiolib/sndaram.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys_local.h"
#include "corelib/byteorder.h"
#include "corelib/filesys.h"
#include "corelib/sysprint.h"
#include "platform/os/os.h"

namespace {

constexpr int kMaxLoadBuf = 0x6000;
constexpr int kFileAramSlack = 64;
constexpr int kMemAramSlack = 48;
constexpr uint32_t kMemPieceBytes = 65536;

enum : int8_t { kFree = 0, kReading = 1, kLoaded = 2, kUploading = 3 };

SNDBANKASYNCSTATE s_state{nullptr, 100, 0};
SNDBANKASYNCMEMSTATE s_mem{};

// The running file load is advanced by the driver thread's tick, the game thread's service step
// and, between ticks, by the disc read thread as each of its reads completes, so a buffer is
// uploaded and read again at once rather than a tick later. This lock keeps those apart. It is a
// plain host lock, not the library's: a driver thread that waits on it still counts as busy to
// the output clock, which waits for the driver's turn to end before it mixes on.
std::mutex s_loadLock;
thread_local bool t_holdsLoad = false;
std::atomic<bool> s_readDone{false};  // a read completed since the pipeline last looked

void CatchUp();

// Holds the load lock for a scope, and on leaving takes up the completions met meanwhile.
class LoadLock {
 public:
  LoadLock() {
    s_loadLock.lock();
    t_holdsLoad = true;
  }
  ~LoadLock() {
    t_holdsLoad = false;
    s_loadLock.unlock();
    CatchUp();
  }
  LoadLock(const LoadLock&) = delete;
  LoadLock& operator=(const LoadLock&) = delete;
};

// Who runs a pipeline pass: the tick and the service step may end the load; a pass run for a
// completed read only marks it for ending, and the next tick ends it.
enum class Pass { kMayEnd, kFromRead };

void HookRemove() { GS().bankremove = SNDBANKI_restoreremove; }

void ServiceStep();
void PipelineStep();
void AdvancePipeline(SNDBANKASYNCINSTANCE& p, Pass pass);

// ---- Ending a load ---------------------------------------------------------------------------

void Finish(SNDBANKASYNCINSTANCE& p, int error) {
  if (p.synctaskadded) {
    iSNDserverremoveclient(ServiceStep);
    p.synctaskadded = 0;
  }
  if (p.in100hz) {
    SNDSYS_remove100hzclient(PipelineStep);
    p.in100hz = 0;
  }
  s_state.lasterror = error;
  s_state.pi = nullptr;
}

// Waits for every read, upload, open and close in flight, then gives back the slot and the
// audio RAM taken for the load. True once done.
bool AbortStep(SNDBANKASYNCINSTANCE& p) {
  bool busy = false;
  for (SNDASYNCLOADBUFFER& b : p.salb) {
    if (b.state == kReading) {
      if (FILESYS_opstatus(b.fileop) == FILESYS_PENDING) FILESYS_cancelop(b.fileop);
      if (FILESYS_opstatus(b.fileop) == FILESYS_PENDING) {
        busy = true;
        continue;
      }
      FILESYS_completeop(b.fileop);
      b.state = kFree;
    } else if (b.state == kUploading) {
      if (!SNDPLATFORM_downloadcomplete(b.dlhandle)) {
        busy = true;
        continue;
      }
      b.state = kFree;
    }
  }
  if (p.openop) {
    if (FILESYS_opstatus(p.openop) == FILESYS_PENDING) return false;
    const bool opened = FILESYS_opstatus(p.openop) == FILESYS_DONE;
    const intptr_t handle = FILESYS_completeop(p.openop);
    p.openop = 0;
    if (opened && handle) {
      p.fhandle = reinterpret_cast<void*>(handle);
      p.fileopen = 1;
    }
  }
  if (busy) return false;
  if (p.fileopen) {
    p.closeop = FILESYS_close(static_cast<FILEHANDLE>(p.fhandle), s_state.readpriority, nullptr);
    if (!p.closeop) return false;
    p.fileopen = 0;
  }
  if (p.closeop) {
    if (FILESYS_opstatus(p.closeop) == FILESYS_PENDING) return false;
    FILESYS_completeop(p.closeop);
    p.closeop = 0;
  }
  SNDSYS_entercritical();
  if (p.pspuram) SNDPLATFORM_memfree(kPlayLocDsp, p.pspuram);
  p.pspuram = 0;
  SNDBANKI_freeslot(p.bhandle);
  SNDSYS_leavecritical();
  Finish(p, p.abortcode);
  return true;
}

void StartAbort(SNDBANKASYNCINSTANCE& p, int code, const char* why, Pass pass = Pass::kMayEnd) {
  SysPrintMsg("SNDBANK: bank load ends: %s\n", why);
  p.aborting = 1;
  p.abortcode = code;
  if (pass == Pass::kMayEnd) AbortStep(p);
}

// ---- Game thread: open the file and read the head --------------------------------------------

void OnReadDone(uint32_t op, int status, void* context);

bool IssueRead(SNDBANKASYNCINSTANCE& p) {
  SNDASYNCLOADBUFFER& b = p.salb[p.readsissued % 4];
  const uint32_t at = uint32_t(p.readsissued) * p.loadbufsize;
  const uint32_t length = std::min<uint32_t>(p.loadbufsize, p.totalbanksize - at);
  const uint32_t op = FILESYS_read(static_cast<FILEHANDLE>(p.fhandle), int(p.fileoffset + at), b.ploadbuf, int(length),
                                   s_state.readpriority, nullptr);
  if (!op) return false;
  b.fileop = op;
  b.expected = length;
  b.bytes = 0;
  b.consumed = 0;
  b.dloffset = 0;
  b.state = kReading;
  ++p.readsissued;
  FILESYS_callbackop(op, OnReadDone);
  return true;
}

// True once the read in b has finished with every byte it asked for; on a failed or short read
// the load ends (a file shorter than its head says would otherwise leave it waiting forever).
int CompleteRead(SNDBANKASYNCINSTANCE& p, SNDASYNCLOADBUFFER& b, Pass pass) {
  const int status = FILESYS_opstatus(b.fileop);
  if (status == FILESYS_PENDING) return 0;
  const intptr_t got = FILESYS_completeop(b.fileop);
  b.fileop = 0;
  b.state = kLoaded;
  b.bytes = uint32_t(got);
  ++p.readscompleted;
  if (status != FILESYS_DONE || uint32_t(got) != b.expected) {
    StartAbort(p, SNDERR_ASYNCFILE, "the file delivers fewer bytes than its head says", pass);
    return -1;
  }
  return 1;
}

void ReadHead(SNDBANKASYNCINSTANCE& p) {
  const uint8_t* head = p.salb[0].ploadbuf;
  const uint32_t numpatches = corelib::LoadBE<uint16_t>(head + 6);
  const uint32_t hdrsize = corelib::LoadBE<uint32_t>(head + 8);
  const uint32_t spusize = corelib::LoadBE<uint32_t>(head + 12);
  const uint32_t iopsize = corelib::LoadBE<uint32_t>(head + 16);
  const uint64_t total = uint64_t(hdrsize) + spusize + iopsize;
  if (numpatches > uint32_t(BANK_MAXPATCHES) || hdrsize < BANK_HEADBYTES + 4 * numpatches || total > INT_MAX - 64) {
    return StartAbort(p, SNDERR_BADDATA, "the bank's head does not fit");
  }
  p.hdrsize = p.hdrxferremaining = hdrsize;
  p.spusize = p.spuxferremaining = spusize;
  p.iopxferremaining = iopsize;
  p.totalbanksize = uint32_t(total);
  if (p.salb[0].bytes != std::min<uint32_t>(p.loadbufsize, p.totalbanksize)) {
    return StartAbort(p, SNDERR_ASYNCFILE, "the file is shorter than its head says");
  }
  p.pbank = static_cast<uint8_t*>(p.mallocfn(int(hdrsize)));
  if (!p.pbank) return StartAbort(p, SNDERR_NOMEMORY, "no memory for the bank header");
  if (spusize) {
    SNDSYS_entercritical();
    p.pspuram = SNDPLATFORM_memalloc(kPlayLocDsp, int(spusize) + kFileAramSlack);
    SNDSYS_leavecritical();
    if (!p.pspuram) return StartAbort(p, SNDERR_NOMEMORY, "no audio RAM for the samples");
  }
  iSNDserverremoveclient(ServiceStep);
  p.synctaskadded = 0;
  p.in100hz = 1;
  SNDSYS_add100hzclient(PipelineStep);
  // The head is in: the first pass takes it and reads on without waiting for the first tick.
  AdvancePipeline(p, Pass::kMayEnd);
}

// The service step's work, inside the critical section.
void ServiceStepLocked() {
  LoadLock lock;
  SNDBANKASYNCINSTANCE* pi = s_state.pi;
  if (!pi || !pi->synctaskadded) return;
  SNDBANKASYNCINSTANCE& p = *pi;
  if (p.aborting) {
    AbortStep(p);
  } else if (p.openop) {
    const int status = FILESYS_opstatus(p.openop);
    if (status != FILESYS_PENDING) {
      const intptr_t handle = FILESYS_completeop(p.openop);
      p.openop = 0;
      if (status != FILESYS_DONE || !handle) {
        StartAbort(p, SNDERR_ASYNCFILE, "the bank file cannot be opened");
      } else {
        p.fhandle = reinterpret_cast<void*>(handle);
        p.fileopen = 1;
        p.totalbanksize = p.loadbufsize;  // until the head is known: one buffer
        if (!IssueRead(p)) StartAbort(p, SNDERR_ASYNCFILE, "the file system queue is full");
      }
    }
  } else if (p.readscompleted == 0 && p.salb[0].state == kReading) {
    // The first read may ask for more than a short bank holds: its head says how long it is.
    SNDASYNCLOADBUFFER& b = p.salb[0];
    const int status = FILESYS_opstatus(b.fileop);
    if (status != FILESYS_PENDING) {
      const intptr_t got = FILESYS_completeop(b.fileop);
      b.fileop = 0;
      b.state = kLoaded;
      b.bytes = status == FILESYS_DONE ? uint32_t(got) : 0;
      p.readscompleted = 1;
      if (b.bytes < uint32_t(BANK_HEADBYTES)) {
        StartAbort(p, SNDERR_ASYNCFILE, "the file is shorter than a bank head");
      } else {
        ReadHead(p);
      }
    }
  }
}

void ServiceStep() {
  SNDSYS_entercritical();
  ServiceStepLocked();
  SNDSYS_leavecritical();
}

// ---- Driver thread: the buffer pipeline ------------------------------------------------------

// Takes a loaded buffer's header and other-processor bytes and sends its sample bytes up.
// False when no transfer slot was free (tried again next tick).
bool ProcessBuffer(SNDBANKASYNCINSTANCE& p, SNDASYNCLOADBUFFER& b, Pass pass) {
  if (!b.consumed) {
    uint32_t at = 0;
    if (p.hdrxferremaining) {
      const uint32_t n = std::min(p.hdrxferremaining, b.bytes);
      std::memcpy(p.pbank + (p.hdrsize - p.hdrxferremaining), b.ploadbuf, n);
      p.hdrxferremaining -= n;
      at = n;
      if (p.hdrxferremaining == 0 && SNDBANKI_checkheader(p.pbank, p.hdrsize, p.spusize) < 0) {
        StartAbort(p, SNDERR_BADDATA, "the bank's patches do not fit it", pass);
        return false;
      }
    }
    const uint32_t iop = std::min(p.iopxferremaining, b.bytes - at);
    p.iopxferremaining -= iop;
    b.dloffset = at + iop;
    b.consumed = 1;
  }
  const uint32_t spu = std::min(p.spuxferremaining, b.bytes - b.dloffset);
  if (spu == 0) {
    b.state = kFree;
    return true;
  }
  const int dma = SNDPLATFORM_download(kPlayLocDsp, b.ploadbuf + b.dloffset, p.pspuram + p.spudownloaded, int(spu));
  if (dma < 0) return false;
  b.dlhandle = dma;
  b.state = kUploading;
  b.dloffset = 0;
  p.spudownloaded += spu;
  p.spuxferremaining -= spu;
  return true;
}

void Publish(SNDBANKASYNCINSTANCE& p) {
  BANKLIST* slot = SNDBANKI_slot(p.bhandle);
  slot->phdr = p.pbank;
  slot->pspuram = p.pspuram;
  if (p.spusize) SNDBANKI_resolve(p.pbank, p.pspuram, p.bhandle);
  SNDBANKI_offerbank(p.pbank, 0, p.bhandle);
  slot->locked = 0;
  Finish(p, 0);
}

// Steps 1 to 5 of a tick: complete reads, take the header, complete and issue uploads, issue reads.
void AdvancePipeline(SNDBANKASYNCINSTANCE& p, Pass pass) {
  s_readDone.store(false);
  while (p.readscompleted < p.readsissued) {
    const int r = CompleteRead(p, p.salb[p.readscompleted % 4], pass);
    if (r < 0) return;
    if (r == 0) break;
  }
  while (p.processescompleted < p.processesissued) {
    SNDASYNCLOADBUFFER& b = p.salb[p.processescompleted % 4];
    if (b.state == kUploading && !SNDPLATFORM_downloadcomplete(b.dlhandle)) break;
    b.state = kFree;
    ++p.processescompleted;
  }
  while (p.processesissued < p.readscompleted) {
    if (!ProcessBuffer(p, p.salb[p.processesissued % 4], pass)) {
      if (p.aborting) return;
      break;
    }
    ++p.processesissued;
  }
  while (uint16_t(p.readsissued - p.processescompleted) < 4 &&
         uint64_t(p.readsissued) * p.loadbufsize < p.totalbanksize) {
    if (!IssueRead(p)) break;
  }
}

// The 100 Hz client: a pass, then, once every byte is in, the close and the publication.
void PipelineStepLocked() {
  SNDBANKASYNCINSTANCE* pi = s_state.pi;
  if (!pi || !pi->in100hz) return;
  SNDBANKASYNCINSTANCE& p = *pi;
  if (p.aborting) {
    AbortStep(p);
    return;
  }
  AdvancePipeline(p, Pass::kMayEnd);
  if (p.aborting) return;
  if (p.hdrxferremaining || p.iopxferremaining || p.spuxferremaining) return;
  if (p.fileopen) {
    p.closeop = FILESYS_close(static_cast<FILEHANDLE>(p.fhandle), s_state.readpriority, nullptr);
    if (p.closeop) p.fileopen = 0;
  }
  if (!p.closeop || FILESYS_opstatus(p.closeop) == FILESYS_PENDING) return;
  if (p.processescompleted != p.processesissued) return;
  FILESYS_completeop(p.closeop);
  p.closeop = 0;
  Publish(p);
}

void PipelineStep() {
  LoadLock lock;
  PipelineStepLocked();
}

// A pass for the reads that completed, when no one else holds the load. A read that completes
// while its issuer still holds the load is taken up by that holder as it lets go.
void CatchUp() {
  while (s_readDone.load() && s_loadLock.try_lock()) {
    t_holdsLoad = true;
    SNDBANKASYNCINSTANCE* pi = s_state.pi;
    if (pi && pi->in100hz && !pi->aborting) {
      AdvancePipeline(*pi, Pass::kFromRead);
    } else {
      s_readDone.store(false);
    }
    t_holdsLoad = false;
    s_loadLock.unlock();
  }
}

// Disc read thread: a read finished. Failures and cancels are met by the next tick.
void OnReadDone(uint32_t, int status, void*) {
  if (status != FILESYS_DONE) return;
  s_readDone.store(true);
  if (!t_holdsLoad) CatchUp();
}

// ---- Memory loader ---------------------------------------------------------------------------

void MemStep() {
  if (!s_mem.loading) return;
  if (s_mem.dlhandle >= 0 && !SNDPLATFORM_downloadcomplete(s_mem.dlhandle)) return;
  s_mem.dlhandle = -1;
  if (s_mem.spudownloaded < s_mem.spusize) {
    const uint32_t piece = std::min(kMemPieceBytes, s_mem.spusize - s_mem.spudownloaded);
    const int dma = SNDPLATFORM_download(kPlayLocDsp, s_mem.psamples + s_mem.spudownloaded,
                                         s_mem.pspuram + s_mem.spudownloaded, int(piece));
    if (dma < 0) return;
    s_mem.dlhandle = dma;
    s_mem.spudownloaded += piece;
    return;
  }
  BANKLIST* slot = SNDBANKI_slot(s_mem.bhandle);
  SNDBANKI_resolve(slot->phdr, s_mem.pspuram, s_mem.bhandle);
  SNDBANKI_offerbank(slot->phdr, 0, s_mem.bhandle);
  slot->locked = 0;
  s_mem.loading = 0;
  SNDSYS_remove100hzclient(MemStep);
}

// Ends a running memory upload once its transfer in flight is done.
void EndMemLoad() {
  while (s_mem.dlhandle >= 0 && !SNDPLATFORM_downloadcomplete(s_mem.dlhandle)) OSYieldThread();
  SNDSYS_entercritical();
  SNDSYS_remove100hzclient(MemStep);
  SNDBANKI_freeslot(s_mem.bhandle);
  s_mem = SNDBANKASYNCMEMSTATE{};
  SNDSYS_leavecritical();
}

// Ends a running file load: its operations in flight are cancelled or waited for.
void EndFileLoad() {
  for (;;) {
    SNDSYS_entercritical();
    bool done;
    {
      LoadLock lock;
      SNDBANKASYNCINSTANCE* pi = s_state.pi;
      if (pi && !pi->aborting) {
        SysPrintMsg("SNDBANK: shut-down ends the bank load\n");
        pi->aborting = 1;
        pi->abortcode = SNDERR_ASYNCFILE;
      }
      done = !pi || AbortStep(*pi);
    }
    SNDSYS_leavecritical();
    if (done) return;
    OSYieldThread();
  }
}

// SNDBANK_asyncpriority's work, inside the critical section.
void ReprioritiseLocked(int readpriority) {
  LoadLock lock;
  if (SNDBANKASYNCINSTANCE* pi = s_state.pi) {
    uint32_t ops[6];
    int n = 0;
    if (pi->openop) ops[n++] = pi->openop;
    for (uint16_t k = pi->readscompleted; k != pi->readsissued; ++k) {
      const SNDASYNCLOADBUFFER& b = pi->salb[k % 4];
      if (b.state == kReading) ops[n++] = b.fileop;
    }
    if (pi->closeop) ops[n++] = pi->closeop;
    // Moving later in the queue: the first goes first; moving earlier: the last goes first.
    if (readpriority > s_state.readpriority) {
      for (int i = 0; i < n; ++i) FILESYS_priorityop(ops[i], readpriority);
    } else {
      for (int i = n - 1; i >= 0; --i) FILESYS_priorityop(ops[i], readpriority);
    }
  }
  s_state.readpriority = readpriority;
}

}  // namespace

void SNDBANKI_restoreremove(int bhandle) {
  if (bhandle == -1) {
    if (s_state.pi) EndFileLoad();
    if (s_mem.loading) EndMemLoad();
  }
  SNDbankremove(bhandle);
}

int SNDBANK_asyncload(const char* filename, int fileoffset, void* mem, int memsize, void* (*mallocfn)(int size)) {
  SNDSYS_entercritical();
  if (s_state.pi) {
    SNDSYS_leavecritical();
    SysPrintMsg("SNDBANK: a bank load is already running\n");
    return SNDERR_BUSY;
  }
  SNDSYS_leavecritical();
  if (!mem || !mallocfn || !filename || memsize < SNDBANK_ASYNCOVERHEAD + 4 * 64) {
    SysPrintMsg("SNDBANK: no room for a bank load's buffers\n");
    return SNDERR_NOMEMORY;
  }
  HookRemove();
  auto* base = static_cast<uint8_t*>(mem);
  auto* inst = reinterpret_cast<SNDBANKASYNCINSTANCE*>(
      base + ((alignof(SNDBANKASYNCINSTANCE) - uintptr_t(base) % alignof(SNDBANKASYNCINSTANCE)) %
              alignof(SNDBANKASYNCINSTANCE)));
  *inst = SNDBANKASYNCINSTANCE{};
  SNDBANKASYNCINSTANCE& p = *inst;
  p.loadbufsize = uint16_t(std::min((memsize - SNDBANK_ASYNCOVERHEAD) / 4, kMaxLoadBuf) & ~63);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(inst + 1) + 63) & ~uintptr_t(63);
  for (int i = 0; i < 4; ++i) {
    p.salb[i].ploadbuf = reinterpret_cast<uint8_t*>(first + uintptr_t(i) * (p.loadbufsize + 64u));
    p.salb[i].dlhandle = -1;
  }
  p.mallocfn = mallocfn;
  p.fileoffset = fileoffset;
  const int b = SNDBANKI_takeslot(nullptr);
  if (b < 0) return b;
  p.bhandle = uint16_t(b);
  p.openop = FILESYS_open(filename, FILESYS_MODE_READ, s_state.readpriority, nullptr);
  if (!p.openop) {
    SNDBANKI_freeslot(b);
    SysPrintMsg("SNDBANK: the file system took no open of %s\n", filename);
    s_state.lasterror = SNDERR_ASYNCFILE;
    return SNDERR_ASYNCFILE;
  }
  SNDSYS_entercritical();
  {
    LoadLock lock;
    s_state.pi = inst;
    s_state.lasterror = 0;
    p.synctaskadded = 1;
  }
  iSNDserveraddclient(ServiceStep);
  SNDSYS_leavecritical();
  ServiceStep();
  return s_state.pi ? b : s_state.lasterror < 0 ? s_state.lasterror : b;
}

int SNDBANK_asyncdone() {
  if (s_state.pi) return 0;
  return s_state.lasterror < 0 ? s_state.lasterror : 1;
}

void SNDBANK_asyncpriority(int readpriority) {
  SNDSYS_entercritical();
  ReprioritiseLocked(readpriority);
  SNDSYS_leavecritical();
}

const SNDBANKASYNCSTATE& SNDBANK_asyncstate() { return s_state; }

int SNDBANK_asyncloadmem(int* pbhandle, void* pbank, int size) {
  SNDSYS_entercritical();
  if (s_mem.loading) {
    SNDSYS_leavecritical();
    SysPrintMsg("SNDBANK: a bank upload is already running\n");
    return SNDERR_BUSY;
  }
  HookRemove();
  auto* bank = static_cast<uint8_t*>(pbank);
  int result = SNDERR_BADDATA;
  if (bank && size >= BANK_HEADBYTES) {
    const uint32_t hdrsize = corelib::LoadBE<uint32_t>(bank + 8);
    const uint32_t spusize = corelib::LoadBE<uint32_t>(bank + 12);
    const uint32_t iopsize = corelib::LoadBE<uint32_t>(bank + 16);
    if (uint64_t(hdrsize) + spusize + iopsize > uint64_t(size) || spusize > uint32_t(INT_MAX - 64)) {
      SysPrintMsg("SNDBANK: a bank is longer than its bytes; bank refused\n");
    } else {
      result = SNDBANKI_checkheader(bank, hdrsize, spusize);
    }
    if (result == 0) {
      const int b = SNDBANKI_takeslot(bank);
      result = b;
      if (b >= 0 && spusize) {
        const uint32_t aram = SNDPLATFORM_memalloc(kPlayLocDsp, int(spusize) + kMemAramSlack);
        if (!aram) {
          SNDBANKI_freeslot(b);
          SysPrintMsg("SNDBANK: no audio RAM for %u bytes of samples\n", unsigned(spusize));
          result = SNDERR_NOMEMORY;
        } else {
          *pbhandle = b;
          SNDBANKI_slot(b)->pspuram = aram;
          s_mem = SNDBANKASYNCMEMSTATE{1, uint16_t(b), -1, bank + hdrsize + iopsize, spusize, 0, aram};
          SNDSYS_add100hzclient(MemStep);
          result = 7;
        }
      } else if (b >= 0) {
        *pbhandle = b;
        SNDBANKI_offerbank(bank, 0, b);
        SNDBANKI_slot(b)->locked = 0;
        result = 8;
      }
    }
  } else {
    SysPrintMsg("SNDBANK: a bank is shorter than its head; bank refused\n");
  }
  SNDSYS_leavecritical();
  return result;
}

int SNDBANK_asyncloadmemdone() { return s_mem.loading ? 0 : 1; }
