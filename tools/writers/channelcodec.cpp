/*
 * Turns live channels into stored objects, and stored objects back into live ones. In raw form the
 * values go straight to the output block; in compressed form they go to a temporary block, are
 * restored in memory, optimised, and the result is copied out through Write. Write and Vector call
 * each other for channels with three axes. Temporary blocks open with the word 4, the offset of
 * the root object that RestoredObjects expects there.
 */
#include "writers/channelcodec.h"

#include <cstring>

#include "character/rawchannels.h"
#include "system/alloc.h"
#include "system/serialize.h"

namespace tools {

using Dornal::Character::Evaluator;
using Dornal::Character::F3Channel;

// Frees the memory without running a destructor; Detach makes these objects by copying bytes, not
// with new.
void ChannelDeleter::operator()(Evaluator* channel) const { ZNK_free(channel); }

// Any failed step leaves Root() null, so callers test that alone.
RestoredObjects::RestoredObjects(const std::vector<uint8_t>& bytes) : m_size(bytes.size()) {
  m_block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 16, ZNK_ALLOC_STD));
  if (!m_block) return;
  std::memcpy(m_block, bytes.data(), bytes.size());
  Serialize::In in(m_block, uint32_t(bytes.size()));
  in.start(m_block, 4);
  // The first word holds the root's offset and is turned into a pointer in place, which is why the
  // block is a private copy of the bytes.
  auto& root = *reinterpret_cast<Ptr32<Serializable>*>(m_block);
  in << root;
  if (in.Ok() && root) m_root = root.get();
}

RestoredObjects::~RestoredObjects() { ZNK_free(m_block); }

bool RestoredObjects::Holds(const void* object) const {
  const auto* p = static_cast<const uint8_t*>(object);
  // The end is exclusive. Compressed uses this to tell axes that belong to the block from those
  // allocated apart.
  return m_block && p >= m_block && p < m_block + m_size;
}

namespace {

// A copy of the stored object in memory of its own, to be freed by its owner.
OwnedChannel Detach(const std::vector<uint8_t>& stored) {
  RestoredObjects restored(stored);
  if (!restored.Root()) return nullptr;
  const uint32_t size = size_of(*restored.Root());
  void* copy = ZNK_alloc(ZNK_LABEL, size, ZNK_ALLOC_STD);
  if (!copy) return nullptr;
  // A shallow copy, needed because `restored` frees its block on return. It suits only objects
  // that hold their data inline; a pointer into the block would dangle.
  std::memcpy(copy, restored.Root(), size);
  return OwnedChannel(static_cast<Evaluator*>(copy));
}

}  // namespace

OwnedChannel MakeF1Cubic(float c3, float c2, float c1, float c0) {
  InPlaceBlockWriter out;
  out.Word(4);
  out.Object(HashClassName("Dornal::Character::F1Cubic"));
  for (float c : {c3, c2, c1, c0}) out.Float(c);
  return Detach(out.Take());
}

OwnedChannel MakeF4Smallest3(const std::array<uint16_t, 4>& ranges, const std::vector<uint32_t>& words) {
  InPlaceBlockWriter out;
  out.Word(4);
  out.Object(HashClassName("Dornal::Character::F4Smallest3"));
  for (uint16_t range : ranges) out.Half(range);
  // The count is 16 bits wide, so at most 65535 words fit. With the zero after it, the six halves
  // take 12 bytes and the words stay 4-byte aligned.
  out.Half(uint16_t(words.size()));
  out.Half(0);
  for (uint32_t word : words) out.Word(word);
  return Detach(out.Take());
}

size_t ChannelWriter::Write(const Evaluator& channel) {
  auto& object = const_cast<Evaluator&>(channel);
  const int32_t classId = HashClassName(object.ClassName());
  if (const F3Channel* vector = object.As<F3Channel>()) {
    const Evaluator* axes[3] = {vector->Axis(0), vector->Axis(1), vector->Axis(2)};
    return Vector(axes);
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(&channel);
  std::vector<uint8_t> stored(bytes, bytes + object.SizeOf());
  // The class id replaces the live object's first four bytes, so the key in m_written depends on
  // class and contents, not on what a restored object keeps there.
  corelib::StoreBE<int32_t>(stored.data(), classId);
  if (const auto found = m_written.find(stored); found != m_written.end()) return found->second;
  const size_t at = m_out.Object(classId);
  m_out.Blob(std::span<const uint8_t>(stored).subspan(4), 1);
  m_written.emplace(std::move(stored), at);
  return at;
}

size_t ChannelWriter::Vector(const Evaluator* const axes[3]) {
  const size_t at = m_out.Object(HashClassName(F3Channel::ClassName()));
  // The three slots are reserved before any axis is written, so they stay together behind the
  // header. Axes with equal contents get the same offset.
  const size_t slots[3] = {m_out.Offset(), m_out.Offset(), m_out.Offset()};
  for (int i = 0; i < 3; ++i) m_out.PatchOffset(slots[i], Write(*axes[i]));
  return at;
}

// The raw channel restored in memory, optimised by the game's encoders; the codec chosen is
// written and every object the encoders made is freed.
size_t ChannelWriter::Compressed(const std::vector<uint8_t>& raw) {
  RestoredObjects restored(raw);
  // 0 stands for failure here, when the raw bytes could not be restored.
  if (!restored.Root()) return 0;
  auto* channel = static_cast<Evaluator*>(restored.Root());
  Evaluator* best = channel->Optimize();
  const size_t at = Write(*best);
  // Freed only after Write has copied it. If Optimize returned the vector channel itself, its axes
  // may still have been replaced: those outside the restored block are freed one by one, the rest
  // go with the block.
  if (best != channel) {
    ChannelDeleter()(best);
  } else if (const F3Channel* vector = best->As<F3Channel>()) {
    for (int i = 0; i < 3; ++i)
      if (!restored.Holds(vector->Axis(i))) ChannelDeleter()(const_cast<Evaluator*>(vector->Axis(i)));
  }
  return at;
}

size_t ChannelWriter::F1(const std::vector<float>& values) {
  if (m_form == ChannelForm::kRaw) return m_raw.F1(values);
  InPlaceBlockWriter temp;
  temp.Word(4);
  RawChannelWriter(temp).F1(values);
  return Compressed(temp.Take());
}

size_t ChannelWriter::F3(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z) {
  if (m_form == ChannelForm::kRaw) return m_raw.F3(x, y, z);
  InPlaceBlockWriter temp;
  temp.Word(4);
  RawChannelWriter(temp).F3(x, y, z);
  return Compressed(temp.Take());
}

size_t ChannelWriter::F4(const std::vector<RotationKey>& keys) {
  if (m_form == ChannelForm::kRaw) return m_raw.F4(keys);
  InPlaceBlockWriter temp;
  temp.Word(4);
  RawChannelWriter(temp).F4(keys);
  return Compressed(temp.Take());
}

}  // namespace tools
