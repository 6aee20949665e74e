/*
 * Turns the tagged bytes of a patch into sound headers and plays them on voices. SNDI_gettag steps
 * through the tags within a region's bounds. Playing runs through SNDBANKI_playpatch, which has
 * each timbre parsed by SNDI_parsetimbre and, if velocity and key match, started by
 * SNDBANKI_playtimbre. SNDI_patchtohdr reads the same tags without playing, to fill format,
 * attribute and sample records. Parsed headers point into the patch bytes, so these must stay in
 * place while a header or a sound uses them. The user-data clients live in the global state.
 */
#include "audiolib/sndpatch.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "audiolib/sndmem.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys_local.h"
#include "audiolib/sndutil_local.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"

namespace {

// Logs the reason and returns the error code, so a caller can refuse bad bytes in a single return
// statement.
int PatchRefused(const char* what) {
  SysPrintMsg("SNDPATCH: %s\n", what);
  return SNDERR_BADDATA;
}

// Full volume held until the sound is stopped.
const ENVELOPE& BuiltinEnvelope() {
  // Static because voices keep the pointer in paenvelope after the play call has returned.
  static const ENVELOPE e = [] {
    ENVELOPE v;
    v.duration = -1;
    v.targetvol = 127;
    return v;
  }();
  return e;
}

// 64-bit, so that adding a tag's offset and a needed length to it or comparing them cannot
// overflow.
int64_t RegionSize(const SNDIPATCHREGION& r) { return r.hi - r.lo; }

// Where an offset tag points: `need` bytes from its value's first byte + the offset, or null when
// they do not lie inside the region.
const uint8_t* OffsetTarget(const SNDTAGINFO& t, const SNDIPATCHREGION& r, int64_t need) {
  // SNDI_gettag reads values of up to 4 bytes as a number and leaves tagval 0 for longer ones, so
  // a longer value holds no offset.
  if (t.tagsize > 4) return nullptr;
  // The offset counts from the tag's own value, not from the patch start, and may be negative.
  // With the value at region byte 100, an offset of 20 and need 128, the target is byte 120 and
  // the region must hold at least 248 bytes.
  const int64_t at = int64_t(t.tagptr - r.lo) + int64_t(t.tagval);
  if (at < 0 || at + need > RegionSize(r)) return nullptr;
  return r.lo + at;
}

// A data block carried in the tag's own value: at least `need` bytes of it, or null.
const uint8_t* InPlaceBlock(const SNDTAGINFO& t, uint32_t need) { return t.tagsize >= need ? t.tagptr : nullptr; }

// Least sizes in bytes that a table, a codebook block and a loop-state block must have to be
// accepted.
constexpr int kTableBytes = 128;
constexpr int kCodebookBytes = 33;
constexpr int kLoopStateBytes = 6;

// Channel of a per-channel tag, or -1.
int ChannelOf(int tag, const int (&tags)[6]) {
  // The position in the list is the channel number, since the tag numbers are not consecutive: tag
  // 148 in kSampleOffsetTags gives channel 2.
  for (int i = 0; i < 6; ++i) {
    if (tags[i] == tag) return i;
  }
  return -1;
}
constexpr int kSampleOffsetTags[6] = {136, 137, 148, 149, 162, 163};
constexpr int kLoopOffsetTags[6] = {26, 38, 39, 40, 41, 42};
constexpr int kCodebookTags[6] = {143, 144, 145, 171, 172, 173};
// The order matters and is not ascending: 139 belongs to channel 2, after 141 and 142 for channels
// 0 and 1.
constexpr int kLoopStateTags[6] = {141, 142, 139, 168, 169, 170};
constexpr int kTimeStretchTags[6] = {152, 153, 154, 155, 164, 165};
constexpr int kAzimuthTags[6] = {156, 157, 158, 159, 166, 167};

// What a timbre's tags leave to be checked once all are read.
struct TimbreLinks {
  // Tags may come in any order, so whatever depends on another tag, such as the channel count or
  // the number of envelopes, waits here until SNDI_parsetimbre has read them all.
  const uint8_t* codebook[6] = {};
  const uint8_t* loopstate[6] = {};
  // -1 means no envelope tag was seen; 0 would be a valid offset.
  int64_t envelopeAt = -1;  // region offset of the envelope records
  uint8_t* aramslot = nullptr;
  uint16_t azimuthTag[6] = {};
};

bool ReadTable(const SNDTAGINFO& t, const SNDIPATCHREGION& r, const SCALINGTABLE** out) {
  // On failure the table pointer becomes null as well, so the header never keeps a pointer outside
  // the region.
  const uint8_t* p = OffsetTarget(t, r, kTableBytes);
  *out = reinterpret_cast<const SCALINGTABLE*>(p);
  return p != nullptr;
}

// A tag's handler: false when it points outside the region or its block is too short.
using TimbreTagFn = bool (*)(SNDIPATCHHEADER&, const SNDTAGINFO&, const SNDIPATCHREGION&, TimbreLinks&);

// The tag's value, cut to the field's width.
template <auto Field>
bool SetTimbreValue(SNDIPATCHHEADER& h, const SNDTAGINFO& t, const SNDIPATCHREGION&, TimbreLinks&) {
  using FieldType = std::remove_reference_t<decltype(h.*Field)>;
  // The cast drops the high bits: a value of 0x1FF lands in an 8-bit field as 0xFF.
  h.*Field = FieldType(t.tagval);
  return true;
}

template <auto Field>
bool SetTimbreTable(SNDIPATCHHEADER& h, const SNDTAGINFO& t, const SNDIPATCHREGION& r, TimbreLinks&) {
  return ReadTable(t, r, &(h.*Field));
}

// A fifth user-data block is refused.
bool AddTimbreUserData(SNDIPATCHHEADER& h, const SNDTAGINFO& t, const SNDIPATCHREGION&, TimbreLinks&) {
  if (h.numuserdata >= 4) return false;
  // The header points at the block inside the patch and does not copy it.
  h.puserdata[h.numuserdata] = t.tagptr;
  h.userdatasize[h.numuserdata] = int32_t(t.tagsize);
  ++h.numuserdata;
  return true;
}

bool NoteTimbreEnvelope(SNDIPATCHHEADER&, const SNDTAGINFO& t, const SNDIPATCHREGION& r, TimbreLinks& links) {
  // Checks room for a single record only, because the tag with the number of envelopes may still
  // follow. SNDI_parsetimbre checks the full run later.
  if (!OffsetTarget(t, r, sizeof(ENVELOPE))) return false;
  links.envelopeAt = int64_t(t.tagptr - r.lo) + t.tagval;
  return true;
}

bool NoteTimbreAramSlot(SNDIPATCHHEADER&, const SNDTAGINFO& t, const SNDIPATCHREGION&, TimbreLinks& links) {
  // The slot is read and written as a 4-byte big-endian address, so any other size is refused.
  if (t.tagsize != 4) return false;
  // The const is cast away because SNDI_setaramaddr stores the address into the patch bytes
  // through this pointer.
  links.aramslot = const_cast<uint8_t*>(t.tagptr);
  return true;
}

struct TimbreTag {
  int tag;
  TimbreTagFn apply;
};

// Maps a tag number to the field it fills. A tag that repeats within a timbre overwrites the
// earlier value, except tag 20, which adds a block each time. A new plain field needs just a line
// here and, if zero is not its default, one in SetTimbreDefaults.
constexpr TimbreTag kTimbreTags[] = {
    {1, SetTimbreValue<&SNDIPATCHHEADER::velmin>},
    {2, SetTimbreValue<&SNDIPATCHHEADER::velmax>},
    {3, SetTimbreValue<&SNDIPATCHHEADER::keymin>},
    {4, SetTimbreValue<&SNDIPATCHHEADER::keymax>},
    {6, SetTimbreValue<&SNDIPATCHHEADER::priority>},
    {7, SetTimbreValue<&SNDIPATCHHEADER::basekey>},
    {8, SetTimbreValue<&SNDIPATCHHEADER::releaseenvelope>},
    {9, SetTimbreValue<&SNDIPATCHHEADER::numenvelopes>},
    {10, SetTimbreValue<&SNDIPATCHHEADER::bendrange>},
    {12, SetTimbreValue<&SNDIPATCHHEADER::pan>},
    {13, SetTimbreValue<&SNDIPATCHHEADER::randpan>},
    {14, SetTimbreValue<&SNDIPATCHHEADER::vol>},
    {15, SetTimbreValue<&SNDIPATCHHEADER::randvol>},
    {16, SetTimbreValue<&SNDIPATCHHEADER::detune>},
    {17, SetTimbreValue<&SNDIPATCHHEADER::randdetune>},
    {18, SetTimbreTable<&SNDIPATCHHEADER::pvoltable>},
    {19, SetTimbreValue<&SNDIPATCHHEADER::fxlevel0>},
    {20, AddTimbreUserData},
    {23, SetTimbreTable<&SNDIPATCHHEADER::pbendtable>},
    {25, NoteTimbreEnvelope},
    {28, SetTimbreValue<&SNDIPATCHHEADER::initialenvvol>},
    {29, SetTimbreTable<&SNDIPATCHHEADER::plfovol>},
    {30, SetTimbreValue<&SNDIPATCHHEADER::lfovollength>},
    {31, SetTimbreValue<&SNDIPATCHHEADER::lfovolrand>},
    {32, SetTimbreTable<&SNDIPATCHHEADER::plfopitch>},
    {33, SetTimbreValue<&SNDIPATCHHEADER::lfopitchlength>},
    {34, SetTimbreValue<&SNDIPATCHHEADER::lfopitchdepth>},
    {35, SetTimbreValue<&SNDIPATCHHEADER::lfopitchrand>},
    {36, SetTimbreValue<&SNDIPATCHHEADER::masterranddetune>},
    {37, SetTimbreValue<&SNDIPATCHHEADER::panmult>},
    {128, SetTimbreValue<&SNDIPATCHHEADER::platformver>},
    {130, SetTimbreValue<&SNDIPATCHHEADER::numchan>},
    {132, SetTimbreValue<&SNDIPATCHHEADER::samplerate>},
    {133, SetTimbreValue<&SNDIPATCHHEADER::totalframes>},
    {134, SetTimbreValue<&SNDIPATCHHEADER::sustainstart>},
    {135, SetTimbreValue<&SNDIPATCHHEADER::sustainend>},
    {138, NoteTimbreAramSlot},
    {140, SetTimbreValue<&SNDIPATCHHEADER::rendermode>},
    {160, SetTimbreValue<&SNDIPATCHHEADER::samplerep>},
};

// A per-channel tag's handler, given the channel.
using TimbreChannelTagFn = bool (*)(SNDIPATCHHEADER&, const SNDTAGINFO&, TimbreLinks&, int);

bool SetTimbreSampleOffset(SNDIPATCHHEADER& h, const SNDTAGINFO& t, TimbreLinks&, int ch) {
  h.sampleoffset[ch] = t.tagval;
  return true;
}

bool SetTimbreLoopOffset(SNDIPATCHHEADER& h, const SNDTAGINFO& t, TimbreLinks&, int ch) {
  h.loopoffset[ch] = t.tagval;
  return true;
}

bool NoteTimbreCodebook(SNDIPATCHHEADER&, const SNDTAGINFO& t, TimbreLinks& links, int ch) {
  // The block sits in the tag's value itself, unlike the tables, which are reached through an
  // offset.
  links.codebook[ch] = InPlaceBlock(t, kCodebookBytes);
  return links.codebook[ch] != nullptr;
}

bool NoteTimbreLoopState(SNDIPATCHHEADER&, const SNDTAGINFO& t, TimbreLinks& links, int ch) {
  links.loopstate[ch] = InPlaceBlock(t, kLoopStateBytes);
  return links.loopstate[ch] != nullptr;
}

bool SetTimbreTimeStretch(SNDIPATCHHEADER& h, const SNDTAGINFO& t, TimbreLinks&, int ch) {
  h.ptimestretchdata[ch] = t.tagptr;
  h.timestretchsize[ch] = uint16_t(t.tagsize);
  return true;
}

bool NoteTimbreAzimuth(SNDIPATCHHEADER&, const SNDTAGINFO& t, TimbreLinks& links, int ch) {
  // Just the tag's part of the angle; the layout angle is added once the channel count is known.
  links.azimuthTag[ch] = uint16_t(t.tagval);
  return true;
}

struct TimbreChannelTags {
  const int (&tags)[6];
  TimbreChannelTagFn apply;
};

// Each entry pairs a list of six tags with one handler, which gets the tag's position in the list
// as its channel.
constexpr TimbreChannelTags kTimbreChannelTags[] = {
    {kSampleOffsetTags, SetTimbreSampleOffset}, {kLoopOffsetTags, SetTimbreLoopOffset},
    {kCodebookTags, NoteTimbreCodebook},        {kLoopStateTags, NoteTimbreLoopState},
    {kTimeStretchTags, SetTimbreTimeStretch},   {kAzimuthTags, NoteTimbreAzimuth},
};

// One tag of a timbre; false when it points outside the region or adds a fifth user-data block.
// Tags nobody reads are passed over.
bool ApplyTimbreTag(SNDIPATCHHEADER& h, const SNDTAGINFO& t, const SNDIPATCHREGION& r, TimbreLinks& links) {
  // Single tags are looked up first, then the per-channel lists; a tag in neither returns true, so
  // patches with unknown tags still load.
  for (const TimbreTag& entry : kTimbreTags) {
    if (entry.tag == t.tagtype) return entry.apply(h, t, r, links);
  }
  for (const TimbreChannelTags& entry : kTimbreChannelTags) {
    const int ch = ChannelOf(t.tagtype, entry.tags);
    if (ch >= 0) return entry.apply(h, t, links, ch);
  }
  return true;
}

void SetTimbreDefaults(SNDIPATCHHEADER& h) {
  // Clears the whole header first, so fields not set below, such as velmin, keymin and the
  // pointers, start at zero or null.
  h = SNDIPATCHHEADER{};
  h.velmax = 127;
  h.keymax = 127;
  h.basekey = 60;
  h.releaseenvelope = -1;
  h.numenvelopes = 1;
  h.pan = 64;
  h.vol = 127;
  h.initialenvvol = 127;
  h.panmult = 1;
  h.platformver = 2;
  h.numchan = 1;
  h.samplerate = 24000;
  h.sustainstart = -1;
  h.sustainend = -1;
  h.rendermode = kPlayLocDsp;
  h.samplerep = SNDCODEC_PCM16BE;
}

// Default layout angle of channel i of a sound of n channels; a stereo pair on a stereo target
// keeps its layout whatever its tags say.
uint16_t LayoutAzimuth(int n, int i, uint16_t tag) {
  // Needs n from 1 to 6, as n - 1 is an index; the callers check the channel count before they
  // come here.
  const uint16_t base = GS().srcchancfg3d[n - 1][i];
  if (n == 2 && SNDI_folddowntarget() == FOLDDOWNTARGET_STEREO) return base;
  // The sum is cut to 16 bits, so angles wrap round: 0xF000 + 0x2000 gives 0x1000.
  return uint16_t(tag + base);
}

}  // namespace

