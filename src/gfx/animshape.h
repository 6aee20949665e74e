// Texture animations: an image archive whose images are the frames of one animated texture. The
// shape moves a frame position through the archive in one of its play modes and, when the whole
// frame changes, points every texture object registered with it at that frame's image. Every
// shape alive is linked in one global list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SHAPE;

namespace QelGL {
class TAR;
}

class AnimShape {
 public:
  // Play modes: forward and backward loops, one pass each way, ping-pong in either direction.
  // Any other mode (kStopped among them) holds the position.
  static constexpr char kLoop = 'L';
  static constexpr char kLoopBackward = 'l';
  static constexpr char kOnce = 'O';
  static constexpr char kOnceBackward = 'o';
  static constexpr char kPingPong = 'P';
  static constexpr char kPingPongBackward = 'p';
  static constexpr char kStopped = '-';

  // A shape over no archive: stopped, without frames. Linked in the global list.
  AnimShape();
  // Over the image archive in `archive`, which holds `extent` bytes; linked in the global list.
  AnimShape(SHAPE* archive, size_t extent);
  AnimShape(const AnimShape& other);
  AnimShape& operator=(const AnimShape& other);
  ~AnimShape();

  // Frames from the archive's images; a compressed archive keeps its last two images for
  // showing its frames. An archive that does not fit in `extent`, or one without frames, gives
  // a stopped shape that selects no frame.
  void Init(SHAPE* archive, size_t extent);
  // Advances by the frame time `ticks` (frames of 1/59.94 s) at the shape's rate.
  void Update(float ticks);
  void StepToNextFrame() { AdvanceFrames(1.0f); }
  // Moves the position `n` frames in the current mode; a new whole frame is chosen for the next
  // rebind. A shape without frames, or an advance that is not a finite number, changes nothing.
  void AdvanceFrames(float n);
  // Chooses the image of `frame` as the next image; a compressed frame is unpacked into the
  // display image not being shown. A frame that has no image (or does not unpack) is not chosen.
  void Decompress(int frame);
  // With a frame chosen: shows it on every registered texture object, in registration order.
  void RebindTARs();

  // Duplicates are kept: a texture object registered twice is unregistered twice.
  void RegisterTAR(QelGL::TAR& tar);
  // Removes the first registration of `tar`; nothing when it has none.
  void UnRegisterTAR(QelGL::TAR& tar);

  // Each hexadecimal digit shifts in; any other character shifts in a zero. Null gives 0.
  static uint32_t HexStrToInt(const char* text);

  static AnimShape* GetFirstShape() { return ms_pShapes; }
  AnimShape* GetNextShape() const { return m_pNext; }

  void SetMode(char mode) { m_mode = mode; }
  char GetMode() const { return m_mode; }
  void SetRate(float framesPerSecond) { m_rate = framesPerSecond; }
  float GetRate() const { return m_rate; }
  void SetPosition(float position) { m_position = position; }
  float GetPosition() const { return m_position; }
  int GetFrameCount() const { return m_frameCount; }
  const char* GetName() const { return m_name; }
  uint32_t GetShapeId() const { return m_shapeId; }
  bool IsCompressed() const { return m_compressed; }
  bool IsRebindPending() const { return m_rebindPending; }
  SHAPE* GetCurrentImage() const { return m_pCurrentImage; }
  SHAPE* GetNextImage() const { return m_pNextImage; }
  // The archive the shape was made over.
  SHAPE* GetShape() const { return m_pArchive; }
  const std::vector<QelGL::TAR*>& GetTARs() const { return m_tars; }

  // The frame count of the owner's last update, so that owners sharing a shape update it once a
  // frame.
  int GetFrameStamp() const { return m_frameStamp; }
  void SetFrameStamp(int frame) { m_frameStamp = frame; }

 private:
  void AddToGlobalList();
  void RemoveFromGlobalList();
  SHAPE* Image(int index) const;
  // Folds a position that left [0, count) back in, as the mode plays.
  float WrapPosition(float p);
  bool UnpackInto(SHAPE* display, int frame) const;

  static AnimShape* ms_pShapes;

  char m_name[5] = {};
  char m_mode = kStopped;
  bool m_compressed = false;
  bool m_rebindPending = false;
  uint32_t m_shapeId = 0;
  int m_frameCount = 0;
  float m_rate = 30.0f;
  float m_position = -1.0f;
  SHAPE* m_pCurrentImage = nullptr;
  SHAPE* m_pNextImage = nullptr;
  SHAPE* m_pArchive = nullptr;
  size_t m_extent = 0;
  std::vector<QelGL::TAR*> m_tars;
  int m_frameStamp = -1;
  AnimShape* m_pNext = nullptr;
};
