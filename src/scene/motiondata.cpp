/*
 * Decodes key-framed motion blobs into positions and rotations. CreateMotionData looks the blob up
 * in a global list, checks its format and size while it is still little-endian, then builds a
 * wrapper whose constructors turn the header words and records to big-endian in place. Position
 * and rotation queries reduce a frame index or time to a record number, which the 16-bit or 32-bit
 * subclass decodes straight from the blob. Wrappers point into the blob without owning it, so it
 * must outlive them.
 */
#include "scene/motiondata.h"

#include <cmath>

#include "corelib/byteorder.h"
#include "corelib/memimage.h"
#include "corelib/qel_convert.h"
#include "corelib/sysprint.h"

namespace {

constexpr uint8_t kFormat32 = 0;
constexpr uint8_t kFormat16 = 2;
constexpr uint8_t kFlagRelative = 1;
constexpr uint8_t kFlagPivot = 2;
// Records before frame 0 (pivot, lead-in) and all records beside frames 0..N.
constexpr int kRecordsBeforeFrames = 2;
// Three of the four are the pivot, the lead-in and the trailing record; the fourth is there
// because N is the last frame's index, not a count. R = 10 gives N = 6: seven frames, 0 to 6.
constexpr int kRecordsBesideFrames = 4;

struct MotionHeaderImage {
  unsigned char tag[4];
  be<int32_t> ticksPerFrame;
  be<int32_t> recordCount;
  uint8_t flags;
  uint8_t format;
  uint8_t exponentBase;
  uint8_t unused;
};
static_assert(sizeof(MotionHeaderImage) == 16);

struct MotionRecord16Image {
  be<int16_t> position[3];
  be<int16_t> rotation[4];  // w, x, y, z
};
static_assert(sizeof(MotionRecord16Image) == 14);

struct MotionRecord32Image {
  be<float> position[3];
  be<float> unused;
  be<float> rotation[4];  // w, x, y, z
};
static_assert(sizeof(MotionRecord32Image) == 32);

// Reads each word as little-endian and writes it back big-endian, whatever the host's order.
// Nothing marks the bytes as done: a second pass would turn them back to little-endian.
template <class Word>
void SwapWords(unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char* p = bytes + i * sizeof(Word);
    corelib::StoreBE<Word>(p, corelib::LoadLE<Word>(p));
  }
}

class MotionDataPrivate;
// Head of the list of live wrappers, newest first; a blob found through it is not turned a second
// time.
MotionDataPrivate* g_pMasterList = nullptr;

// The queries shared by both record formats; the formats decode one record each.
class MotionDataPrivate : public MotionData {
 public:
  // Expects a blob that has passed CheckedRecordSize. The swap covers only the words at 4 and 8,
  // as the other header fields are single bytes, and must come before the be<> fields are read. A
  // tick count of 0 or less becomes 1 in the blob itself.
  MotionDataPrivate(unsigned char* blob)
      : m_pHeader(reinterpret_cast<MotionHeaderImage*>(blob)),
        m_pFrames(blob + sizeof(MotionHeaderImage)),
        m_pBlob(blob) {
    SwapWords<int32_t>(blob + 4, 2);
    if (m_pHeader->ticksPerFrame <= 0) m_pHeader->ticksPerFrame = 1;
    m_numFrames = m_pHeader->recordCount - kRecordsBesideFrames;
  }

  CVector3 GetPosition(unsigned int i) const override { return GetPositionUnbounded(ClampedFrame(i)); }
  CQuaternion GetRotation(unsigned int i) const override { return GetRotationUnbounded(ClampedFrame(i)); }

  CVector3 GetPositionLinear(float t) const override {
    int i;
    float f;
    if (!Split(t, i, f)) return GetPositionUnbounded(m_numFrames);
    const CVector3 a = GetPositionUnbounded(i);
    const CVector3 b = GetPositionUnbounded(i + 1);
    return CVector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
  }