// ---- Tags ------------------------------------------------------------------------------------

int SNDI_getb(const void* p, int bytes) {
  // Reads a signed big-endian number of 1 to 4 bytes, byte by byte, so p needs no alignment. Any
  // other length, 0 included, gives 0.
  const auto* b = static_cast<const uint8_t*>(p);
  switch (bytes) {
    case 1:
      return int8_t(b[0]);
    case 2:
      return int16_t(uint16_t(b[0] << 8 | b[1]));
    case 3: {
      // Three bytes need their sign extended by hand: FF FF FE reads as 0xFFFFFE, has bit 23 set,
      // and becomes -2 after subtracting 0x1000000.
      const int32_t v = int32_t(uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]);
      return v & 0x800000 ? v - 0x1000000 : v;
    }
    case 4:
      return int(corelib::LoadBE<uint32_t>(b));
    default:
      return 0;
  }
}

int SNDI_gettag(SNDTAGINFO* t) {
  // Gives 1 for a tag, 0 at the end mark 0xFF and a negative error for bytes that run out. Bytes
  // of 0xFC before a tag are skipped as padding. On an error the tag record is left as it was.
  const uint8_t* p = t->ptag;
  while (p < t->pend && *p == 0xFC) ++p;
  if (p >= t->pend) return PatchRefused("a patch runs past its bytes");
  const uint8_t b = *p;
  if (b == 0xFF) {
    // The end mark is not stepped over, so a further call gives 0 again.
    t->ptag = p;
    return 0;
  }
  // These two marks are a single byte with no length or value; 0xFE separates timbres, and the
  // callers give 0xFD no effect.
  if (b == 0xFE || b == 0xFD) {
    t->tagtype = b;
    t->tagval = 0;
    t->tagptr = p + 1;
    t->tagsize = 0;
    t->ptag = p + 1;
    return 1;
  }
  if (t->pend - p < 2) return PatchRefused("a tag runs past its patch");
  uint32_t length = p[1];
  const uint8_t* value = p + 2;
  // A length byte of 0xFF announces a 4-byte big-endian length, which makes the tag's head 6 bytes
  // instead of 2. Lengths from 0 to 254 fit the single byte.
  if (length == 0xFF) {
    if (t->pend - p < 6) return PatchRefused("a tag length runs past its patch");
    length = corelib::LoadBE<uint32_t>(p + 2);
    value = p + 6;
  }
  // Compares with the bytes left instead of adding the length to the pointer, which could go past
  // the end for a huge length.
  if (int64_t(length) > t->pend - value) return PatchRefused("a tag value runs past its patch");
  t->tagtype = b;
  t->tagptr = value;
  t->tagsize = length;
  // Longer values are data blocks, reached through tagptr and tagsize; their tagval is 0.
  t->tagval = length <= 4 ? SNDI_getb(value, int(length)) : 0;
  t->ptag = value + length;
  return 1;
}

