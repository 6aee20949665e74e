/*
 * Builds a StaticMesh record in one growing buffer: the header and attach nodes are sized first,
 * each later block is put at the end by Append, and its offset is then written back into the
 * record. Blocks are addressed by offset, because growing the buffer can move it. A model file
 * longer than its cut is split, the head going into the record and the tail into the relocation
 * list; ModelFileDataEnd works out such a cut from the file's own section table.
 */
#include "writers/staticmesh.h"

#include <algorithm>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"

namespace tools {

namespace {

constexpr uint32_t kAttachNodeSize = 80;
constexpr uint32_t kMeshMaterialAnimSize = 72;
constexpr uint32_t kImageAlign = 128;

uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

void PutBE32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { corelib::StoreBE<uint32_t>(b.data() + at, v); }

// Zero-fills both the alignment gap and the new block, so bytes the caller doesn't write stay 0.
uint32_t Append(std::vector<uint8_t>& b, uint32_t n, uint32_t align) {
  const uint32_t at = AlignUp(uint32_t(b.size()), align);
  b.resize(at + n, 0);
  return at;
}

// A read past the end gives 0, so a short file yields zero fields.
uint32_t LE32(const std::vector<uint8_t>& f, size_t at) {
  return at + 4 <= f.size() ? corelib::LoadLE<uint32_t>(f.data() + at) : 0;
}

}  // namespace

uint32_t ModelFileDataEnd(const std::vector<uint8_t>& file) {
  // The symbol table, string tables and relocation sections follow the data sections: the
  // first section that is none of PROGBITS or NOBITS starts the rest of the file.
  const uint32_t shoff = LE32(file, 32);
  const uint32_t count = file.size() >= 52 ? corelib::LoadLE<uint16_t>(file.data() + 48) : 0;
  // 52 is the size of the 32-bit ELF header, the least a cut can keep unless the file itself is
  // shorter.
  uint32_t end = 52;
  for (uint32_t i = 1; i < count; ++i) {
    const size_t h = size_t(shoff) + size_t(i) * 40;
    const uint32_t type = LE32(file, h + 4);
    // Type 1 is PROGBITS. The highest end among these sections wins, whatever their order in the
    // table.
    if (type != 1) continue;
    end = std::max(end, LE32(file, h + 16) + LE32(file, h + 20));
  }
  return std::min<uint32_t>(end, uint32_t(file.size()));
}

WrittenStaticMesh WriteStaticMesh(const StaticMeshDesc& desc, StaticMeshLayout* layout) {
  StaticMeshLayout where;
  WrittenStaticMesh out;
  std::vector<uint8_t>& b = out.record;
  b.assign(SMESH_HEADER + desc.attachNodes.size() * kAttachNodeSize, 0);
  for (size_t n = 0; n < desc.attachNodes.size(); ++n) {
    for (int k = 0; k < 16; ++k)
      corelib::StoreBE<float>(b.data() + SMESH_HEADER + n * kAttachNodeSize + 4 * k, desc.attachNodes[n][k]);
    if (n < desc.attachNodeIds.size())
      corelib::StoreBE<uint32_t>(b.data() + SMESH_HEADER + n * kAttachNodeSize + 64, desc.attachNodeIds[n]);
  }
  PutBE32(b, SMESH_ATTACH_COUNT, uint32_t(desc.attachNodes.size()));
  PutBE32(b, SMESH_FLAGS, desc.flags);

  if (!desc.animShapes.empty()) {
    const uint32_t size = 4 + 4 * uint32_t(desc.animShapes.size());
    where.animShapes = Append(b, size, 4);
    PutBE32(b, where.animShapes, uint32_t(desc.animShapes.size()));
    for (size_t i = 0; i < desc.animShapes.size(); ++i) {
      // Longer names are cut at four characters and shorter ones padded with zeros.
      for (size_t c = 0; c < 4 && c < desc.animShapes[i].size(); ++c)
        b[where.animShapes + 4 + 4 * i + c] = uint8_t(desc.animShapes[i][c]);
    }
    PutBE32(b, SMESH_ANIM_SHAPES, where.animShapes);
    PutBE32(b, SMESH_ANIM_SHAPES_SIZE, size);
  }

  if (!desc.materialAnims.empty()) {
    where.materialAnims = Append(b, 4 + 4 * uint32_t(desc.materialAnims.size()), 4);
    PutBE32(b, where.materialAnims, uint32_t(desc.materialAnims.size()));
    for (size_t i = 0; i < desc.materialAnims.size(); ++i) {
      // A copy, so the binding words can be replaced by the entry's own model, part and number.
      MaterialAnimRecordDesc anim = desc.materialAnims[i].anim;
      anim.geometryTable = int32_t(desc.materialAnims[i].model);
      anim.firstGeometry = desc.materialAnims[i].part;
      anim.animNumber = desc.materialAnims[i].number;
      const std::vector<uint8_t> bytes = WriteMaterialAnimRecord(anim);
      // The reader takes every record for one key's worth at least.
      const uint32_t record = Append(b, std::max<uint32_t>(kMeshMaterialAnimSize, uint32_t(bytes.size())), 4);
      std::copy(bytes.begin(), bytes.end(), b.begin() + record);
      where.animRecords.push_back(record);
      PutBE32(b, where.materialAnims + 4 + 4 * uint32_t(i), record);
    }
    PutBE32(b, SMESH_MATERIAL_ANIMS, where.materialAnims);
  }

  for (int i = 0; i < 2; ++i) {
    const StaticMeshModelDesc& model = desc.models[i];
    PutBE32(b, i ? SMESH_KEY1 : SMESH_KEY0, uint32_t(model.key));
    if (model.file.empty()) continue;
    // A cut of 0, or one not below the file's size, keeps the whole file and makes no relocation
    // block.
    const uint32_t cut = model.cut && model.cut < model.file.size() ? model.cut : uint32_t(model.file.size());
    where.images[i] = Append(b, AlignUp(cut, kImageAlign), kImageAlign);
    std::copy(model.file.begin(), model.file.begin() + cut, b.begin() + where.images[i]);
    PutBE32(b, i ? SMESH_IMAGE1 : SMESH_IMAGE0, where.images[i]);
    // The size is the unrounded cut, though the space is rounded: a cut of 200 takes 256 bytes and
    // stores 200.
    PutBE32(b, i ? SMESH_IMAGE1_SIZE : SMESH_IMAGE0_SIZE, cut);
    if (cut < model.file.size())
      out.relocation.push_back({model.key, std::vector<uint8_t>(model.file.begin() + cut, model.file.end())});
  }
  // Written last, when no block is left to append.
  PutBE32(b, SMESH_SIZE, uint32_t(b.size()));
  if (layout) *layout = where;
  return out;
}

StreamResource RelocationTableResource(uint32_t id, const std::vector<uint8_t>& archive) {
  StreamResource resource;
  resource.id = id;
  resource.type = Qel::CRC32::CalcString("FileTypeRelocationTable");
  resource.fields.push_back(AssetField(Qel::CRC32::CalcString("Data"), archive));
  return resource;
}

}  // namespace tools