  CVector3 GetPositionCatmullRom(float t) const override {
    int i;
    float f;
    if (!Split(t, i, f)) return GetPositionUnbounded(m_numFrames);
    // Split leaves i in 0..N - 1, so i - 1 reaches at most the lead-in and i + 2 the trailing
    // record. The curve meets p1 at f = 0 and p2 at f = 1; values 0, 0, 1, 1 with f = 0.5 give 0.5
    // * (0.5 + 0.75 - 0.25) = 0.5.
    const CVector3 p0 = GetPositionUnbounded(i - 1);
    const CVector3 p1 = GetPositionUnbounded(i);
    const CVector3 p2 = GetPositionUnbounded(i + 1);
    const CVector3 p3 = GetPositionUnbounded(i + 2);
    auto spline = [f](float a, float b, float c, float d) {
      return 0.5f * (2.0f * b + (c - a) * f + (2.0f * a - 5.0f * b + 4.0f * c - d) * f * f +
                     (-a + 3.0f * b - 3.0f * c + d) * f * f * f);
    };
    return CVector3(spline(p0.x, p1.x, p2.x, p3.x), spline(p0.y, p1.y, p2.y, p3.y), spline(p0.z, p1.z, p2.z, p3.z));
  }

  CQuaternion GetRotationSlerp(float t) const override {
    int i;
    float f;
    if (!Split(t, i, f)) return GetRotationUnbounded(m_numFrames);
    CQuaternion r;
    r.Slerp(GetRotationUnbounded(i + 1), GetRotationUnbounded(i), f);
    return r;
  }

  int GetTicksPerFrame() const override { return m_pHeader->ticksPerFrame; }
  int GetNumFrames() const override { return m_numFrames; }
  bool GetMotionRelative() const override { return (m_pHeader->flags & kFlagRelative) != 0; }
  bool HasPivot() const override { return (m_pHeader->flags & kFlagPivot) != 0; }
  CVector3 GetPivotPosition() const override { return GetPositionUnbounded(-kRecordsBeforeFrames); }
  CQuaternion GetPivotRotation() const override { return GetRotationUnbounded(-kRecordsBeforeFrames); }
  const unsigned char* GetData() const override { return m_pBlob; }

  MotionDataPrivate* m_pNext = nullptr;

 protected:
  // Offset of record i from the blob's records, i kept within -2..N + 1.
  size_t RecordOffset(int i, size_t recordSize) const {
    // These clamps keep lookups inside the R records: -2 gives record 0 and N + 1 gives record N +
    // 3, which is R - 1. Frame 0 in the 16-bit format lies 2 * 14 = 28 bytes past the header.
    if (i < -kRecordsBeforeFrames) i = -kRecordsBeforeFrames;
    if (i > m_numFrames + 1) i = m_numFrames + 1;
    return size_t(i + kRecordsBeforeFrames) * recordSize;
  }

  MotionHeaderImage* m_pHeader;
  int m_numFrames = 0;
  // Record -2 (the pivot); frame 0 is two records on.
  unsigned char* m_pFrames;
  unsigned char* m_pBlob;

 private:
  int ClampedFrame(unsigned int i) const {
    // An index of 0x80000000 or more turns negative here and passes the upper bound; RecordOffset
    // then holds it at -2 or above, so 0xFFFFFFFF reads the lead-in.
    const int frame = static_cast<int>(i);
    return frame > m_numFrames ? m_numFrames : frame;
  }
  // The frame below t and the fraction past it; false when t is at or past N. Below 0 (or not a
  // number) t is 0; the comparison comes before any conversion, so a huge t is safe.
  bool Split(float t, int& i, float& f) const {
    if (!(t > 0.0f)) t = 0.0f;
    // Frame N has no later frame to blend with, so the caller returns it as stored. With N = 6, t
    // = 2.75 gives i = 2 and f = 0.75, while t = 6 gives false.
    if (t >= static_cast<float>(m_numFrames)) return false;
    i = static_cast<int>(t);
    if (i >= m_numFrames) return false;
    f = t - static_cast<float>(i);
    return true;
  }
};

class MotionData16 : public MotionDataPrivate {
 public:
  MotionData16(unsigned char* blob, int32_t records)
      : MotionDataPrivate(blob), m_exponentBase(m_pHeader->exponentBase) {
    SwapWords<int16_t>(m_pFrames, size_t(records) * sizeof(MotionRecord16Image) / 2);
  }
  CVector3 GetPositionUnbounded(int i) const override {
    const MotionRecord16Image& r = Record(i);
    return CVector3(Qel::ShortToFloatRanged(r.position[0], m_exponentBase),
                    Qel::ShortToFloatRanged(r.position[1], m_exponentBase),
                    Qel::ShortToFloatRanged(r.position[2], m_exponentBase));
  }
  CQuaternion GetRotationUnbounded(int i) const override {
    const MotionRecord16Image& r = Record(i);
    CQuaternion q(Qel::ShortToFloat(r.rotation[0]), Qel::ShortToFloat(r.rotation[1]), Qel::ShortToFloat(r.rotation[2]),
                  Qel::ShortToFloat(r.rotation[3]));
    // Rounding the components to 16 bits can leave the length slightly off 1, so it is restored
    // here; the 32-bit format returns its rotations as stored.
    q.Normalize();
    return q;
  }