// A null slot, from a patch without an audio-RAM tag, reads as address 0, and storing to it does
// nothing.
uint32_t SNDI_aramaddr(const uint8_t* slot) { return slot ? corelib::LoadBE<uint32_t>(slot) : 0; }
void SNDI_setaramaddr(uint8_t* slot, uint32_t addr) {
  if (slot) corelib::StoreBE<uint32_t>(slot, addr);
}

int SNDI_parsetimbre(const uint8_t** ptimbre, SNDIPATCHHEADER* pph, const SNDIPATCHREGION& r, uint8_t** aramslot) {
  SNDIPATCHHEADER& h = *pph;
  // Parses one timbre and moves *ptimbre past it. Returns 1 when another timbre follows, 0 when
  // this was the last, or a negative error. Defaults are set before the first check, so a refused
  // timbre still leaves defined values in the header.
  SetTimbreDefaults(h);
  if (aramslot) *aramslot = nullptr;
  if (*ptimbre < r.lo || *ptimbre >= r.hi) return PatchRefused("a timbre lies outside its bytes");
  h.ptimbre = *ptimbre;
  SNDTAGINFO t{*ptimbre, 0, 0, nullptr, 0, r.hi};
  TimbreLinks links;
  int more;
  for (;;) {
    const int got = SNDI_gettag(&t);
    if (got < 0) return got;
    if (got == 0) {
      more = 0;
      break;
    }
    if (t.tagtype == 0xFE) {
      // SNDI_gettag has already stepped past the 0xFE, so the next call starts at the following
      // timbre's first tag.
      more = 1;
      break;
    }
    if (t.tagtype == 0xFD) continue;
    if (!ApplyTimbreTag(h, t, r, links))
      return PatchRefused("a timbre tag points outside its bytes or repeats too often");
  }
  *ptimbre = t.ptag;
  // Must come before the azimuth loop below, which uses numchan - 1 as an index.
  if (h.numchan < 1 || h.numchan > 6) return PatchRefused("a timbre has no channel count of 1 to 6");
  if (h.samplerate == 0) return PatchRefused("a timbre has a sample rate of 0");
  if (links.envelopeAt >= 0) {
    // At least one record must be there even if the count is 0 or negative, because
    // SNDBANKI_playtimbre reads the first record whenever an envelope is set.
    const int64_t records = std::max<int>(1, h.numenvelopes);
    if (links.envelopeAt + records * int64_t(sizeof(ENVELOPE)) > RegionSize(r)) {
      return PatchRefused("a timbre's envelope lies outside its bytes");
    }
    h.penvelope = reinterpret_cast<const ENVELOPE*>(r.lo + links.envelopeAt);
  }
  for (int i = 0; i < 6; ++i) {
    // The first two channels get their codebook and loop state whatever the channel count;
    // channels 2 to 5 get theirs only if the timbre has them.
    if (i < 2 || h.numchan > i) {
      h.pcodebookdata[i] = links.codebook[i];
      h.ploopstatedata[i] = links.loopstate[i];
    }
    h.azimuth[i] = LayoutAzimuth(h.numchan, i, links.azimuthTag[i]);
  }
  if (aramslot) *aramslot = links.aramslot;
  return more;
}

