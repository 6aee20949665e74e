/*
 * Expands compressed entries piece by piece, keeping the unfinished state between calls. DLZSS and
 * DRLE each hand their static decoder to RunPiece, which goes by the arguments: a nonzero output
 * size restarts the decoder, input goes to Feed, and a call of all zeros asks whether the output
 * is full. Because that state is static, a second entry of the same method must not start before
 * the first has ended.
 */
#include "loading/rezdecompress.h"

#include <algorithm>
#include <cstring>

#include "corelib/sysprint.h"

namespace {

constexpr uint32_t kWindow = 4096;

// Drives one decoder through the shared calling convention of the decompressor table.
template <class Decoder>
bool RunPiece(Decoder& d, const char* name, void* dest, const void* src, uint32_t outSize, uint32_t srcLen) {
  if (outSize != 0) {
    d.Begin(static_cast<uint8_t*>(dest), outSize);
    if (!dest) return false;
  } else if (!dest && !src && srcLen == 0) {
    const bool ok = d.Complete() && !d.Failed();
    if (!ok) SysPrintMsg("%s: entry ended before its size was reached\n", name);
    return ok;
  }
  if (srcLen == 0) return !d.Failed();
  if (!src || d.Failed()) return false;
  if (!d.Feed(static_cast<const uint8_t*>(src), srcLen)) {
    SysPrintMsg("%s: corrupt data\n", name);
    return false;
  }
  return true;
}

LZSSDecoder s_lzss;
RLEDecoder s_rle;

}  // namespace

void LZSSDecoder::Begin(uint8_t* dest, uint32_t size) {
  *this = LZSSDecoder{};
  m_out = dest;
  m_size = size;
  m_failed = dest == nullptr;
}

bool LZSSDecoder::Match(uint32_t b1, uint32_t b2) {
  // The 12-bit value counts forward from 4096 bytes back. With b1 = 0xFC and b2 = 0x2F, d is 4092,
  // so the copy starts 4 bytes back and runs 2 + 3 = 5 bytes. The distance is 1 to 4096, never 0.
  const uint32_t d = b1 + 256 * (b2 & 0x0F);
  const uint32_t back = kWindow - d;
  if (back > m_pos) {
    m_failed = true;
    return false;
  }
  // Byte by byte, first to last: overlapping copies repeat the pattern. The last match may
  // reach past the entry's end; the surplus is dropped.
  const uint32_t len = std::min<uint32_t>((b2 >> 4) + 3, m_size - m_pos);
  uint8_t* out = m_out + m_pos;
  const uint8_t* from = out - back;
  for (uint32_t i = 0; i < len; ++i) out[i] = from[i];
  m_pos += len;
  return true;
}

bool LZSSDecoder::Feed(const uint8_t* src, size_t len) {
  if (m_failed || !m_out) return false;
  size_t i = 0;
  while (m_pos < m_size) {
    // Must come before the flag test: the cut match may have used the eighth flag, and its second
    // byte would then be taken for new flags.
    if (m_pendingByte >= 0) {
      if (i >= len) return true;
      const uint32_t b1 = uint32_t(m_pendingByte);
      m_pendingByte = -1;
      if (!Match(b1, src[i++])) return false;
      continue;
    }
    // The marker at bit 8 reaches bit 0 after eight shifts, so 1 means the flags are used up; 0 is
    // the state after Begin.
    if (m_flags <= 1) {
      if (i >= len) return true;
      m_flags = 0x100u | src[i++];
      continue;
    }
    if (i >= len) return true;
    const bool literal = m_flags & 1;
    m_flags >>= 1;
    if (literal) {
      m_out[m_pos++] = src[i++];
    } else if (i + 1 < len) {
      if (!Match(src[i], src[i + 1])) return false;
      i += 2;
    } else {
      m_pendingByte = src[i++];
    }
  }
  return true;
}

void RLEDecoder::Begin(uint8_t* dest, uint32_t size) {
  *this = RLEDecoder{};
  m_out = dest;
  m_size = size;
  m_failed = dest == nullptr;
}

bool RLEDecoder::Feed(const uint8_t* src, size_t len) {
  if (m_failed || !m_out) return false;
  size_t i = 0;
  while (m_pos < m_size && i < len) {
    if (m_copyLeft) {
      const uint32_t n = uint32_t(std::min<size_t>({m_copyLeft, len - i, size_t(m_size - m_pos)}));
      std::memcpy(m_out + m_pos, src + i, n);
      m_pos += n;
      i += n;
      m_copyLeft -= n;
    } else if (m_repeatLeft) {
      const uint32_t n = std::min(m_repeatLeft, m_size - m_pos);
      std::memset(m_out + m_pos, src[i++], n);
      m_pos += n;
      m_repeatLeft = 0;
    } else {
      // A control byte of 3 copies the next 4 bytes; 254 repeats the next byte 257 - 254 = 3
      // times.
      const uint32_t c = src[i++];
      if (c < 128)
        m_copyLeft = c + 1;
      else
        m_repeatLeft = 257 - c;
    }
  }
  return true;
}

bool DLZSS(void* dest, const void* src, uint32_t outSize, uint32_t srcLen) {
  return RunPiece(s_lzss, "DLZSS", dest, src, outSize, srcLen);
}

bool DRLE(void* dest, const void* src, uint32_t outSize, uint32_t srcLen) {
  return RunPiece(s_rle, "DRLE", dest, src, outSize, srcLen);
}
