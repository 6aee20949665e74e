#include "writers/resourcestream.h"

#include <cstring>

#include "writers/bytewriter.h"

namespace tools {

StreamField TextField(uint32_t id, std::string_view text) {
  StreamField f{id, kStreamText, {text.begin(), text.end()}};
  f.value.push_back(0);
  while (f.value.size() % 4) f.value.push_back(0);
  return f;
}

StreamField CRCField(uint32_t id, uint32_t value) {
  const uint32_t w[] = {value};
  StreamField f = WordsField(id, kStreamCRC, w);
  return f;
}

StreamField IntField(uint32_t id, int32_t value) {
  const uint32_t w[] = {uint32_t(value)};
  return WordsField(id, kStreamInt, w);
}

StreamField FloatField(uint32_t id, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t w[] = {bits};
  return WordsField(id, kStreamFloat, w);
}

StreamField WordsField(uint32_t id, uint32_t type, std::span<const uint32_t> words) {
  ByteWriter w;
  for (uint32_t v : words) w.BE(v);
  return StreamField{id, type, w.Take()};
}

StreamField FloatsField(uint32_t id, std::span<const float> values) {
  ByteWriter w;
  for (float v : values) w.BE(v);
  return StreamField{id, kStreamFloatArray, w.Take()};
}

StreamField AssetField(uint32_t id, std::span<const uint8_t> data) {
  return StreamField{id, kStreamAsset, {data.begin(), data.end()}};
}

namespace {

constexpr StreamFieldName kRendererFieldNames[] = {
    {"SpriteType", "File", 0x2CAD992E},
    {"SpriteType", "SpanishTexture", 0xB615F668},
    {"SpriteType", "ItalianTexture", 0xDE1CA0B8},
    {"SpriteType", "FrenchTexture", 0x8297F4D9},
    {"SpriteType", "SwedishTexture", 0x2ACF93CB},
    {"SpriteType", "DanishTexture", 0xF470A0D2},
    {"FontType", "File", 0x2CAD992E},
};

}  // namespace

std::span<const StreamFieldName> RendererFieldNames() { return kRendererFieldNames; }

uint32_t RendererFieldId(std::string_view type, std::string_view field) {
  for (const StreamFieldName& f : kRendererFieldNames)
    if (f.type == type && f.field == field) return f.id;
  return 0;
}

std::vector<uint8_t> WriteResourceStream(const std::vector<StreamType>& types,
                                         const std::vector<StreamResource>& resources) {
  ByteWriter w;
  w.BE<uint32_t>(0x5354524D).BE<uint32_t>(1).BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(0);
  w.BE<uint32_t>(uint32_t(types.size()));
  for (const StreamType& t : types) w.BE(t.type).BE(t.count);
  for (const StreamResource& r : resources) {
    const size_t at = w.Size();
    w.BE(r.id).BE(r.type).BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(uint32_t(r.fields.size()));
    for (const StreamField& f : r.fields) {
      w.BE(f.id).BE(f.type).BE<uint32_t>(uint32_t(f.value.size())).Bytes(f.value);
      if (f.type == kStreamAsset) w.Align(4);
    }
    w.PatchBE<uint32_t>(at + 8, uint32_t(w.Size() - at));
  }
  w.PatchBE<uint32_t>(8, uint32_t(w.Size()));
  return w.Take();
}

std::vector<uint8_t> WriteResourceStream(const std::vector<StreamResource>& resources) {
  std::vector<StreamType> types;
  for (const StreamResource& r : resources) {
    bool found = false;
    for (StreamType& t : types) {
      if (t.type == r.type) {
        ++t.count;
        found = true;
      }
    }
    if (!found) types.push_back({r.type, 1});
  }
  return WriteResourceStream(types, resources);
}

}  // namespace tools