// ---- Play options and sample records ---------------------------------------------------------

int SNDplaysetdef(SNDPLAYOPTS* o) {
  *o = SNDPLAYOPTS{};
  // Full volume and centred bend; 4096 is the neutral factor for pitch, time and tempo.
  o->vol = 127;
  o->bend = 64;
  o->keynum = 60;
  o->velocity = 127;
  o->drylevel = 127;
  o->pitchmult = o->timemult = o->tempomult = 4096;
  o->lowpasscutoff = 0xFFFF;
  return 0;
}

int SND_attrsetdef(SNDSAMPLEATTR* a) {
  *a = SNDSAMPLEATTR{};
  // The record was just overwritten, including its time-stretch pointers, so copies it still owns
  // have to be released with SNDI_freetsdata beforehand.
  a->vol = 127;
  a->pan = 64;
  a->bendrange = 2;
  a->rendermode = kPlayLocDsp;
  return 0;
}

// Keeps the time factor between half and double the neutral 4096; a factor of 10000 becomes 8192.
void SNDI_checkplayopts(SNDPLAYOPTS* o) { o->timemult = uint16_t(std::clamp<int>(o->timemult, 2048, 8192)); }

// The size is tested first so the letters are not read past the end. It covers the whole head, 4
// bytes here and 8 for a generic patch, after which the tags begin.
bool SNDI_istaggedpatch(const uint8_t* p, uint32_t size) { return size >= 4 && p[0] == 'P' && p[1] == 'T'; }
bool SNDI_isgenericpatch(const uint8_t* p, uint32_t size) { return size >= 8 && std::memcmp(p, "GSTR", 4) == 0; }

// The record owns these copies. Pointers are set to null after the free, so calling this twice
// does no harm; the critical section is what the library heap asks for.
void SNDI_freetsdata(SNDSAMPLEATTR* sa) {
  SNDSYS_entercritical();
  for (int i = 0; i < 6; ++i) {
    SNDMEMI_free(sa->ptsdata[i]);
    sa->ptsdata[i] = nullptr;
    sa->tsdatasize[i] = 0;
  }
  SNDSYS_leavecritical();
}

