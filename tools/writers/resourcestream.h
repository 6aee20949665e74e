#pragma once
// Writes resource streams: the 24-byte header, the type table, resources with their fields
// (texts, words, word arrays, asset data padded to 4 bytes), all big-endian.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools {

// Field type codes as the game's tools write them; the reader treats 4, 5, 8 (word arrays)
// and 9 (asset data) specially, every other code as one value.
enum StreamFieldType : uint32_t {
  kStreamText = 1,
  kStreamCRC = 2,
  kStreamInt = 3,
  kStreamIntArray = 4,
  kStreamCRCArray = 5,
  kStreamFloat = 6,
  kStreamFloatArray = 8,
  kStreamAsset = 9,
};

struct StreamField {
  uint32_t id = 0;
  uint32_t type = 0;
  std::vector<uint8_t> value;
};

StreamField TextField(uint32_t id, std::string_view text);  // NUL-terminated, padded to 4
StreamField CRCField(uint32_t id, uint32_t value);
StreamField IntField(uint32_t id, int32_t value);
StreamField FloatField(uint32_t id, float value);
StreamField WordsField(uint32_t id, uint32_t type, std::span<const uint32_t> words);
StreamField FloatsField(uint32_t id, std::span<const float> values);
StreamField AssetField(uint32_t id, std::span<const uint8_t> data);

struct StreamResource {
  uint32_t id = 0;
  uint32_t type = 0;
  std::vector<StreamField> fields;
};

struct StreamType {
  uint32_t type = 0;
  uint32_t count = 0;
};

// A field a resource type reads, by name: the stream carries the CRC-32 of the name.
struct StreamFieldName {
  std::string_view type;
  std::string_view field;
  uint32_t id;
};

// The fields of the renderer's resource types ("SpriteType", "FontType", "ProcParticleType",
// "MeshParticleType", "ProjectorType", "DecalType", "BillboardType", "GlareType") whose names are
// known: a few particle, projector and billboard fields are read by id alone.
std::span<const StreamFieldName> RendererFieldNames();
// The id of the type's field; 0 when the table does not have it.
uint32_t RendererFieldId(std::string_view type, std::string_view field);

// The type table is given as it is (its counts need not match the resources, for tests).
std::vector<uint8_t> WriteResourceStream(const std::vector<StreamType>& types,
                                         const std::vector<StreamResource>& resources);
// The type table made from the resources, in order of first appearance.
std::vector<uint8_t> WriteResourceStream(const std::vector<StreamResource>& resources);

}  // namespace tools
