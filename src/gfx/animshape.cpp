/*
 * Plays an image archive as a texture in two separate steps, choosing a frame and showing it.
 * Update turns frame time into an advance, WrapPosition folds the new position back into range,
 * and a change of whole frame makes Decompress prepare the next image and mark a rebind as
 * pending. Nothing reaches the registered texture objects until RebindTARs swaps the two image
 * pointers. The shape holds bare pointers to its archive and texture objects and frees neither, so
 * both must outlive their use here.
 */
#include "gfx/animshape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "corelib/tolvex.h"
#include "gfx/archiveimage.h"
#include "gfxlib/profile.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"

AnimShape* AnimShape::ms_pShapes = nullptr;

namespace {

// Frame time is counted in frames of 1/59.94 s.
constexpr float kSecondsPerTick = 0.016683351f;
constexpr size_t kBlockHeader = 16;
// A position folds back into range in at most three steps once whole periods are taken off;
// the guard only stops a position the modes cannot bring back (it is then held in range).
constexpr int kMaxFoldSteps = 8;

bool IsForward(char mode) {
  return mode == AnimShape::kLoop || mode == AnimShape::kOnce || mode == AnimShape::kPingPong;
}
bool IsBackward(char mode) {
  return mode == AnimShape::kLoopBackward || mode == AnimShape::kOnceBackward || mode == AnimShape::kPingPongBackward;
}

// Rounds down, so -0.5 counts as frame -1; a plain cast would give 0 and make frame 0 look already
// chosen.
int WholeFrame(float position) { return int(std::floor(position)); }

}  // namespace

AnimShape::AnimShape() { AddToGlobalList(); }

AnimShape::AnimShape(SHAPE* archive, size_t extent) {
  Init(archive, extent);
  AddToGlobalList();
}

// The assignment leaves the list link alone, so the copy has to be linked separately. It shares
// the archive, both image pointers and the registered texture objects with the original.
AnimShape::AnimShape(const AnimShape& other) {
  *this = other;
  AddToGlobalList();
}

AnimShape& AnimShape::operator=(const AnimShape& other) {
  if (this == &other) return *this;
  AnimShape* const next = m_pNext;  // the list place belongs to the object, not its value
  std::memcpy(m_name, other.m_name, sizeof m_name);
  m_mode = other.m_mode;
  m_compressed = other.m_compressed;
  m_rebindPending = other.m_rebindPending;
  m_shapeId = other.m_shapeId;
  m_frameCount = other.m_frameCount;
  m_rate = other.m_rate;
  m_position = other.m_position;
  m_pCurrentImage = other.m_pCurrentImage;
  m_pNextImage = other.m_pNextImage;
  m_pArchive = other.m_pArchive;
  m_extent = other.m_extent;
  m_tars.reserve(other.m_tars.capacity());
  m_tars.assign(other.m_tars.begin(), other.m_tars.end());
  m_frameStamp = other.m_frameStamp;
  m_pNext = next;
  return *this;
}

AnimShape::~AnimShape() { RemoveFromGlobalList(); }

void AnimShape::AddToGlobalList() {
  m_pNext = ms_pShapes;
  ms_pShapes = this;
}

void AnimShape::RemoveFromGlobalList() {
  // Walks the links rather than the shapes, so the head is unlinked in the same way as a later
  // entry. A shape that is not in the list changes nothing.
  for (AnimShape** link = &ms_pShapes; *link; link = &(*link)->m_pNext) {
    if (*link == this) {
      *link = m_pNext;
      m_pNext = nullptr;
      return;
    }
  }
}