namespace {

// `count` counts the current timbre's blocks: a timbre holds at most four. A later timbre's
// blocks replace an earlier one's, as its other tags do.
bool AddUserData(SNDSAMPLEATTR& a, int& count, const SNDTAGINFO& t) {
  if (count >= 4) return false;
  // Clearing waits for the first block of a later timbre: if timbre one has three blocks and
  // timbre two has one, just that one remains, but a timbre without blocks leaves the earlier ones
  // in place.
  if (count == 0) {
    for (int i = 0; i < 4; ++i) {
      a.puserdata[i] = nullptr;
      a.userdatasize[i] = 0;
    }
  }
  a.puserdata[count] = t.tagptr;
  a.userdatasize[count] = int32_t(t.tagsize);
  ++count;
  return true;
}

void CopyTimeStretch(SNDSAMPLEATTR& a, int ch, const SNDTAGINFO& t) {
  // The size keeps its low 16 bits, so it is never larger than the tag's value and the copy below
  // stays inside it.
  const int size = int(uint16_t(t.tagsize));
  SNDSYS_entercritical();
  // A repeated tag for the same channel replaces the copy, so the earlier one is released first.
  SNDMEMI_free(a.ptsdata[ch]);
  a.ptsdata[ch] = size ? SNDMEMI_allocz(size) : nullptr;
  SNDSYS_leavecritical();
  // When the heap is full the size is recorded as 0 and the conversion carries on without
  // time-stretch data for this channel.
  a.tsdatasize[ch] = a.ptsdata[ch] ? size : 0;
  if (a.ptsdata[ch]) std::memcpy(a.ptsdata[ch], t.tagptr, size_t(size));
}

int FailConversion(SNDSAMPLEATTR* sa, const char* what) {
  // Time-stretch copies made before the bad tag would otherwise stay in the heap.
  SNDI_freetsdata(sa);
  return PatchRefused(what);
}

}  // namespace

int SNDI_patchtohdrgen(const uint8_t* patch, const SNDIPATCHREGION& r, SNDSAMPLEFORMAT* sf, SNDSAMPLEATTR* sa,
                       SNDSAMPLEDESC* sd) {
  // Fills the records from a generic patch. Nothing is allocated on this path, so errors return
  // directly without SNDI_freetsdata.
  SND_attrsetdef(sa);
  *sf = SNDSAMPLEFORMAT{48000, 1, SNDCODEC_XAADPCM};
  *sd = SNDSAMPLEDESC{};
  // The first test comes before the subtraction, which then cannot be negative; 8 bytes are the
  // head before the first tag.
  if (patch < r.lo || RegionSize(r) - (patch - r.lo) < 8) return PatchRefused("a generic patch lies outside its bytes");
  SNDTAGINFO t{patch + 8, 0, 0, nullptr, 0, r.hi};
  int userdata = 0;
  for (int got; (got = SNDI_gettag(&t)) != 0;) {
    if (got < 0) return got;
    switch (t.tagtype) {
      case 130:
        sf->channels = uint8_t(t.tagval);
        break;
      case 132:
        sf->samplerate = uint16_t(t.tagval);
        break;
      case 133:
        sd->totalframes = uint32_t(t.tagval);
        break;
      case 160:
        sf->samplerep = uint8_t(t.tagval);
        break;
      case 0xFE:
        // A new timbre starts, so its count of user-data blocks begins at zero again.
        userdata = 0;
        break;
      case 20:
        if (!AddUserData(*sa, userdata, t)) return PatchRefused("a timbre has a fifth user-data block");
        break;
      default:
        break;
    }
  }
  if (sf->channels < 1 || sf->channels > 6) return PatchRefused("a generic patch has no channel count of 1 to 6");
  if (sf->samplerate == 0) return PatchRefused("a generic patch has a sample rate of 0");
  // Set after the tags and whatever they say: generic patches use the main-memory mode, the bit
  // SNDI_patchtohdr tests as mainMemory.
  sa->rendermode = 0x004;
  sa->platformver = 3;
  for (int i = 0; i < sf->channels; ++i) sa->azimuth[i] = LayoutAzimuth(sf->channels, i, 0);
  return 0;
}

