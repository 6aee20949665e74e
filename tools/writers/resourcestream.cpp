/*
 * Builds resource streams in two stages. The field helpers turn a text, number, array or asset
 * into a value that already holds its big-endian bytes, and WriteResourceStream then copies those
 * bytes behind headers whose sizes are patched in once they are known. Callers collect fields into
 * resources and pass these either with a type table of their own or alone, in which case the table
 * is counted first. A separate constant table maps a type and field name to the id a field needs.
 */
#include "writers/resourcestream.h"

#include <cstring>

#include "writers/bytewriter.h"

namespace tools {

// The terminator goes in before the padding, so even a text that already fills whole words grows.
// "abc" takes 4 bytes, "abcd" takes 8 (its NUL and three more zeros), and an empty text takes 4
// zero bytes. The padding counts as part of the value, so the field's size in the stream is a
// multiple of 4.
StreamField TextField(uint32_t id, std::string_view text) {
  StreamField f{id, kStreamText, {text.begin(), text.end()}};
  f.value.push_back(0);
  while (f.value.size() % 4) f.value.push_back(0);
  return f;
}

// Takes a finished id or checksum and hashes nothing; a caller with a name must compute its CRC
// first.
StreamField CRCField(uint32_t id, uint32_t value) {
  const uint32_t w[] = {value};
  StreamField f = WordsField(id, kStreamCRC, w);
  return f;
}

// The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
StreamField IntField(uint32_t id, int32_t value) {
  const uint32_t w[] = {uint32_t(value)};
  return WordsField(id, kStreamInt, w);
}

StreamField FloatField(uint32_t id, float value) {
  uint32_t bits;
  // Copies the bits instead of converting the number, since the words array holds integers: 1.0f
  // becomes 0x3F800000 and is stored as 3F 80 00 00, where a plain cast would store 1.
  std::memcpy(&bits, &value, 4);
  const uint32_t w[] = {bits};
  return WordsField(id, kStreamFloat, w);
}

// The type code is the caller's choice and is not checked against the number of words: the
// single-value helpers pass one word with a scalar code, while an array passes any number with an
// array code. An empty span gives a field with a zero-length value, which still gets its header in
// the stream.
StreamField WordsField(uint32_t id, uint32_t type, std::span<const uint32_t> words) {
  ByteWriter w;
  for (uint32_t v : words) w.BE(v);
  return StreamField{id, type, w.Take()};
}

// Differs from FloatField in its type code even for one value: this writes kStreamFloatArray, that
// one kStreamFloat. A reader that tells arrays from single values by the code depends on the right
// helper being used.
StreamField FloatsField(uint32_t id, std::span<const float> values) {
  ByteWriter w;
  for (float v : values) w.BE(v);
  return StreamField{id, kStreamFloatArray, w.Take()};
}

// Copies the data without padding. The field's size therefore stays the true asset length, and
// WriteResourceStream adds the filler bytes behind the value; padding here would make the recorded
// length too large.
StreamField AssetField(uint32_t id, std::span<const uint8_t> data) {
  return StreamField{id, kStreamAsset, {data.begin(), data.end()}};
}

namespace {

// Each row is found by its type and field name together, because ids repeat between types:
// "ObjectType" has 0xE9915EB8 under ProcParticleType, MeshParticleType and others. Spelling and
// case matter, as ProjectorType's "Width" (0x4DDB6A2B) and DecalType's "width" (0x8C1A452F) have
// different ids. A new row needs the id that belongs to its exact spelling.
constexpr StreamFieldName kRendererFieldNames[] = {
    {"SpriteType", "File", 0x2CAD992E},
    {"SpriteType", "SpanishTexture", 0xB615F668},
    {"SpriteType", "ItalianTexture", 0xDE1CA0B8},
    {"SpriteType", "FrenchTexture", 0x8297F4D9},
    {"SpriteType", "SwedishTexture", 0x2ACF93CB},
    {"SpriteType", "DanishTexture", 0xF470A0D2},
    {"FontType", "File", 0x2CAD992E},
    {"ProcParticleType", "TextureName", 0x81728B86},
    {"ProcParticleType", "FileName", 0x654F240D},
    {"ProcParticleType", "ObjectType", 0xE9915EB8},
    {"ProcParticleType", "Priority", 0x9BD0BE71},
    {"ProcParticleType", "RandomSeed", 0xF21AECCC},
    {"ProcParticleType", "RenderType", 0x24842ADA},
    {"ProcParticleType", "BinOrder", 0xD0803664},
    {"ProcParticleType", "AlphaClip", 0x286FD1BA},
    {"ProcParticleType", "AlphaStart", 0x679EB423},
    {"ProcParticleType", "AlphaStartMax", 0x082E4948},
    {"ProcParticleType", "AlphaEnd", 0x2A0936E3},
    {"ProcParticleType", "ColorStartR", 0x503B0C7E},
    {"ProcParticleType", "ColorStartG", 0x3DE6E895},
    {"ProcParticleType", "ColorStartB", 0x4D8C1C1A},
    {"ProcParticleType", "ColorStartMaxR", 0x9F7C1FC8},
    {"ProcParticleType", "ColorStartMaxG", 0xF2A1FB23},
    {"ProcParticleType", "ColorStartMaxB", 0x82CB0FAC},
    {"ProcParticleType", "ColorEndR", 0x540C6194},
    {"ProcParticleType", "ColorEndG", 0x39D1857F},
    {"ProcParticleType", "ColorEndB", 0x49BB71F0},
    {"ProcParticleType", "ColorEndMaxR", 0x53E7FA5F},
    {"ProcParticleType", "ColorEndMaxG", 0x3E3A1EB4},
    {"ProcParticleType", "ColorEndMaxB", 0x4E50EA3B},
    {"ProcParticleType", "DisableFog", 0xDBA768BC},
    {"ProcParticleType", "EmitDelay", 0x0206F9EF},
    {"ProcParticleType", "EmitRate", 0x930D6943},
    {"ProcParticleType", "PartLifetime", 0x28B49F50},
    {"ProcParticleType", "SysLifetime", 0xE81AD63C},
    {"ProcParticleType", "LocMinX", 0x89419FC1},
    {"ProcParticleType", "LocMinY", 0xFE46AF57},
    {"ProcParticleType", "LocMinZ", 0x674FFEED},
    {"ProcParticleType", "LocMaxX", 0x9BCA7BAE},
    {"ProcParticleType", "LocMaxY", 0xECCD4B38},
    {"ProcParticleType", "LocMaxZ", 0x75C41A82},
    {"ProcParticleType", "PartAccelX", 0x36356113},
    {"ProcParticleType", "PartAccelY", 0x41325185},
    {"ProcParticleType", "PartAccelZ", 0xD83B003F},
    {"ProcParticleType", "VelMinX", 0x6924E8F6},
    {"ProcParticleType", "VelMinY", 0x1E23D860},
    {"ProcParticleType", "VelMinZ", 0x872A89DA},
    {"ProcParticleType", "VelMaxX", 0x7BAF0C99},
    {"ProcParticleType", "VelMaxY", 0x0CA83C0F},
    {"ProcParticleType", "VelMaxZ", 0x95A16DB5},
    {"ProcParticleType", "SizeMinWidth", 0xF9871A82},
    {"ProcParticleType", "SizeMinHeight", 0x5D5FA705},
    {"ProcParticleType", "SizeMaxWidth", 0x1FE7B563},
    {"ProcParticleType", "SizeMaxHeight", 0x8AB41544},
    {"ProcParticleType", "SizeEndScale", 0x2E027C74},
    {"ProcParticleType", "SizeEndScaleY", 0x97F3B184},
    {"ProcParticleType", "SpinEndRatio", 0xA553BFF7},
    {"ProcParticleType", "RotOffsetMin", 0x369C6B6E},
    {"ProcParticleType", "RotOffsetMax", 0x0A915437},
    {"ProcParticleType", "PivotOffsetX", 0x5F4918A9},
    {"ProcParticleType", "PivotOffsetY", 0x284E283F},
    {"ProcParticleType", "FadeInStop", 0x806CB369},
    {"ProcParticleType", "FadeOutStart", 0xBDED10EA},
    {"ProcParticleType", "DepthBias", 0xEB145173},
    {"ProcParticleType", "OrientEmitter", 0xDA4B9471},
    {"ProcParticleType", "IndexUVType", 0xA917C65A},
    {"ProcParticleType", "HorizCount", 0x35E54C50},
    {"ProcParticleType", "VertCount", 0x16349023},
    {"ProcParticleType", "UVAnimRate", 0x93824A38},
    {"ProcParticleType", "AxisType", 0xC3B360D0},
    {"ProcParticleType", "AxisX", 0x2B9E0DCB},
    {"ProcParticleType", "AxisY", 0x5C993D5D},
    {"ProcParticleType", "AxisZ", 0xC5906CE7},
    {"ProcParticleType", "NearClip", 0xEC5767E1},
    {"ProcParticleType", "NearFade", 0x0B229E26},
    {"ProcParticleType", "FarClip", 0xD65B9428},
    {"ProcParticleType", "FarFade", 0x312E6DEF},
    {"ProcParticleType", "HeightMinClip", 0x8F7BF37C},
    {"ProcParticleType", "HeightMinFade", 0x680E0ABB},
    {"ProcParticleType", "HeightMaxClip", 0x8C881333},
    {"ProcParticleType", "HeightMaxFade", 0x6BFDEAF4},
    {"ProcParticleType", "TrailLength", 0x2EE5782E},
    {"ProcParticleType", "TrailSpace", 0xDEE8DA06},
    {"ProcParticleType", "NoiseFreq", 0xED5A95DF},
    {"ProcParticleType", "AccelEndRatioX", 0xE4A7BB50},
    {"ProcParticleType", "AccelEndRatioY", 0x93A08BC6},
    {"ProcParticleType", "AccelEndRatioZ", 0x0AA9DA7C},
    {"ProcParticleType", "VelEndRatioX", 0xADCCE5FB},
    {"ProcParticleType", "VelEndRatioY", 0xDACBD56D},
    {"ProcParticleType", "VelEndRatioZ", 0x43C284D7},
    {"ProcParticleType", "WorldAccel", 0x5081A8FE},
    {"ProcParticleType", "StateBased", 0xE5F27AF5},
    {"ProcParticleType", "PreRoll", 0x064220D2},
    {"ProcParticleType", "FogMultiplier", 0x3978BACB},
    {"MeshParticleType", "ObjectType", 0xE9915EB8},
    {"MeshParticleType", "Priority", 0x9BD0BE71},
    {"MeshParticleType", "MaxParticles", 0x09705392},
    {"MeshParticleType", "Mesh", 0x415D9568},
    {"MeshParticleType", "FileName", 0x654F240D},
    {"MeshParticleType", "SystemLife", 0x76712131},
    {"MeshParticleType", "SystemLifeVariance", 0x2DF8AAB0},
    {"MeshParticleType", "ParticleLife", 0x4AA286CF},
    {"MeshParticleType", "ParticleLifeVariance", 0xB56E7A2E},
    {"MeshParticleType", "EmitDelay", 0x0206F9EF},
    {"MeshParticleType", "EmitRate", 0x930D6943},
    {"MeshParticleType", "StartBoxX", 0x12756D70},
    {"MeshParticleType", "StartBoxY", 0x65725DE6},
    {"MeshParticleType", "StartBoxZ", 0xFC7B0C5C},
    {"MeshParticleType", "StartBoxWidth", 0x281FC234},
    {"MeshParticleType", "StartBoxHeight", 0x7F8C2964},
    {"MeshParticleType", "StartBoxDepth", 0x5EA69B72},
    {"MeshParticleType", "StartDirX", 0xC97CA694},
    {"MeshParticleType", "StartDirY", 0xBE7B9602},
    {"MeshParticleType", "StartDirZ", 0x2772C7B8},
    {"MeshParticleType", "StartDirVariance", 0x2691E48A},
    {"MeshParticleType", "StartSpeed", 0xE326CFFB},
    {"MeshParticleType", "StartSpeedVariance", 0x9D6CBC2A},
    {"MeshParticleType", "AccelX", 0x6023D9BC},
    {"MeshParticleType", "AccelY", 0x1724E92A},
    {"MeshParticleType", "AccelZ", 0x8E2DB890},
    {"MeshParticleType", "Drag", 0xCD770255},
    {"MeshParticleType", "StartYaw", 0xD3A12CA9},
    {"MeshParticleType", "StartYawVariance", 0x1AB368FD},
    {"MeshParticleType", "DeltaYaw", 0x306FC232},
    {"MeshParticleType", "DeltaYawVariance", 0x7F50DFDB},
    {"MeshParticleType", "StartPitch", 0xCB9F8FD4},
    {"MeshParticleType", "StartPitchVariance", 0x35459FD1},
    {"MeshParticleType", "DeltaPitch", 0x1E98F0B4},
    {"MeshParticleType", "DeltaPitchVariance", 0xA39E5F39},
    {"MeshParticleType", "StartRoll", 0x4D76190F},
    {"MeshParticleType", "StartRollVariance", 0xEDC7B9E5},
    {"MeshParticleType", "DeltaRoll", 0x2A489D2D},
    {"MeshParticleType", "DeltaRollVariance", 0x3FAFDFAF},
    {"MeshParticleType", "StartScale", 0x00461489},
    {"MeshParticleType", "StartScaleVariance", 0xBD5DCF2D},
    {"MeshParticleType", "EndScale", 0xA7169489},
    {"MeshParticleType", "EndScaleVariance", 0xFBC26EAE},
    {"MeshParticleType", "StartColorRed", 0x103257E7},
    {"MeshParticleType", "StartColorGreen", 0x73656DEF},
    {"MeshParticleType", "StartColorBlue", 0xDDB570D6},
    {"MeshParticleType", "StartColorAlpha", 0x731FBAA4},
    {"MeshParticleType", "EndColorRed", 0x40DA9EFF},
    {"MeshParticleType", "EndColorGreen", 0x13C6DF4A},
    {"MeshParticleType", "EndColorBlue", 0xCE890049},
    {"MeshParticleType", "EndColorAlpha", 0x13BC0801},
    {"ProjectorType", "ObjectType", 0xE9915EB8},
    {"ProjectorType", "TextureName", 0x81728B86},
    {"ProjectorType", "Type", 0x2CECF817},
    {"ProjectorType", "Width", 0x4DDB6A2B},
    {"ProjectorType", "Height", 0xF2E1E039},
    {"ProjectorType", "Near", 0xD67EB32F},
    {"ProjectorType", "Far", 0x49BB6296},
    {"DecalType", "ObjectType", 0xE9915EB8},
    {"DecalType", "decal", 0xD41B234D},
    {"DecalType", "width", 0x8C1A452F},
    {"DecalType", "height", 0xF54DE50F},
    {"DecalType", "minVariance", 0x970FC046},
    {"DecalType", "maxVariance", 0x5B02BB49},
    {"DecalType", "maxRotation", 0x30B1419E},
    {"DecalType", "horizCount", 0x7AB84F80},
    {"DecalType", "vertCount", 0x94C51280},
    {"StripType", "ObjectType", 0xE9915EB8},
    {"StripType", "strip", 0x2F424725},
    {"StripType", "width", 0x8C1A452F},
    {"StripType", "height", 0xF54DE50F},
    {"StripType", "maxStrips", 0x6EA8B1AA},
    {"StripType", "lifetime", 0x3DE73088},
    {"BillboardType", "TextureName", 0x81728B86},
    {"BillboardType", "RenderType", 0x24842ADA},
    {"BillboardType", "Alpha", 0x1121166E},
    {"BillboardType", "ColorR", 0x897BD6F7},
    {"BillboardType", "ColorG", 0xE4A6321C},
    {"BillboardType", "ColorB", 0x94CCC693},
    {"BillboardType", "DisableFog", 0xDBA768BC},
    {"BillboardType", "SizeWidth", 0xF9AA5E37},
    {"BillboardType", "SizeHeight", 0xE654CD42},
    {"BillboardType", "AxisType", 0xC3B360D0},
    {"BillboardType", "NearClip", 0xEC5767E1},
    {"BillboardType", "NearFade", 0x0B229E26},
    {"BillboardType", "FarClip", 0xD65B9428},
    {"BillboardType", "FarFade", 0x312E6DEF},
    {"GlareType", "TextureName", 0x81728B86},
    {"GlareType", "Radius", 0x3CD06B6C},
    {"GlareType", "FadeDistStart", 0xEF5BE371},
    {"GlareType", "FadeDistEnd", 0xF0BB7D16},
    {"GlareType", "FadeAngleStart", 0x023001B2},
    {"GlareType", "FadeAngleEnd", 0x47AC0671},
};

}  // namespace

// The span points at a constant table with static lifetime, so callers may keep it.
std::span<const StreamFieldName> RendererFieldNames() { return kRendererFieldNames; }

// Searches the rows in order and returns the first exact match of both names. Asking for "width"
// under ProjectorType gives 0, since that type has only "Width". The 0 is an ordinary return
// value, so a caller has to check it before building a field with it.
uint32_t RendererFieldId(std::string_view type, std::string_view field) {
  for (const StreamFieldName& f : kRendererFieldNames)
    if (f.type == type && f.field == field) return f.id;
  return 0;
}

// Writes the header, the type table and the resources in one pass, in the order given. Sizes are
// first written as zero and patched afterwards, because they depend on the bytes that follow. The
// type counts are written without comparing them to the resources.
std::vector<uint8_t> WriteResourceStream(const std::vector<StreamType>& types,
                                         const std::vector<StreamResource>& resources) {
  ByteWriter w;
  // Five words, with the type count after them as the sixth, make the 24-byte header. The third
  // word, at byte 8, is the placeholder for the total size.
  w.BE<uint32_t>(0x5354524D).BE<uint32_t>(1).BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(0);
  w.BE<uint32_t>(uint32_t(types.size()));
  for (const StreamType& t : types) w.BE(t.type).BE(t.count);
  for (const StreamResource& r : resources) {
    // Remembers where this resource starts; both the place of its size word and the size itself
    // are measured from here.
    const size_t at = w.Size();
    // A 20-byte resource header: id, type, size placeholder at +8, a zero word and the field
    // count. A resource without fields consists of this header alone.
    w.BE(r.id).BE(r.type).BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(uint32_t(r.fields.size()));
    for (const StreamField& f : r.fields) {
      w.BE(f.id).BE(f.type).BE<uint32_t>(uint32_t(f.value.size())).Bytes(f.value);
      // Only asset values can be left unaligned by the helpers, as texts pad themselves and the
      // others are whole words. A 5-byte asset records size 5 and is followed by 3 filler bytes. A
      // field built by hand with another type code gets no filler, so its value must already be a
      // multiple of 4 long.
      if (f.type == kStreamAsset) w.Align(4);
    }
    // Must come after the last field's filler, as the size covers the resource header, the field
    // headers, the values and the padding. One int field gives 20 + 12 + 4 = 36.
    w.PatchBE<uint32_t>(at + 8, uint32_t(w.Size() - at));
  }
  // The total includes the header itself: one type entry and that 36-byte resource make 24 + 8 +
  // 36 = 68.
  w.PatchBE<uint32_t>(8, uint32_t(w.Size()));
  return w.Take();
}

// Counts the resources per type, then hands over to the other overload. Resources of types A, B, A
// give the entries {A, 2} and {B, 1}, while the resources themselves keep their order and are not
// grouped. An empty list gives a stream of just the 24-byte header with a type count of 0.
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
    // Reached with found still false only for a type's first resource, which therefore starts its
    // count at 1.
    if (!found) types.push_back({r.type, 1});
  }
  return WriteResourceStream(types, resources);
}

}  // namespace tools
