// Movie sounds: the movie's sample bank (".asf") and its sound table (".asf_lut": a count in its
// second word, then 12-byte entries {bank handle, sound id, sample index} from byte 8), played
// through the sound library inside its critical section.
#include "audiolib/sndbank.h"
#include "audiolib/sndpatch.h"
#include "audiolib/sndsys.h"
#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"
#include "userinterface/vyx/vyxaux_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"

// Play options shared by every sound started here; set to the library's defaults each time a
// sample bank is added.
SNDPLAYOPTS gSPO;

namespace {

constexpr size_t kTableHeader = 8;
constexpr size_t kEntryBytes = 12;
constexpr size_t kEntryHandle = 0;
constexpr size_t kEntryId = 4;
constexpr size_t kEntrySample = 8;

// A linear search of the big-endian entries; the first of two entries with the same id wins. Null
// when the movie has no table or no such id.
uint8_t* FindEntry(const VyxAuxLayerInfo* record, int soundId) {
  if (!record || !record->soundTable) return nullptr;
  for (int i = 0; i < record->soundCount; ++i) {
    uint8_t* entry = record->soundTable + size_t(i) * kEntryBytes;
    if (corelib::LoadBE<int32_t>(entry + kEntryId) == soundId) return entry;
  }
  return nullptr;
}

// The table's entries when its count fits the member; else none.
void LoadSoundTable(VyxAuxLayerInfo* record) {
  uint32_t size = 0;
  const uint8_t* table = VyxAuxQelGLVANT_FindMember(record, ".asf_lut", &size);
  if (!table) return;
  corelib::ByteReader reader(table, size);
  reader.Skip(4);
  const uint32_t count = reader.U32BE();
  // A table under eight bytes fails the reader check first, so the subtraction cannot wrap. With
  // 32 bytes, (32 - 8) / 12 allows two entries; a count of three is refused.
  if (!reader.Ok() || count > (size - kTableHeader) / kEntryBytes) {
    SysPrintMsg("VyxAux: the sound table of movie \"%s\" does not fit its %u bytes\n", record->name, size);
    return;
  }
  record->soundCount = int32_t(count);
  // Points into the movie's own member without a copy, so the entries last only as long as its
  // image.
  record->soundTable = const_cast<uint8_t*>(table) + kTableHeader;
}

}  // namespace

// The sound table is read only after the bank is accepted, so a movie with a refused bank finds no
// sounds.
void VyxAuxLoadSoundBank(VyxAuxLayerInfo* record) {
  uint32_t size = 0;
  const uint8_t* bank = VyxAuxQelGLVANT_FindMember(record, ".asf", &size);
  if (!bank) return;
  if (SNDbankadd(&record->soundBankHandle, const_cast<uint8_t*>(bank), int(size)) < 0) {
    SysPrintMsg("VyxAux: the sample bank of movie \"%s\" is refused\n", record->name);
    record->soundBankHandle = 0;
    return;
  }
  record->soundBank = const_cast<uint8_t*>(bank);
  SNDplaysetdef(&gSPO);
  LoadSoundTable(record);
}

void VyxAuxReleaseSoundBank(VyxAuxLayerInfo* record) {
  SNDbankremove(record->soundBankHandle);
  record->soundBank = nullptr;
  record->soundBankHandle = 0;
  record->soundTable = nullptr;
  record->soundCount = 0;
}

// Returns the table entry itself as the sound's handle, or null. The entry belongs to the movie
// and must not be used once the movie is released.
void* loadSound(void* handle, int id, const char*) {
  auto* record = static_cast<VyxAuxLayerInfo*>(handle);
  uint8_t* entry = FindEntry(record, id);
  // Writes the live bank handle into the entry, so startSound can play from the entry alone,
  // without the movie record.
  if (entry) corelib::StoreBE<int32_t>(entry + kEntryHandle, record->soundBankHandle);
  return entry;
}

void startSound(void* sound, const char*) {
  if (!sound) return;
  const auto* entry = static_cast<const uint8_t*>(sound);
  SNDSYS_entercritical();
  SNDBANK_play(corelib::LoadBE<int32_t>(entry + kEntryHandle), corelib::LoadBE<int32_t>(entry + kEntrySample), &gSPO);
  SNDSYS_leavecritical();
}

// The runtime passes the id negated here: -7 looks up and starts sound 7. An id with no entry
// gives null, which startSound ignores.
void startSoundStream(void* handle, int id) {
  auto* record = static_cast<VyxAuxLayerInfo*>(handle);
  // The smallest int has no positive counterpart, so negating it would overflow.
  if (id == INT32_MIN) return;
  startSound(loadSound(record, -id, nullptr), nullptr);
}