int SNDI_patchtohdr(const uint8_t* bank, const uint8_t* patch, const SNDIPATCHREGION& r, SNDSAMPLEFORMAT* sf,
                    SNDSAMPLEATTR* sa, SNDSAMPLEDESC* sd, uint8_t* isgeneric) {
  // Describes a patch of either kind without playing it. All timbres are read into the same
  // records, so a later timbre's tags replace an earlier one's. A null bank is allowed and leaves
  // out the main-memory sample addresses.
  if (isgeneric) *isgeneric = 0;
  if (patch < r.lo || patch >= r.hi) return PatchRefused("a patch lies outside its bytes");
  const uint32_t avail = uint32_t(r.hi - patch);
  if (SNDI_isgenericpatch(patch, avail)) {
    if (isgeneric) *isgeneric = 1;
    return SNDI_patchtohdrgen(patch, r, sf, sa, sd);
  }
  SND_attrsetdef(sa);
  *sf = SNDSAMPLEFORMAT{24000, 1, SNDCODEC_PCM16BE};
  *sd = SNDSAMPLEDESC{};
  if (!SNDI_istaggedpatch(patch, avail)) return PatchRefused("a patch starts with neither PT nor GSTR");
  int32_t offsets[6] = {};
  uint16_t azimuthTag[6] = {};
  const uint8_t* slot = nullptr;
  int userdata = 0;
  SNDTAGINFO t{patch + 4, 0, 0, nullptr, 0, r.hi};
  for (int got; (got = SNDI_gettag(&t)) != 0;) {
    if (got < 0) return FailConversion(sa, "a patch runs past its bytes");
    const int v = t.tagval;
    int ch;
    // Cases that handle their tag continue with the next one; just the default breaks out, to try
    // the per-channel lists below.
    switch (t.tagtype) {
      case 6:
        sa->priority = int8_t(v);
        continue;
      case 10:
        sa->bendrange = int8_t(v);
        continue;
      case 19:
        sa->fxlevel0 = int8_t(v);
        continue;
      case 0xFE:
        userdata = 0;
        continue;
      case 20:
        if (!AddUserData(*sa, userdata, t)) return FailConversion(sa, "a timbre has a fifth user-data block");
        continue;
      case 128:
        sa->platformver = uint8_t(v);
        continue;
      case 130:
        sf->channels = uint8_t(v);
        continue;
      case 132:
        sf->samplerate = uint16_t(v);
        continue;
      case 133:
        sd->totalframes = uint32_t(v);
        continue;
      case 138:
        if (t.tagsize != 4) return FailConversion(sa, "a patch's audio-RAM address is not 4 bytes");
        slot = t.tagptr;
        continue;
      case 140:
        sa->rendermode = uint16_t(v);
        continue;
      case 160:
        sf->samplerep = uint8_t(v);
        continue;
      default:
        break;
    }
    // Offsets and angles are only noted here, since the channel count and the bank limits are
    // applied after the last tag.
    if ((ch = ChannelOf(t.tagtype, kSampleOffsetTags)) >= 0) {
      offsets[ch] = v;
    } else if ((ch = ChannelOf(t.tagtype, kAzimuthTags)) >= 0) {
      azimuthTag[ch] = uint16_t(v);
    } else if ((ch = ChannelOf(t.tagtype, kTimeStretchTags)) >= 0) {
      CopyTimeStretch(*sa, ch, t);
    }
  }
  const int n = sf->channels;
  if (n < 1 || n > 6) return FailConversion(sa, "a patch has no channel count of 1 to 6");
  if (sf->samplerate == 0) return FailConversion(sa, "a patch has a sample rate of 0");
  // A render mode of 0 counts as main memory.
  const bool mainMemory = (sa->rendermode & 0x004) || sa->rendermode == 0;
  const bool audioRam = (sa->rendermode & 0x308) && slot;
  const uint32_t aram = SNDI_aramaddr(slot);
  for (int i = n - 1; i >= 0; --i) {
    sa->azimuth[i] = LayoutAzimuth(n, i, azimuthTag[i]);
    if (mainMemory && bank) {
      // Sample offsets count from the start of the bank, not of the patch, so the limit is the
      // distance from the bank to the region's end.
      if (offsets[i] < 0 || offsets[i] > r.hi - bank)
        return FailConversion(sa, "a patch's samples lie outside its bank");
      sd->psamples[i] = bank + offsets[i];
    }
    // A timbre for both kinds of voice reports where its samples lie in audio RAM.
    if (audioRam) {
      // The slot holds channel 0's address, and the others keep their distance from it. With
      // address 0x5000 and offsets 0x100 and 0x900, channel 1 lies at 0x5000 + 0x800 = 0x5800.
      const uint32_t addr = i == 0 ? aram : aram + uint32_t(offsets[i] - offsets[0]);
      // An audio-RAM address carried in a pointer field; it must not be dereferenced.
      sd->psamples[i] = reinterpret_cast<const void*>(uintptr_t(addr));
    }
  }
  return 0;
}

// ---- User data -------------------------------------------------------------------------------

int SNDUSERDATA_addclient(SNDUSERDATACLIENT client) {
  SNDGLOBALSTATE& gs = GS();
  // Room for four clients; a fifth gets SNDERR_NOVOICE. Adding the same client twice makes it be
  // called twice.
  if (gs.numuserdataclients >= 4) return SNDERR_NOVOICE;
  gs.userdataclient[gs.numuserdataclients++] = reinterpret_cast<void*>(client);
  return 0;
}

void SNDUSERDATA_removeclient(SNDUSERDATACLIENT client) {
  SNDGLOBALSTATE& gs = GS();
  for (int i = 0; i < gs.numuserdataclients; ++i) {
    if (gs.userdataclient[i] != reinterpret_cast<void*>(client)) continue;
    // Later clients move down one place, which keeps the calling order and leaves no hole for
    // SNDI_offeruserdata to call through. One call removes one entry.
    for (int k = i; k + 1 < gs.numuserdataclients; ++k) gs.userdataclient[k] = gs.userdataclient[k + 1];
    gs.userdataclient[--gs.numuserdataclients] = nullptr;
    return;
  }
}

void SNDI_offeruserdata(int type, SNDIPATCHHEADER* pph, int shandle, int request) {
  SNDGLOBALSTATE& gs = GS();
  if (gs.numuserdataclients == 0) return;
  // Blocks go out last first, and the header's count falls to 0, so offering the same header again
  // does nothing. Without clients the function returns earlier and the count stays.
  while (pph->numuserdata > 0) {
    const int i = --pph->numuserdata;
    // Lives for this round of calls only, so a client has to copy what it wants to keep.
    SNDUSERDATACBINFO info{type, pph->puserdata[i], pph->userdatasize[i], shandle, request};
    for (int c = 0; c < gs.numuserdataclients; ++c) reinterpret_cast<SNDUSERDATACLIENT>(gs.userdataclient[c])(&info);
  }
}

// ---- Playing ---------------------------------------------------------------------------------

int SNDBANKI_findfreekey() {
  static uint8_t s_key = 0;
  CHANPUB* chan = SNDI_chan();
  const int total = chan ? GS().voicestotal : 0;
  for (int tries = 0; tries < 256; ++tries) {
    // Key 0 means a sound without layers, so the count wraps from 255 to 1.
    if (++s_key == 0) s_key = 1;
    bool used = false;
    for (int v = 0; v < total && !used; ++v) used = chan[v].status != 0 && chan[v].patchkey == s_key;
    if (!used) break;
  }
  return s_key;
}