void AnimShape::Init(SHAPE* archive, size_t extent) {
  m_pArchive = archive;
  m_extent = extent;
  std::memset(m_name, 0, sizeof m_name);
  m_mode = kLoop;
  m_rate = 30.0f;
  // Lies before frame 0, so the first advance that lands on frame 0 counts as a change and chooses
  // its image.
  m_position = -1.0f;
  m_rebindPending = false;
  m_compressed = false;
  m_shapeId = 0;
  m_frameCount = 0;
  m_pCurrentImage = nullptr;
  m_pNextImage = nullptr;
  if (GCRenderUtil::ImageArchiveFits(archive, extent)) {
    SHAPE_name(archive, 0, m_name);
    m_name[4] = '\0';
    m_shapeId = HexStrToInt(m_name);
    const int images = SHAPE_count(archive);
    const SHAPE* first = Image(0);
    m_compressed = first && (first->id & SHAPE_ID_COMPRESSED) != 0;
    m_frameCount = images;
    if (m_compressed) {
      // The last two images are the ones shown: a frame is unpacked into the one not on show.
      m_frameCount = images - 2;
      // With 10 images, 0 to 7 are packed frames and 8 and 9 are the display images, so the frame
      // count is 8.
      m_pCurrentImage = Image(images - 2);
      m_pNextImage = Image(images - 1);
    }
  } else if (archive) {
    SysPrintMsg("AnimShape: no image archive within %zu bytes\n", extent);
  }
  if (m_frameCount <= 0) {
    // Nothing to play: without this the position could never come into range.
    m_frameCount = 0;
    m_mode = kStopped;
  }
}

SHAPE* AnimShape::Image(int index) const { return GCRenderUtil::ArchiveImage(m_pArchive, m_extent, index); }

// At the default rate of 30, one tick moves the position by 30 * 0.016683351, about half a frame.
void AnimShape::Update(float ticks) { AdvanceFrames(ticks * m_rate * kSecondsPerTick); }

// Each pass makes one fold and may change the mode, so the range is tested again under the new
// mode. Once-only modes stop on their last frame in play order.
float AnimShape::WrapPosition(float p) {
  const float c = float(m_frameCount);
  // A ping-pong comes back to the same place and direction every 2c - 1 frames.
  const float period = 2.0f * c - 1.0f;
  for (int step = 0; !(p >= 0.0f && p < c); ++step) {
    if (step == kMaxFoldSteps) return std::clamp(p, 0.0f, c - 1.0f);
    if (m_mode == kLoop && p >= c) {
      p = std::fmod(p, c);
    } else if (m_mode == kLoopBackward && p < 0.0f) {
      p = std::fmod(p, c);
      if (p < 0.0f) p += c;
      // Adding c to a tiny negative remainder can round up to c itself, which is out of range. The
      // largest float below c keeps the position on the last frame instead of letting the next
      // pass clamp it to c - 1.
      if (p >= c) p = std::nextafter(c, 0.0f);
      if (p == 0.0f) p = 0.0f;  // no negative zero
    } else if (m_mode == kOnce && p >= c) {
      m_mode = kStopped;
      p = c - 1.0f;
    } else if (m_mode == kOnceBackward && p < 0.0f) {
      m_mode = kStopped;
      p = 0.0f;
    } else if (m_mode == kPingPong && p >= c) {
      // With 4 frames the period is 7: position 4.5 is 0.5 past the end and becomes 4 - 0.5 - 1 =
      // 2.5, now playing backward. A result below 0 is turned forward by the next pass.
      p = c + std::fmod(p - c, period);
      p = c - (p - c) - 1.0f;
      m_mode = kPingPongBackward;
    } else if (m_mode == kPingPongBackward && p < 0.0f) {
      const float r = std::fmod(-p, period);
      // A whole number of periods must keep its direction. With 4 frames, -7 becomes 7, which the
      // forward branch folds to 0 and turns backward again; taking 0 directly would leave the mode
      // forward.
      p = r == 0.0f ? period : r;
      m_mode = kPingPong;
    } else {
      p = std::clamp(p, 0.0f, c - 1.0f);
    }
  }
  return p;
}

void AnimShape::AdvanceFrames(float n) {
  QPROFILE("AnimTexture");
  if (m_frameCount <= 0 || !std::isfinite(n)) return;
  const float c = float(m_frameCount);
  float p = m_position;
  if (IsForward(m_mode)) {
    p += n;
    // From the starting position -1, an advance of 0.5 gives -0.5, which is raised to frame 0.
    if (p < 0.0f) p = 0.0f;
  } else if (IsBackward(m_mode)) {
    p -= n;
    if (p >= c) p = c - 1.0f;
  }
  p = WrapPosition(p);
  // The position moves on even when Decompress does not choose the frame, so that frame is not
  // tried again until the whole frame changes once more.
  if (WholeFrame(p) != WholeFrame(m_position)) Decompress(WholeFrame(p));
  m_position = p;
}

