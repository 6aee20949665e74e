/*
 * Describes render methods by a table of their fields and vertex arrays, and builds model
 * primitives and display lists from that table. MemberGeoPrim walks a member's field names in slot
 * order and lets FieldOf find or generate the data for each one. MemberDisplayList walks the same
 * member's arrays to emit matching indices, and DisplayListPCode writes the small program that
 * names the display list's size and its 8-bit attributes. The order of fields and arrays in the
 * table therefore decides the output, and a lookup of an unknown member gives an empty or partial
 * result rather than an error.
 */
#include "writers/membergeoprim.h"

#include <cmath>
#include <sstream>

#include "corelib/byteorder.h"
#include "writers/geoprim_local.h"
#include "writers/worldgeoprim.h"

namespace tools {

namespace {

// How one array element is encoded. The first four are written component by component, the two
// colour formats are packed whole, and kLit marks a buffer for which no vertex data is generated
// here.
enum class Fmt : uint8_t { kU16, kS16, kS8, kF32, kRGBA8, kRGB565, kLit };

// One vertex attribute that a member indexes. A lit-colour entry supplies no field data, yet it
// still takes an index per vertex in the display list, so leaving it out of the table would shift
// every index after it.
struct Array {
  const char* field;      // "" for the lit-colour buffer
  const char* attribute;  // POS, NRM, CLR0, CLR1, TEX0 ...
  Fmt format;
  // Used by the fixed-point formats only: with 8 bits 1.0 is stored as 256, with 10 bits as 1024.
  int fractionBits;
  int stride;
};

// A render method's layout: the slots of its primitive and the arrays its display list indexes.
// The two lists are ordered independently; an array finds its slot by field name.
struct Member {
  const char* name;
  const char* fields;  // separated by spaces, in slot order
  // When set, each vertex in the display list starts with one matrix index byte, ahead of the
  // array indices.
  bool directMatrixIndex;
  std::vector<Array> arrays;  // in the member's attribute order
};

const std::vector<Member>& Members() {
  // Built on the first call and never changed afterwards, so the pointers that Find returns stay
  // valid. Adjacent string literals join with nothing between them; the space that ends each
  // continued line of field names keeps two names from fusing into one and moving every later
  // slot.
  static const std::vector<Member> members = {
      {"Qrv3_Msh_Color",
       "Parameters MVMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours DirectNormals State Offset "
       "RenderFlags FixedAlphaBlend FogTexture FogParams ComputationIndex",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Refractive",
       "Parameters MVMatrix ViewMatrix LightSources Coordinates Colours Normals UV State RefractiveTexture "
       "ProjTextureMatrix RefractiveParams RefractiveIndexParams RenderFlags ComputationIndex GeomName_MatAnim0",
       false,
       {{"Coordinates", "POS", Fmt::kS16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Refractive_Falloff",
       "Parameters MVMatrix ViewMatrix LightSources Coordinates Colours Normals UV State RefractiveTexture "
       "ProjTextureMatrix RefractiveParams RefractiveIndexParams RenderFlags ComputationIndex GeomName_MatAnim0",
       false,
       {{"Coordinates", "POS", Fmt::kS16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Refractive_Texture1",
       "Parameters MVMatrix ModelMatrix IrradBlock Coordinates VtxColours UV DirectNormals State BaseTexture "
       "RefractiveTexture ProjTextureMatrix RefractiveParams RefractiveIndexParams RenderFlags FixedAlphaBlend "
       "ComputationIndex GeomName_MatAnim0",
       false,
       {{"Coordinates", "POS", Fmt::kS16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Refractive_Texture1Lightmap",
       "Parameters MVMatrix ViewMatrix ProjTextureMatrix LightSources Coordinates Colours Normals UV UV1 State Texture "
       "Texture1 RefractiveTexture RenderFlags ComputationIndex GeomName_MatAnim0 GeomName_MatAnim1 TimeStamp "
       "RefractiveParams RefractiveIndexParams",
       false,
       {{"Coordinates", "POS", Fmt::kS16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Texture1",
       "Parameters MVMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours UV DirectNormals State "
       "Texture Offset RenderFlags FixedAlphaBlend FogTexture FogParams ComputationIndex GeomName_MatAnim0",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Texture1AnimUV",
       "Parameters MVMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours UV DirectNormals State "
       "Texture Offset RenderFlags FixedAlphaBlend FogTexture FogParams ComputationIndex GeomName_MatAnim0",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Texture1Lightmap",
       "Parameters MVMatrix ViewMatrix LightSources Coordinates Colours Normals UV UV1 State Texture Texture1 Offset "
       "RenderFlags ComputationIndex GeomName_MatAnim0 GeomName_MatAnim1",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Texture2",
       "Parameters MVMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours UV UV1 DirectNormals State "
       "Texture Texture1 Offset RenderFlags FixedAlphaBlend FogTexture FogParams ComputationIndex GeomName_MatAnim0 "
       "GeomName_MatAnim1",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Texture2AnimUV",
       "Parameters MVMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours UV UV1 DirectNormals State "
       "Texture Texture1 Offset RenderFlags FixedAlphaBlend FogTexture FogParams ComputationIndex GeomName_MatAnim0 "
       "GeomName_MatAnim1",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Texture2Lightmap",
       "Parameters MVMatrix ViewMatrix LightSources Coordinates Colours Normals UV UV1 UV2 State Texture Texture1 "
       "Texture2 Offset RenderFlags FixedAlphaBlend ComputationIndex GeomName_MatAnim0 GeomName_MatAnim1 "
       "GeomName_MatAnim2",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4},
        {"UV2", "TEX2", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Texture1Envmap",
       "Parameters MVMatrix ViewMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours Normals UV "
       "DirectNormals State Texture Texture1 SplayTexture Offset RenderFlags FixedAlphaBlend FogTexture FogParams "
       "ComputationIndex GeomName_MatAnim0 EnvMapType",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Texture2Envmap",
       "Parameters MVMatrix ViewMatrix ModelMatrix IrradBlock GlobalColorScale Coordinates VtxColours Normals UV UV1 "
       "DirectNormals State Texture Texture1 Texture2 SplayTexture Offset RenderFlags FixedAlphaBlend FogTexture "
       "FogParams ComputationIndex GeomName_MatAnim0 GeomName_MatAnim1 EnvMapType",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"VtxColours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Qrv3_Msh_Falloff_Texture1",
       "Parameters MVMatrix ViewMatrix LightSources GlobalColorScale Coordinates Colours Normals UV State Texture "
       "Offset RenderFlags FixedAlphaBlend FalloffCoefficient StartFalloffColor EndFalloffColor FogTexture FogParams "
       "ComputationIndex GeomName_MatAnim0",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Falloff_Texture2",
       "Parameters MVMatrix ViewMatrix LightSources GlobalColorScale Coordinates Colours Normals UV UV1 State Texture "
       "Texture1 Offset RenderFlags FixedAlphaBlend FalloffCoefficient StartFalloffColor EndFalloffColor FogTexture "
       "FogParams ComputationIndex GeomName_MatAnim0 GeomName_MatAnim1",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"UV1", "TEX1", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Falloff_Texture1Envmap",
       "Parameters MVMatrix ViewMatrix ModelMatrix LightSources GlobalColorScale Coordinates Colours Normals UV State "
       "Texture Texture1 SplayTexture Offset RenderFlags FixedAlphaBlend EnvMapType FalloffCoefficient "
       "StartFalloffColor EndFalloffColor FogTexture FogParams ComputationIndex GeomName_MatAnim0 GeomName_MatAnim1",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"Normals", "NRM", Fmt::kS8, 6, 3},
        {"UV", "TEX0", Fmt::kS16, 10, 4}}},
      {"Qrv3_Msh_Glow",
       "Parameters MVMatrix ViewMatrix Offset LightSources Coordinates Colours State ComputationIndex",
       false,
       {{"Coordinates", "POS", Fmt::kU16, 8, 6}, {"Colours", "CLR0", Fmt::kRGBA8, 0, 4}}},
      {"Qrv3_Skin_LitTextureObjectFog",
       "Parameters PalletMatrix Weights MVMatrix ModelMatrix IrradBlock QRVCharacterAlpha Coordinates UV Texture State "
       "DirectNormals MtxIndices NrmMatrices FogTexture FogParams ComputationIndex GeomName_StqAdjust",
       true,
       {{"Coordinates", "POS", Fmt::kS16, 10, 6}, {"UV", "TEX0", Fmt::kS16, 10, 4}, {"", "CLR0", Fmt::kLit, 0, 4}}},
      {"Qrv3_PlayerSkin_LitTextureObjectFog",
       "Parameters PalletMatrix Weights MVMatrix ModelMatrix IrradBlock QRVCharacterAlpha Coordinates UV VtxColours "
       "Texture State DirectNormals MtxIndices NrmMatrices FogTexture FogParams ComputationIndex GeomName_StqAdjust",
       true,
       {{"Coordinates", "POS", Fmt::kS16, 10, 6},
        {"UV", "TEX0", Fmt::kS16, 10, 4},
        {"VtxColours", "CLR0", Fmt::kRGB565, 0, 2},
        {"", "CLR1", Fmt::kLit, 0, 4}}},
      {"Particle",
       "Parameters MVMatrix ViewMatrix Coordinates Normals UV Texture State",
       false,
       {{"Coordinates", "POS", Fmt::kF32, 0, 12},
        {"Normals", "NRM", Fmt::kS16, 14, 6},
        {"UV", "TEX0", Fmt::kF32, 0, 8}}},
      {"TextureVyx",
       "Parameters MVMatrix State Texture GeomName_TextureMatrix Coordinates ColourModulator ColourTranslate "
       "MatDiffuseColour",
       false,
       {{"Coordinates", "POS", Fmt::kS16, 3, 6}}},
      {"GouraudVyx",
       "Parameters MVMatrix State Coordinates ColourModulator ColourTranslate MatDiffuseColour",
       false,
       {{"Coordinates", "POS", Fmt::kS16, 3, 6}}},
      // The immediate drawers' members, whose arrays the pcode copies into the volatile buffer.
      {"SingleDrawGouraud",
       "Parameters MVMatrix Coordinates Colours State",
       false,
       {{"Coordinates", "POS", Fmt::kF32, 0, 12}, {"Colours", "CLR0", Fmt::kRGBA8, 0, 4}}},
      {"SingleDrawTexture",
       "Parameters MVMatrix Coordinates Colours UV Texture State",
       false,
       {{"Coordinates", "POS", Fmt::kF32, 0, 12},
        {"Colours", "CLR0", Fmt::kRGBA8, 0, 4},
        {"UV", "TEX0", Fmt::kF32, 0, 8}}},
  };
  return members;
}

// A linear search by exact name. Null means the member is not in the table, and callers must check
// for it.
const Member* Find(const std::string& name) {
  for (const Member& m : Members())
    if (name == m.name) return &m;
  return nullptr;
}

// The number by which the index8 lists and the pcode name an attribute. TEX0 gives 16 and TEX2
// gives 18. Any name not matched above is taken as TEXk, so a new attribute needs its own case or
// a digit as its fourth character.
int SwitchOf(const std::string& attribute) {
  if (attribute == "POS") return 10;
  if (attribute == "NRM") return 11;
  if (attribute == "CLR0") return 14;
  if (attribute == "CLR1") return 15;
  return 16 + (attribute[3] - '0');  // TEXk
}

// A value in fixed point with `bits` fraction bits, rounded and held in range.
int32_t Fixed(float v, int bits, int32_t lo, int32_t hi) {
  // The scaling is done in double, so large inputs do not overflow before they are clamped. For
  // example, 1.5 with 8 bits gives 384, and -1.0 with a lower limit of 0 gives 0.
  const double scaled = std::nearbyint(double(v) * double(1 << bits));
  // Written as a negated comparison so that NaN also ends up at `lo`; casting NaN to an integer
  // would be undefined.
  if (!(scaled >= lo)) return lo;
  return scaled > hi ? hi : int32_t(scaled);
}

// Appends one component in big-endian order. The format decides how many bytes are added, so the
// components of a vertex must all use the same one to keep the array evenly spaced.
void PutComponent(std::vector<uint8_t>& out, float v, Fmt format, int bits) {
  uint8_t b[4];
  switch (format) {
    case Fmt::kU16:
      corelib::StoreBE<uint16_t>(b, uint16_t(Fixed(v, bits, 0, 65535)));
      out.insert(out.end(), b, b + 2);
      return;
    case Fmt::kS16:
      // The signed value passes through int16_t to keep its two's complement bits: -0.5 with 8
      // fraction bits is -128, written as FF 80.
      corelib::StoreBE<uint16_t>(b, uint16_t(int16_t(Fixed(v, bits, -32768, 32767))));
      out.insert(out.end(), b, b + 2);
      return;
    case Fmt::kS8:
      out.push_back(uint8_t(int8_t(Fixed(v, bits, -128, 127))));
      return;
    case Fmt::kF32:
      corelib::StoreBE<float>(b, v);
      out.insert(out.end(), b, b + 4);
      return;
    // Colours are packed by VertexArray and lit buffers have no data, so neither adds any bytes
    // here.
    default:
      return;
  }
}

// Encodes one attribute of all vertices back to back, in vertex order. The colour formats are
// tested before the attribute name because they take the vertex colour as a unit; for the others
// the name chooses which vertex member is read.
std::vector<uint8_t> VertexArray(const Array& a, const std::vector<MemberVertex>& vertices) {
  std::vector<uint8_t> out;
  const std::string attribute = a.attribute;
  for (const MemberVertex& v : vertices) {
    if (a.format == Fmt::kRGBA8) {
      out.insert(out.end(), v.colour, v.colour + 4);
    } else if (a.format == Fmt::kRGB565) {
      // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha. Colour 255, 128, 0
      // gives 31, 32 and 0, which pack to 0xFC00, stored high byte first.
      const uint16_t c = uint16_t((v.colour[0] >> 3) << 11 | (v.colour[1] >> 2) << 5 | v.colour[2] >> 3);
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c));
    } else if (attribute == "POS") {
      for (float c : v.position) PutComponent(out, c, a.format, a.fractionBits);
    } else if (attribute == "NRM") {
      for (float c : v.normal) PutComponent(out, c, a.format, a.fractionBits);
    } else {
      const int k = attribute[3] - '0';
      // TEX0 to TEX2 read their own coordinate set; a higher number falls back to set 0.
      for (float c : v.uv[k < 3 ? k : 0]) PutComponent(out, c, a.format, a.fractionBits);
    }
  }
  return out;
}

// The normals the processor lights by: three signed bytes per vertex, unit length 64.
std::vector<uint8_t> DirectNormals(const std::vector<MemberVertex>& vertices) {
  std::vector<uint8_t> out;
  for (const MemberVertex& v : vertices)
    for (float c : v.normal) PutComponent(out, c, Fmt::kS8, 6);
  return out;
}

// A negative value means "use the real vertex count". Zero is a valid override and is kept.
uint32_t OrCount(int64_t given, size_t vertices) { return given < 0 ? uint32_t(vertices) : uint32_t(given); }

// Finds the contents of one field. The first match wins: data given by the caller, then an
// external binding, then a model variable, and only then data generated from the description. A
// caller can thus replace even the generated fields, such as "Parameters" or a vertex array.
ModelFieldDesc FieldOf(const Member& m, const MemberGeoPrimDesc& desc, const std::string& field) {
  for (const auto& [name, given] : desc.fields)
    if (name == field) return given;
  ModelFieldDesc bound;
  for (const auto& [name, external] : desc.external)
    if (name == field) {
      bound.external = external;
      return bound;
    }
  for (const auto& [name, scratch] : desc.modelVariables)
    if (name == field) {
      bound.scratch = int64_t(scratch);
      return bound;
    }
  const uint32_t count = uint32_t(desc.vertices.size());
  if (field == "Parameters") {
    // Big-endian words: the drawn count, the lit count and two zeros. Three vertices with neither
    // count overridden give 3, 3, 0, 0.
    std::vector<uint8_t> words(16, 0);
    corelib::StoreBE<uint32_t>(words.data(), OrCount(desc.drawnVertices, desc.vertices.size()));
    corelib::StoreBE<uint32_t>(words.data() + 4, OrCount(desc.litVertices, desc.vertices.size()));
    return OwnField(1, words);
  }
  // An empty state counts as not given and is replaced by the default one.
  if (field == "State") return OwnField(1, desc.state.empty() ? DefaultGeoPrimState() : desc.state);
  if (field == "Offset") {
    // The three floats fill bytes 0 to 11; the fourth word stays zero.
    std::vector<uint8_t> bytes(16, 0);
    for (int i = 0; i < 3; ++i) corelib::StoreBE<float>(bytes.data() + 4 * i, desc.offset[i]);
    return OwnField(1, bytes);
  }
  // Vertex arrays are passed with the vertex count as their element count, unlike the
  // single-element fields above. An array is reached through its field name, so the same attribute
  // can live in "Colours" for one member and in "VtxColours" for another.
  for (const Array& a : m.arrays)
    if (field == a.field) return OwnField(count, VertexArray(a, desc.vertices));
  if (field == "DirectNormals") return OwnField(count, DirectNormals(desc.vertices));
  // Anything else: null unless given.
  return bound;
}

}  // namespace

// Splits the table's field string into names, so a name's position in the result is its slot. An
// unknown member gives an empty list.
std::vector<std::string> MemberFields(const std::string& member) {
  const Member* m = Find(member);
  return m ? SplitWords(m->fields) : std::vector<std::string>{};
}

// Returns -1 for an unknown member as well as for an unknown field. In "Particle", "Coordinates"
// is slot 3, after "Parameters", "MVMatrix" and "ViewMatrix".
int MemberFieldSlot(const std::string& member, const std::string& field) {
  const std::vector<std::string> fields = MemberFields(member);
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == field) return int(i);
  return -1;
}

// Names come in table order, which lets a caller go through all the members and look each one up
// with the other functions.
std::vector<std::string> MemberNames() {
  std::vector<std::string> names;
  for (const Member& m : Members()) names.push_back(m.name);
  return names;
}

// Counts the array indices of one display list vertex, lit buffers included; the direct matrix
// index byte of skinned members is not counted. "Qrv3_Msh_Texture1" gives 4, an unknown member 0.
int MemberIndexCount(const std::string& member) {
  const Member* m = Find(member);
  return m ? int(m->arrays.size()) : 0;
}

// The method name, pcode and display list are copied without being checked against the member. An
// unknown member yields a primitive with these settings but no fields added from the table.
ModelPrimDesc MemberGeoPrim(const MemberGeoPrimDesc& desc) {
  ModelPrimDesc prim;
  prim.renderMethod = desc.member;
  prim.pcode = desc.pcode;
  prim.displayList = desc.displayList;
  prim.displayListWord = desc.displayListWord;
  // Fields are appended in table order, one for each name, even when FieldOf has nothing to bind.
  // Skipping an unbound field would move the later ones into the wrong slots.
  if (const Member* m = Find(desc.member))
    for (const std::string& field : SplitWords(m->fields)) prim.fields.push_back(FieldOf(*m, desc, field));
  return prim;
}

// Writes a draw command whose vertices use the same index i in every array, which fits the
// parallel arrays that VertexArray makes. The output is padded with zeros to a multiple of 32
// bytes. Three "Particle" vertices with 16-bit indices take 3 + 3 * 6 = 21 bytes and are padded to
// 32.
std::vector<uint8_t> MemberDisplayList(const std::string& member, uint8_t code, uint32_t count,
                                       const std::vector<int>& index8, const std::vector<uint8_t>& matrixIndices) {
  // The header is the command code and then the vertex count in 16 bits, high byte first.
  std::vector<uint8_t> out = {code, uint8_t(count >> 8), uint8_t(count)};
  const Member* m = Find(member);
  // Without a table entry the vertex layout is unknown, so only the unpadded 3-byte header is
  // returned.
  if (!m) return out;
  for (uint32_t i = 0; i < count; ++i) {
    // Vertices beyond the end of the given matrix indices use index 0, so the list may be shorter
    // than the count or empty.
    if (m->directMatrixIndex) out.push_back(i < matrixIndices.size() ? matrixIndices[i] : 0);
    for (const Array& a : m->arrays) {
      bool bytes = false;
      // An attribute named in index8 gets a one-byte index, which can address vertices 0 to 255;
      // the others get two bytes, high byte first.
      for (int s : index8) bytes = bytes || s == SwitchOf(a.attribute);
      if (!bytes) out.push_back(uint8_t(i >> 8));
      out.push_back(uint8_t(i));
    }
  }
  while (out.size() % 32 != 0) out.push_back(0);
  return out;
}

// Builds the pcode that goes with a display list: one size operation, a pair for each 8-bit
// attribute and two closing zeros. The index8 numbers are those that MemberDisplayList takes, and
// both calls need the same list so that the declared index widths match the bytes written. Size 32
// with attribute 10 gives 7 0 0 0 0 0 0 0 32 8 10 0 0.
std::vector<uint8_t> DisplayListPCode(uint32_t size, const std::vector<int>& index8) {
  // The size takes the last four bytes in big-endian order, so 0x120 is written as 0, 0, 1, 0x20.
  std::vector<uint8_t> pcode = {
      7, 0, 0, 0, 0, uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
  for (int s : index8) pcode.insert(pcode.end(), {8, uint8_t(s)});
  pcode.insert(pcode.end(), {0, 0});
  return pcode;
}

}  // namespace tools
