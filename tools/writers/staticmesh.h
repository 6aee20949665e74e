#pragma once
// Writes StaticMesh records: a 0x50-byte big-endian header, the attach nodes, the animated-shape
// list, the material-animation table and its 72-byte records, then the model images (128-byte
// aligned, sizes rounded up to 128). Each model file is cut into the image the record holds and
// a relocation block that goes into the level's relocation archive under the model's key.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/materialanim.h"
#include "writers/resourcestream.h"
#include "writers/rtcfile.h"

namespace tools {

struct StaticMeshModelDesc {
  std::vector<uint8_t> file;  // a model file; empty: no model
  // Bytes of the file kept in the record's image; the rest is the relocation block. 0 keeps the
  // whole file in the image (no block).
  uint32_t cut = 0;
  int32_t key = 0;  // relocation-table key
};

// The record's binding words come from the first three; `anim` gives the rest.
struct StaticMeshAnimDesc {
  uint32_t model = 0;
  int32_t part = 0;
  int32_t number = 0;
  MaterialAnimRecordDesc anim = {};
};

struct StaticMeshDesc {
  StaticMeshModelDesc models[2];
  std::vector<std::string> animShapes;  // four-character image names
  std::vector<StaticMeshAnimDesc> materialAnims;
  std::vector<std::array<float, 16>> attachNodes;
  // The name CRC stored after node i's matrix; nodes past the list get 0.
  std::vector<uint32_t> attachNodeIds;
  uint32_t flags = 0;
};

// Where the pieces went inside the record (offsets from its start; 0 = none).
struct StaticMeshLayout {
  uint32_t images[2] = {0, 0};
  uint32_t animShapes = 0;
  uint32_t materialAnims = 0;
  std::vector<uint32_t> animRecords;
};

struct WrittenStaticMesh {
  std::vector<uint8_t> record;
  std::vector<RtcEntryDesc> relocation;  // one block per model that was cut
};

WrittenStaticMesh WriteStaticMesh(const StaticMeshDesc& desc, StaticMeshLayout* layout = nullptr);

// Where a model file ends its data sections: the cut that leaves the symbol and relocation
// tables and the section headers to the relocation block.
uint32_t ModelFileDataEnd(const std::vector<uint8_t>& file);

// A "FileTypeRelocationTable" resource carrying the archive as its asset data.
StreamResource RelocationTableResource(uint32_t id, const std::vector<uint8_t>& archive);

// Header offsets of a record.
inline constexpr uint32_t SMESH_SIZE = 0x04;
inline constexpr uint32_t SMESH_INSTANCES = 0x08;
inline constexpr uint32_t SMESH_ANIM_SHAPES = 0x0C;
inline constexpr uint32_t SMESH_ANIM_SHAPES_SIZE = 0x10;
inline constexpr uint32_t SMESH_IMAGE0 = 0x14;
inline constexpr uint32_t SMESH_IMAGE0_SIZE = 0x18;
inline constexpr uint32_t SMESH_IMAGE1 = 0x1C;
inline constexpr uint32_t SMESH_IMAGE1_SIZE = 0x20;
inline constexpr uint32_t SMESH_ATTACH_COUNT = 0x34;
inline constexpr uint32_t SMESH_KEY0 = 0x38;
inline constexpr uint32_t SMESH_KEY1 = 0x3C;
inline constexpr uint32_t SMESH_MATERIAL_ANIMS = 0x44;
inline constexpr uint32_t SMESH_FLAGS = 0x48;
inline constexpr uint32_t SMESH_HEADER = 0x50;

}  // namespace tools
