// The volatile buffers and the write-gather port redirected into them: per-frame data goes out
// in 32-byte bursts, past the data cache, as it would go to the graphics processor.
#include "corelib/byteorder.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"

namespace QelGL {

GCBuffer* RenderContextExtension::gVolatileBuffers[2] = {nullptr, nullptr};
uint32_t RenderContextExtension::gVolatileBufferSize = 0x10000;
uint32_t RenderContextExtension::gCurrentVolatileBuffer = 0;
bool RenderContextExtension::gDataStuffing = false;

GCBuffer::GCBuffer(const char* /*name*/) : mbegin(nullptr), mcurrent(nullptr), msize(0), mhighWater(0) {}

void* GCBuffer::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), nullptr);
}

void GCBuffer::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

// Only the first slot is ever filled: the game waits for the draws at the start of every frame,
// so one buffer is enough.
GCBuffer* RenderContextExtension::GetCurrentVolatileBuffer() {
  return gVolatileBuffers[1] ? gVolatileBuffers[gCurrentVolatileBuffer] : gVolatileBuffers[0];
}

void RenderContextExtension::StartDataStuffing(void* destination, uint32_t bytes) {
  DCInvalidateRange(destination, bytes);
  if (gDataStuffing) StopDataStuffing();
  gDataStuffing = true;
  GXRedirectWriteGatherPipe(destination, bytes);
}

namespace {

// One 8-byte store through the port, the bytes in memory order.
void StoreDoubleWord(const uint8_t* source) {
  GXWGFifoU32(corelib::LoadBE<uint32_t>(source));
  GXWGFifoU32(corelib::LoadBE<uint32_t>(source + 4));
}

}  // namespace

void RenderContextExtension::StuffData(const void* source, uint32_t bytes) {
  const auto* p = static_cast<const uint8_t*>(source);
  for (; bytes > 31; bytes -= 32, p += 32)
    for (int i = 0; i < 4; ++i) StoreDoubleWord(p + i * 8);
  for (; bytes > 7; bytes -= 8, p += 8) StoreDoubleWord(p);
  for (; bytes > 0; --bytes, ++p) GXWGFifoU8(*p);
}

void RenderContextExtension::StopDataStuffing() {
  GXRestoreWriteGatherPipe();
  gDataStuffing = false;
}

}  // namespace QelGL

namespace QelGLInternal {

void RenderContextPrivate::RewindCurrentVolatileBuffer() {
  QelGL::GCBuffer* buffer = QelGL::RenderContextExtension::GetCurrentVolatileBuffer();
  if (!buffer) return;
  const auto used = static_cast<uint32_t>(buffer->mcurrent - buffer->mbegin);
  if (used > buffer->mhighWater) buffer->mhighWater = used;
  buffer->mcurrent = buffer->mbegin;
  // The copies the materials remember are overwritten from here on: every material forgets them,
  // and the next primitive counts as a new material.
  ForgetVolatileCopies();
  QelGL::GeoPrim::gLastIdentifier = nullptr;
}

}  // namespace QelGLInternal