namespace {

void SetUpMaster(CHANPUB& m, const SNDIPATCHHEADER& h, const SNDPLAYOPTS& o, const ENVELOPE* env, int keynum,
                 int mastrand) {
  // The random part is added before the limit, so the pan stays within 0 to 127.
  const int pan = std::clamp(h.pan + randrange(h.randpan), 0, 127);
  m.builtinazimuth = SNDI_pantoazimuth(pan);
  // One key is 100 units: a base key of 60 played at key 64 gives -(60 - 64) * 100 = +400, to
  // which the timbre's detune and the random parts are added.
  m.initialdetune = int16_t(h.detune - (h.basekey - keynum) * 100 + mastrand + randrange(h.randdetune));
  m.pbendtable = h.pbendtable;
  m.bendrange = int16_t(h.bendrange * 100);
  m.pitchbend = o.bend;
  // Volume with 16 fraction bits, so 127 becomes 127 * 65536. It must be set before the next line,
  // which works out the step per tick from it.
  m.envvol = int32_t(h.initialenvvol) << 16;
  m.envpertick = SNDI_envpertick(env[0], m.envvol, &m.envduration);
  m.ppitchlfo = h.plfopitch;
  // LFO lengths are held to 128, the number of bytes checked for a table.
  m.pitchlfolength = std::min<uint8_t>(h.lfopitchlength, 128);
  m.pitchlfodepth = h.lfopitchdepth;
  const uint8_t vollength = std::min<uint8_t>(h.lfovollength, 128);
  // The start entry is drawn below the timbre's random range; a range past the table's length
  // wraps inside the table rather than starting outside it.
  const uint32_t volrange = uint32_t(h.lfovolrand < 0 ? -int(h.lfovolrand) : int(h.lfovolrand));
  // With a range of 10, a length of 4 and a random 57, the entry is 57 % 10 = 7, then 7 % 4 = 3. A
  // range or length of 0 skips the division and starts at entry 0.
  m.curvollfoentry = uint8_t(volrange && vollength ? iSNDrandom() % volrange % vollength : 0);
  m.curpitchlfoentry = uint8_t(h.lfopitchrand && m.pitchlfolength ? iSNDrandom() % m.pitchlfolength : 0);
  m.timemult = o.timemult;
  m.progpitch = o.pitchmult;
  m.detunepitch = 0;
  // Stays 0 for a single sound; SNDBANKI_playpatch sets the key and master mark once it knows how
  // many layers play.
  m.patchkey = 0;
  m.ismaster = 0;
  m.sustainend = h.sustainend;
  m.frames = uint32_t(h.totalframes);
  m.samplerate = h.samplerate;
  m.samplerep = h.samplerep;
  m.numchan = uint8_t(h.numchan);
}

void SetUpChannel(CHANPUB& c, const CHANPUB& m, const SNDIPATCHHEADER& h, const SNDPLAYOPTS& o, const ENVELOPE* env,
                  int numenvelopes, uint16_t mode, int i, int velocity) {
  c.rendermode = mode;
  // Drawn anew for each channel, while the random detune is drawn once for the master. The upper
  // limit is applied here and the lower one in the next line.
  const int v = std::min(h.vol + randrange(h.randvol), 127);
  // Velocity scales the volume: volume 100 at velocity 64 gives 6400 / 127 = 50.
  c.builtinvol = int8_t((v < 0 ? 0 : v * velocity) / 127);
  c.programmedVol = float(o.vol) / 127.0f;
  c.drylevel = o.drylevel;
  c.fadePer100Hz = 0;
  c.fadeTargetVol = 0;
  c.pvoltable = h.pvoltable;
  c.numenvelopes = int8_t(numenvelopes);
  c.curenvelope = 0;
  c.releaseenvelope = h.releaseenvelope;
  c.paenvelope = env;
  // All channels start from the master's envelope and LFO state, so SetUpMaster has to run first.
  c.envvol = m.envvol;
  c.envduration = m.envduration;
  c.envpertick = m.envpertick;
  c.vollfolength = std::min<uint8_t>(h.lfovollength, 128);
  c.curvollfoentry = m.curvollfoentry;
  c.pvollfo = h.plfovol;
  // In a six-channel sound the last channel is the LFE.
  c.isLfe = i == 5 ? 1 : 0;
  c.numchan = uint8_t(h.numchan);
  c.progfxlevel = o.fxlevel0;
  for (int b = 0; b < SNDSYSI_numfxbuses(); ++b) c.pFxVolume[b] = float(o.fxlevel0) / 127.0f;
}

void PlaceChannels(CHANPUB& m, int master, const SNDPLAYOPTS& o) {
  const int n = m.numchan;
  if (n == 1) {
    // A mono sound adds the caller's angle, the timbre's pan and its tag angle, wrapping at 16
    // bits.
    m.azimuth = uint16_t(o.azimuth + m.builtinazimuth + m.azimuthOffsets[0]);
    m.elevation = o.elevation;
    return;
  }
  for (int i = 0; i < n; ++i) {
    CHANPUB& c = SNDI_voice(m.voices[i]);
    // The table entry becomes the high byte, so 64 gives 16384. Sounds with several channels keep
    // their layout: the caller's azimuth and the timbre's pan are not used here.
    c.azimuth = uint16_t((gAzimuthFoldDownLut[SNDI_folddowntarget()][n - 1][i] << 8) + m.azimuthOffsets[i]);
    c.elevation = 0;
  }
  (void)master;
}

}  // namespace