 private:
  const MotionRecord16Image& Record(int i) const {
    return *reinterpret_cast<const MotionRecord16Image*>(m_pFrames + RecordOffset(i, sizeof(MotionRecord16Image)));
  }
  uint8_t m_exponentBase;
};

class MotionData32 : public MotionDataPrivate {
 public:
  MotionData32(unsigned char* blob, int32_t records) : MotionDataPrivate(blob) {
    SwapWords<int32_t>(m_pFrames, size_t(records) * sizeof(MotionRecord32Image) / 4);
  }
  CVector3 GetPositionUnbounded(int i) const override {
    const MotionRecord32Image& r = Record(i);
    return CVector3(r.position[0], r.position[1], r.position[2]);
  }
  CQuaternion GetRotationUnbounded(int i) const override {
    const MotionRecord32Image& r = Record(i);
    return CQuaternion(r.rotation[0], r.rotation[1], r.rotation[2], r.rotation[3]);
  }

 private:
  const MotionRecord32Image& Record(int i) const {
    return *reinterpret_cast<const MotionRecord32Image*>(m_pFrames + RecordOffset(i, sizeof(MotionRecord32Image)));
  }
};

MotionDataPrivate* FindWrapper(const unsigned char* blob) {
  for (MotionDataPrivate* m = g_pMasterList; m; m = m->m_pNext)
    if (m->GetData() == blob) return m;
  return nullptr;
}

// The record size of a blob that can be wrapped, else 0 (debug print). The blob is still as
// the tools wrote it.
size_t CheckedRecordSize(const unsigned char* blob, uint32_t size) {
  if (size < sizeof(MotionHeaderImage)) {
    SysPrintMsg("MotionData: blob of %u bytes has no header; refused\n", size);
    return 0;
  }
  const uint8_t format = blob[13];
  if (format != kFormat16 && format != kFormat32) {
    SysPrintMsg("MotionData: unknown record format %u; refused\n", format);
    return 0;
  }
  const int32_t records = corelib::LoadLE<int32_t>(blob + 8);
  if (records < kRecordsBesideFrames) {
    SysPrintMsg("MotionData: %d records, at least %d needed; refused\n", records, kRecordsBesideFrames);
    return 0;
  }
  const size_t recordSize = format == kFormat16 ? sizeof(MotionRecord16Image) : sizeof(MotionRecord32Image);
  // The product is taken in 64 bits: 134217729 records of 32 bytes make 4294967328, which 32 bits
  // would cut to 32. The subtraction can't wrap, because a size below the header's was refused
  // above.
  if (uint64_t(records) * recordSize > size - sizeof(MotionHeaderImage)) {
    SysPrintMsg("MotionData: %d records run past the blob's %u bytes; refused\n", records, size);
    return 0;
  }
  return recordSize;
}

}  // namespace

MotionData* MotionData::CreateMotionData(unsigned char* blob, uint32_t size) {
  if (!blob) return nullptr;
  // The lookup has to come before the check: a wrapped blob is already big-endian, and
  // CheckedRecordSize would misread its record count. Only the address is compared, so the size is
  // ignored for a known blob.
  if (MotionDataPrivate* existing = FindWrapper(blob)) return existing;
  const size_t recordSize = CheckedRecordSize(blob, size);
  if (recordSize == 0) return nullptr;
  const int32_t records = corelib::LoadLE<int32_t>(blob + 8);
  MotionDataPrivate* motion;
  if (recordSize == sizeof(MotionRecord16Image))
    motion = new MotionData16(blob, records);
  else
    motion = new MotionData32(blob, records);
  motion->m_pNext = g_pMasterList;
  g_pMasterList = motion;
  return motion;
}

void MotionData::Shutdown() {
  while (MotionDataPrivate* m = g_pMasterList) {
    g_pMasterList = m->m_pNext;
    delete m;
  }
}