bool AnimShape::UnpackInto(SHAPE* display, int frame) const {
  const SHAPE* packed = Image(frame);
  if (!packed || !display || display == packed) return false;
  const int id = packed->id & ~SHAPE_ID_COMPRESSED;
  // The display image must have the packed frame's id, apart from the compressed flag, and its
  // exact size, because the pixels are written over its existing block.
  if ((display->id & SHAPE_ID_COMPRESSED) || display->id != id || display->width != packed->width ||
      display->height != packed->height)
    return false;
  const int blockSize = SHAPE_size(display);
  if (blockSize <= int(kBlockHeader)) return false;
  const size_t capacity = size_t(blockSize) - kBlockHeader;
  uint8_t* dest = SHAPE_data(display);
  const uint8_t* source = SHAPE_data(packed);
  if ((packed->id & SHAPE_ID_COMPRESSED) == 0) {
    // A frame stored plain in a compressed archive is copied as it is.
    if (SHAPE_size(packed) != blockSize) return false;
    std::memmove(dest, source, capacity);
    return true;
  }
  const auto* base = reinterpret_cast<const uint8_t*>(m_pArchive);
  // The archive's size, little-endian at byte 4, marks where the input ends. The decoder may read
  // up to there and write at most the display block without its 16-byte header.
  const uint8_t* end = base + corelib::LoadLE<uint32_t>(base + 4);
  if (source < base || source >= end) return false;
  return REF_decode(dest, capacity, source, size_t(end - source)) != 0;
}

// Several frames chosen before one rebind replace each other, and the last one is shown. A
// compressed frame is unpacked into the next image, while an uncompressed one only moves the
// pointer.
void AnimShape::Decompress(int frame) {
  if (m_compressed) {
    if (!UnpackInto(m_pNextImage, frame)) {
      SysPrintMsg("AnimShape %s: frame %d does not unpack into its display image\n", m_name, frame);
      return;
    }
  } else {
    SHAPE* image = Image(frame);
    if (!image) {
      SysPrintMsg("AnimShape %s: frame %d has no image\n", m_name, frame);
      return;
    }
    m_pNextImage = image;
  }
  m_rebindPending = true;
}

void AnimShape::RebindTARs() {
  if (!m_rebindPending) return;
  QPROFILE("AnimTextureRebind");
  m_rebindPending = false;
  // After the swap the image shown until now is the next one, which leaves it free to take the
  // following compressed frame.
  std::swap(m_pCurrentImage, m_pNextImage);
  for (QelGL::TAR* tar : m_tars) tar->SwapShape(m_pCurrentImage);
}

void AnimShape::RegisterTAR(QelGL::TAR& tar) {
  // Capacity grows 1, 2, 4, 8, set here rather than left to the library's own growth.
  if (m_tars.size() == m_tars.capacity()) m_tars.reserve(m_tars.empty() ? 1 : m_tars.capacity() * 2);
  m_tars.push_back(&tar);
}

void AnimShape::UnRegisterTAR(QelGL::TAR& tar) {
  const auto found = std::find(m_tars.begin(), m_tars.end(), &tar);
  if (found != m_tars.end()) m_tars.erase(found);
}

uint32_t AnimShape::HexStrToInt(const char* text) {
  uint32_t result = 0;
  for (const char* c = text; c && *c; ++c) {
    // The shift comes before the digit test, so other characters still take a place: "1g2" gives
    // 0x102.
    result <<= 4;
    if (*c >= '0' && *c <= '9') {
      result += uint32_t(*c - '0');
    } else if (*c >= 'a' && *c <= 'f') {
      result += uint32_t(*c - 'a' + 10);
    } else if (*c >= 'A' && *c <= 'F') {
      result += uint32_t(*c - 'A' + 10);
    }
  }
  return result;
}