int SNDBANKI_playtimbre(int bhandle, int patnum, void* sampledata, const SNDPLAYOPTS* opts, SNDIPATCHHEADER* pph,
                        const uint8_t* aramslot, int keynum, int velocity, int mastrand) {
  // Tries the render modes one after another until a voice is found and the driver accepts it.
  // Returns the sound's handle, or SNDERR_NOVOICE when no mode worked.
  const SNDIPATCHHEADER& h = *pph;
  const ENVELOPE* env = h.penvelope ? h.penvelope : &BuiltinEnvelope();
  const int numenvelopes = h.penvelope ? h.numenvelopes : 1;
  // The driver reads the address through the header; the slot in the patch may sit at any byte.
  uint32_t aram = SNDI_aramaddr(aramslot);
  // Points at a local variable, so it is set to null again before each return.
  pph->paudioramaddr = aramslot ? &aram : nullptr;
  int index = 0;
  for (int mode; (mode = SNDI_validrendermode(&index, pph)) != 0;) {
    if ((mode & kPlayLocDsp) && !aramslot) continue;  // nothing in audio RAM to play
    int lo = 0, hi = 0;
    SNDPLATFORM_getvoicerange(mode, &lo, &hi);
    int handle = -1;
    const int master = SNDVOICEI_alloc(h.numchan, h.priority, &handle, lo, hi);
    // No voices free in this mode's range; another mode may use a different range.
    if (master < 0) continue;
    CHANPUB& m = SNDI_voice(master);
    SetUpMaster(m, h, *opts, env, keynum, mastrand);
    m.patnum = uint16_t(patnum);
    m.bhandle = int16_t(bhandle);
    m.rendermode = uint16_t(mode);
    iSNDcalcpitch(master);
    for (int i = 0; i < h.numchan; ++i) {
      // Takes away the layout angle that LayoutAzimuth added, which leaves the tag's own part, or
      // 0 for a stereo pair on a stereo target. PlaceChannels needs these offsets.
      m.azimuthOffsets[i] = uint16_t(h.azimuth[i] - GS().srcchancfg3d[h.numchan - 1][i]);
    }
    for (int i = 0; i < h.numchan; ++i) {
      const int v = m.voices[i];
      SetUpChannel(SNDI_voice(v), m, h, *opts, env, numenvelopes, uint16_t(mode), i, velocity);
      iSNDcalcvol(v);
    }
    PlaceChannels(m, master, *opts);
    const int result =
        SNDPLATFORM_playtimbre(pph, sampledata, master, opts->timemult, opts->lowpasscutoff, opts->highpasscutoff);
    pph->paudioramaddr = nullptr;
    if (result >= 0) return handle;
    // The driver refused: gives back the voices that are still in use before the next mode is
    // tried.
    for (int i = 0; i < h.numchan; ++i) {
      if (m.voices[i] >= 0 && SNDI_voice(m.voices[i]).status != 0) SNDVOICEI_free(m.voices[i]);
    }
    // Cleared after the driver call above, so the next mode needs it set again.
    pph->paudioramaddr = aramslot ? &aram : nullptr;
  }
  pph->paudioramaddr = nullptr;
  return SNDERR_NOVOICE;
}

namespace {

constexpr int kMaxLayers = 96;

// Keeps the handles that still name a sound.
int DropEnded(int* handles, int count) {
  // Compacts the array in place and keeps the order, so the newest handle stays last.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (SNDVOICEI_get(handles[i]) >= 0) handles[kept++] = handles[i];
  }
  return kept;
}

void StopAll(const int* handles, int count) {
  for (int i = 0; i < count; ++i) SNDstop(handles[i]);
}

}  // namespace

int SNDBANKI_playpatch(void* sampledata, const uint8_t* patch, const SNDIPATCHREGION& r, int bhandle, int patnum,
                       const SNDPLAYOPTS* opts) {
  // Starts every timbre that matches the velocity and key, as layers of one sound, and returns the
  // handle of the last one started. If one fails, the layers already started are stopped and the
  // error is returned.
  if (!patch) return SNDERR_BADHANDLE;
  if (patch < r.lo || patch >= r.hi) return PatchRefused("a patch lies outside its bytes");
  const uint32_t avail = uint32_t(r.hi - patch);
  const bool generic = SNDI_isgenericpatch(patch, avail);
  if (!generic && !SNDI_istaggedpatch(patch, avail)) return PatchRefused("a patch starts with neither PT nor GSTR");
  const int key = SNDBANKI_findfreekey();
  int handles[kMaxLayers];
  int count = 0;
  // The answer when no timbre matches the velocity and key.
  int result = SNDERR_NOVOICE;
  const uint8_t* timbre = patch + (generic ? 8 : 4);
  int mastrand = 0;
  // The first mark is cleared in the loop step, so it also falls for a first timbre that is
  // skipped.
  for (int more = 1, first = 1; more > 0; first = 0) {
    SNDIPATCHHEADER h;
    uint8_t* slot = nullptr;
    more = SNDI_parsetimbre(&timbre, &h, r, &slot);
    if (more < 0) {
      StopAll(handles, count);
      return more;
    }
    // Applied after parsing, so it overrides the timbre's own tags.
    if (generic) h.rendermode = 0x004, h.platformver = 3;
    // Drawn from the first timbre only, even if that one does not play, and shared by all layers
    // so they stay in tune with each other.
    if (first && h.masterranddetune != 0) mastrand = randrange(h.masterranddetune);
    // Both ends belong to the range: a timbre for velocities 64 to 127 plays at 64 but not at 63.
    if (opts->velocity < h.velmin || opts->velocity > h.velmax || opts->keynum < h.keymin || opts->keynum > h.keymax) {
      continue;
    }
    result = SNDBANKI_playtimbre(bhandle, patnum, sampledata, opts, &h, slot, opts->keynum, opts->velocity, mastrand);
    if (result < 0) {
      StopAll(handles, count);
      return result;
    }
    // Room is made by dropping ended sounds only once the array is full.
    if (count == kMaxLayers) count = DropEnded(handles, count);
    if (count < kMaxLayers) handles[count++] = result;
    // After the start, because clients are given the handle of the playing sound.
    SNDI_offeruserdata(1, &h, result, 0);
  }
  // The caller holds the lock, so the last timbre played is still playing and is the last kept.
  count = DropEnded(handles, count);
  if (count == 0) return result;
  if (count == 1) {
    // A sound without layers needs no shared key. The lookup gives a valid voice, since DropEnded
    // has just kept only live handles.
    SNDI_voice(SNDVOICEI_get(handles[0])).patchkey = 0;
    return result;
  }
  for (int i = 0; i < count; ++i) {
    CHANPUB& m = SNDI_voice(SNDVOICEI_get(handles[i]));
    // The common key ties the layers together, and the one whose handle the caller receives is
    // marked as master.
    m.patchkey = uint8_t(key);
    m.ismaster = handles[i] == result ? 1 : 0;
  }
  return result;
}
