// Sub-banks of bank tracks: loading one (making room first when the track's budget asks), the
// ready check run until its samples are in audio memory, and unloading.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "music/pathstate.h"

namespace Path {

namespace {

// Unloads one sub-bank by the track's purge mode; nothing for mode 0 or when none qualifies.
void Purge(PATHTRACK* t, int purgemode) {
  IPathTrack* o = t->trackimp;
  int victim = -1;
  if (purgemode == 2) {
    const PATHSUBBANKSTATUS* best = nullptr;
    for (int n = 0; n < o->GetNumSubBanks(); ++n) {
      const PATHSUBBANKSTATUS* s = o->GetSubBankPtr(n);
      if (!s) continue;
      const uint32_t pri = s->info.priority;
      if (!best || pri < uint32_t(best->info.priority) ||
          (pri == uint32_t(best->info.priority) && s->lastplaytime < best->lastplaytime)) {
        best = s;
        victim = n;
      }
    }
  } else if (purgemode == 1) {
    uint32_t oldest = 0x7FFFFFF;  // 27 bits: never-played banks (0) go first
    for (int n = 0; n < o->GetMaxSubBanks(); ++n) {
      const PATHSUBBANKSTATUS* s = o->GetSubBankPtr(n);
      if (s && s->lastplaytime < oldest) {
        oldest = s->lastplaytime;
        victim = n;
      }
    }
  }
  if (victim >= 0) PATHI_unloadsubbank(t, victim);
}

// The sub-bank's file: the track's file name without its last four characters, the number and
// ".mus".
void SubBankName(char* out, size_t size, const char* musicfile, int n) {
  const int keep = std::max(int(std::strlen(musicfile)) - 4, 0);
  std::snprintf(out, size, "%.*s%d.mus", keep, musicfile, n);
}

}  // namespace

int PATHI_loadsubbank(PATHPROJECTSTATE* p, PATHTRACK* t, int n) {
  IPathTrack* o = t->trackimp;
  if (!o) return -14;
  if (n < 0 || n >= o->GetNumSubBanks()) return -8;
  if (o->GetSubBankPtr(n)) return -18;
  const PATHTRACKINFO* track = p->map.TrackInfo(t->trackID);
  const PATHSUBBANKINFO* info = p->map.SubBankInfo(t->trackID, n);
  if (!track || !info || !g_path.vant) return -8;
  const uint32_t aramNeed = t->subbankaramuse + info->aramsize;
  const uint32_t mramNeed = t->subbankmramuse + info->mramsize;
  // The main-memory need meets its own budget where the map gives one.
  const uint32_t mramBudget = track->maxmram != 0 ? uint32_t(track->maxmram) : uint32_t(track->maxaram);
  const bool overAram = track->maxaram != 0 && aramNeed > track->maxaram;
  const bool overMram = mramBudget != 0 && mramNeed > mramBudget;
  if (overAram || overMram || !o->GetAvailSubBankPtr()) Purge(t, track->purgemode);

  if (t->loadingsubbank >= 0 || o->GetSubBankPtr(n)) return -18;
  PATHSUBBANKSTATUS* slot = o->GetAvailSubBankPtr();
  if (!slot) return -18;
  *slot = PATHSUBBANKSTATUS{};
  slot->bankhandle = -1;
  slot->subbanknum = n;
  slot->ready = 0;
  char name[160];
  SubBankName(name, sizeof(name), t->musicfilename, n);
  t->fileop = PATH_NOFILEOP;
  const int size = int((uint32_t(info->aramsize) + uint32_t(info->mramsize)) * 1024);
  slot->filedata = g_path.vant->LoadFile(name, t->fileop, size);
  if (!slot->filedata) {
    slot->subbanknum = -1;
    return -39;
  }
  slot->filesize = size;
  t->loadingsubbank = n;
  t->loadingfile = 1;
  return PATHI_subbankready(p, t, n);
}

int PATHI_subbankready(PATHPROJECTSTATE* p, PATHTRACK* t, int n) {
  IPathTrack* o = t->trackimp;
  if (!o || n < 0 || n >= o->GetNumSubBanks()) return -8;
  PATHSUBBANKSTATUS* slot = o->GetSubBankPtr(n);
  if (!slot || !slot->filedata) return -8;
  if (t->loadingfile) {
    uint8_t* data = slot->filedata;
    if (!g_path.vant || g_path.vant->LoadFileDone(t->fileop, data) == 0) return -18;
    t->freeable = o->AddSubBank(n, slot->filedata, slot->filesize);
    t->loadingfile = 0;
    // A file the bank loader refuses is dropped, not kept as a loaded sub-bank.
    if (t->freeable < 0) {
      const int r = t->freeable;
      o->RemoveSubBank(n);
      t->loadingsubbank = -1;
      t->freeable = 0;
      return r;
    }
  }
  if (o->AddSubBankDone(n) == 0) return -18;
  o->DetachSubBankHeader(n, t->freeable);
  t->loadingsubbank = -1;
  t->freeable = 0;
  slot->subbanknum = n;
  const bool counted = slot->ready != 0;
  slot->ready = 1;
  // Only a loaded sub-bank counts against the track's budget, once: a file the loader refused
  // never gets here, and an unload takes back exactly the sizes recorded in the slot.
  const PATHSUBBANKINFO* info = p ? p->map.SubBankInfo(t->trackID, n) : nullptr;
  if (!counted && info) {
    std::memcpy(&slot->info, info, sizeof(PATHSUBBANKINFO));
    t->subbankaramuse += info->aramsize;
    t->subbankmramuse += info->mramsize;
  }
  return 0;
}

int PATHI_unloadsubbank(PATHTRACK* t, int n) {
  IPathTrack* o = t->trackimp;
  if (!o || n < 0 || n >= o->GetNumSubBanks()) return -8;
  PATHSUBBANKSTATUS* slot = o->GetSubBankPtr(n);
  if (!slot) return -8;
  PATHI_stoptrack(t);
  const uint32_t aram = slot->info.aramsize;
  const uint32_t mram = slot->info.mramsize;
  const int r = o->RemoveSubBank(n);
  t->subbankaramuse -= std::min(aram, t->subbankaramuse);
  t->subbankmramuse -= std::min(mram, t->subbankmramuse);
  if (t->loadingsubbank == n) {
    t->loadingsubbank = -1;
    t->loadingfile = 0;
  }
  return r;
}

}  // namespace Path
