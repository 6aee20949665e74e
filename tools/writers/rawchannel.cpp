/*
 * Turns key values into channel objects appended to an in-place block. Scalar and rotation
 * channels look themselves up by stored content first, so a repeat costs no new object. A vector
 * channel is always written, but its three parts go through the scalar lookup and may point at
 * older channels.
 */
#include "writers/rawchannel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "system/serialize.h"

namespace tools {

namespace {

// Gives -32767 to 32767, never -32768: 0.5 becomes 16383.5 and rounds away from zero to 16384.
int16_t Fraction(float component) { return int16_t(std::lround(std::clamp(component, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

size_t RawChannelWriter::F1(const std::vector<float>& values) {
  std::vector<uint32_t> bits(values.size());
  std::transform(values.begin(), values.end(), bits.begin(), [](float v) { return std::bit_cast<uint32_t>(v); });
  // Bit patterns make the key, so 0.0 and -0.0 stay separate channels.
  if (const auto found = m_scalars.find(bits); found != m_scalars.end()) return found->second;
  const size_t at = m_out.Object(HashClassName("Dornal::Character::F1Channel"));
  m_out.Half(uint16_t(values.size()));
  m_out.Half(0);
  for (float v : values) m_out.Float(v);
  m_scalars.emplace(std::move(bits), at);
  return at;
}

size_t RawChannelWriter::F3(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z) {
  const size_t at = m_out.Object(HashClassName("Dornal::Character::F3Channel"));
  // All three slots must be reserved before F1 appends anything, or they would not lie together.
  const size_t slots[3] = {m_out.Offset(), m_out.Offset(), m_out.Offset()};
  m_out.PatchOffset(slots[0], F1(x));
  m_out.PatchOffset(slots[1], F1(y));
  m_out.PatchOffset(slots[2], F1(z));
  return at;
}

size_t RawChannelWriter::F4(const std::vector<RotationKey>& keys) {
  std::vector<int16_t> fractions;
  for (const RotationKey& key : keys)
    for (float component : key) fractions.push_back(Fraction(component));
  if (const auto found = m_rotations.find(fractions); found != m_rotations.end()) return found->second;
  const size_t at = m_out.Object(HashClassName("Dornal::Character::F4Channel"));
  m_out.Half(uint16_t(keys.size()));
  for (int16_t fraction : fractions) m_out.Half(uint16_t(fraction));
  // Evens out the count's half: 2 keys take 2 + 16 + 2 = 20 bytes.
  m_out.Half(0);
  m_rotations.emplace(std::move(fractions), at);
  return at;
}

}  // namespace tools
