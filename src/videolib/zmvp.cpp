/*
 * Routes allocations through the hooks in zmvp_sys and links a codec to its chunk source. Frame
 * requests pass from the decoder to the codec, and chunk requests come back through GetChunk,
 * which gives out the kept first chunk before it asks the source again.
 */
#include "videolib/zmvp.h"

#include "corelib/sysprint.h"

namespace ZMVP {

ZMVP_SYSTEM zmvp_sys;

void* ZMVP_alloc(const char* label, int32_t size, uint32_t alignment, int32_t offset) {
  if (!zmvp_sys.AllocMemFunc) {
    SysPrintMsg("ZMVP: no allocation hook for \"%s\"\n", label);
    return nullptr;
  }
  return zmvp_sys.AllocMemFunc(label, size, alignment, offset, zmvp_sys.m_DefaultMemDir);
}

void ZMVP_free(void* block) {
  if (block && zmvp_sys.FreeMemFunc) zmvp_sys.FreeMemFunc(block);
}

DECODER::DECODER(const CODEC_IDATA* idata) : m_IData(*idata) {}

DECODER::~DECODER() { FreeChosenCodec(); }

DETECTED_USABILITY_ENUM DECODER::ChooseCodec(CODEC* codec, CHUNK* firstChunk) {
  m_FirstChunk = firstChunk;
  // Both fields are set before Init, so a codec that calls GetChunk during Init already receives
  // firstChunk. The decoder keeps the codec whatever Init answers.
  m_codec = codec;
  return m_codec->Init(this, firstChunk);
}

void DECODER::FreeChosenCodec() {
  ZMVP_delete(m_codec);
  m_codec = nullptr;
}

FRAME* DECODER::GetFrame(uint32_t goalFrame) {
  // The source may choose a codec while it hands out the first chunk.
  if (!m_codec && !m_FirstChunk) m_IData.m_GetDataFunc(this, m_IData.m_Streamer, &m_FirstChunk);
  if (!m_codec) return nullptr;
  return m_codec->GetFrame(goalFrame);
}

uint32_t DECODER::GetCurrentFrameNumber() { return m_codec ? m_codec->GetCurrentFrameNumber() : 0; }

float DECODER::GetFrameRate() { return m_codec ? m_codec->GetFrameRate() : 0.0f; }

// Needs a chosen codec; the getters above answer without one, this call does not.
void DECODER::ReleaseFrame(FRAME* frame) { m_codec->ReleaseFrame(frame); }

CHUNK* DECODER::GetChunk() {
  if (m_FirstChunk) {
    CHUNK* first = m_FirstChunk;
    m_FirstChunk = nullptr;
    return first;
  }
  CHUNK* chunk = nullptr;
  m_IData.m_GetDataFunc(this, m_IData.m_Streamer, &chunk);
  return chunk;
}

void DECODER::ReleaseChunk(CHUNK* chunk) { m_IData.m_ReleaseDataFunc(this, m_IData.m_Streamer, chunk); }

}  // namespace ZMVP
