#pragma once
// The video library's core: its system object with the two allocation hooks every piece of it
// allocates through, the chunk and frame records that pass between a chunk source, a decoder
// and its codec, the decoder that owns one codec, and the codec interface.

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

struct SHAPE;

namespace ZMVP {

// Memory of the library: label, size, alignment (0: the hook's default), alignment offset (the
// block's address + offset is aligned), memory direction. Null when no memory is left.
using ALLOCMEMFUNC = void* (*)(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir);
using FREEMEMFUNC = bool (*)(void* block);

struct ZMVP_SYSTEM {
  ALLOCMEMFUNC AllocMemFunc = nullptr;
  FREEMEMFUNC FreeMemFunc = nullptr;
  uint32_t m_DefaultMemDir = 0;
  virtual ~ZMVP_SYSTEM() = default;
};

// Both hooks are null until the owner installs them; the library is not used before.
extern ZMVP_SYSTEM zmvp_sys;

// A block from the allocation hook with the default direction; null without hooks or memory.
void* ZMVP_alloc(const char* label, int32_t size, uint32_t alignment = 0, int32_t offset = 0);
// Null is ignored.
void ZMVP_free(void* block);

// Objects of the library live in memory of the hooks. Null when the allocation fails.
template <class T, class... Args>
T* ZMVP_new(const char* label, Args&&... args) {
  void* block = ZMVP_alloc(label, int32_t(sizeof(T)), alignof(T) > 16 ? alignof(T) : 0);
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void ZMVP_delete(T* object) {
  if (!object) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>) {
    block = dynamic_cast<void*>(object);  // the whole object, for a pointer to a base
  } else {
    block = object;
  }
  object->~T();
  ZMVP_free(block);
}

// A chunk handed from the chunk source to a codec.
struct CHUNK {
  void* m_UserChunkData = nullptr;          // the source's own handle, given back on release
  const uint8_t* m_DataToDecode = nullptr;  // the chunk's bytes from its 8-byte header on
  uint32_t m_DataToDecodeSize = 0;          // header included
};

struct STREAMER {
  void* m_Streamer = nullptr;
};

class DECODER;

using GETDATAFUNC = void (*)(DECODER* decoder, STREAMER* streamer, CHUNK** chunk);
using RELEASEDATAFUNC = void (*)(DECODER* decoder, STREAMER* streamer, CHUNK* chunk);

// How a decoder reaches its chunk source.
struct CODEC_IDATA {
  STREAMER* m_Streamer = nullptr;
  GETDATAFUNC m_GetDataFunc = nullptr;  // stores the next chunk, or null at the end
  RELEASEDATAFUNC m_ReleaseDataFunc = nullptr;
  uint32_t m_MaxFramesOutstanding = 2;  // frames the caller may hold at once

  CODEC_IDATA() = default;
  CODEC_IDATA(STREAMER* streamer, GETDATAFUNC get, RELEASEDATAFUNC release, uint32_t framesToBuffer)
      : m_Streamer(streamer), m_GetDataFunc(get), m_ReleaseDataFunc(release), m_MaxFramesOutstanding(framesToBuffer) {}
};

enum FRAME_TYPE_ENUM : int {
  FRAME_VUX = 1,
  FRAME_VP6 = 3,
};

// A decoded picture. The shape's type byte, width, height and referenced flag are what the
// library reads of it; a referenced shape's pixels lie at the shape + the word after its header.
struct FRAME {
  FRAME_TYPE_ENUM m_FrameType = FRAME_VP6;
  SHAPE* m_Shp = nullptr;
};

enum DETECTED_USABILITY_ENUM : int {
  NOT_USEABLE = 0,
  USABILITY_UNSURE = 1,
  USEABLE = 2,
};

class CODEC {
 public:
  virtual ~CODEC() = default;
  virtual DETECTED_USABILITY_ENUM Init(DECODER* decoder, CHUNK* firstChunk) = 0;
  // Null at the end of the movie.
  virtual FRAME* GetFrame(uint32_t goalFrame) = 0;
  virtual uint32_t GetCurrentFrameNumber() = 0;
  virtual float GetFrameRate() = 0;
  virtual void ReleaseFrame(FRAME* frame) = 0;
};

// Owns one codec and feeds it chunks from the caller's chunk source.
class DECODER {
 public:
  explicit DECODER(const CODEC_IDATA* idata);
  ~DECODER();
  DECODER(const DECODER&) = delete;
  DECODER& operator=(const DECODER&) = delete;

  // Keeps the chunk for the codec's first GetChunk and takes ownership of the codec.
  DETECTED_USABILITY_ENUM ChooseCodec(CODEC* codec, CHUNK* firstChunk);
  void FreeChosenCodec();
  bool HasCodec() const { return m_codec != nullptr; }

  // Null when no codec could be chosen or at the end of the movie.
  FRAME* GetFrame(uint32_t goalFrame);
  // 0 without a codec.
  uint32_t GetCurrentFrameNumber();
  float GetFrameRate();
  // Only for frames the codec gave out.
  void ReleaseFrame(FRAME* frame);

  // The kept first chunk if any, else the source's next; null at the end.
  CHUNK* GetChunk();
  void ReleaseChunk(CHUNK* chunk);

  const CODEC_IDATA& IData() const { return m_IData; }

 private:
  CHUNK* m_FirstChunk = nullptr;
  CODEC_IDATA m_IData;
  CODEC* m_codec = nullptr;
};

}  // namespace ZMVP
