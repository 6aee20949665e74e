/*
 * Describes the primitives of world models. A constant table gives the fields of each member in
 * slot order, and WorldGeoPrim walks that list and binds one field after another. For each field
 * FieldOf tries the caller's own value first, then an engine variable, then a model variable in
 * the scratch room, and last builds data that the primitive owns. Multi-byte values in that data
 * are big-endian.
 */
#include "writers/worldgeoprim.h"

#include <sstream>

#include "corelib/byteorder.h"
#include "writers/geoprim_local.h"

namespace tools {

namespace {

// One member and its field list, where the position of a name is its slot. A list starting with
// '=' instead names the entry whose layout it shares, so that layout is kept in one place.
struct WorldMemberField {
  const char* member;
  const char* fields;  // separated by spaces, in slot order
};

// Slots differ between members: State is slot 7 in Qrv3_Cpt_Color, but 8 in Qrv3_Cpt_Texture1,
// where UV comes before it, and 9 in Qrv3_Cpt_Texture1Lightmap with UV and UV1. Inserting a name
// therefore moves every later slot of that member and of the entries that share its list.
constexpr WorldMemberField kMembers[] = {
    {"Qrv3_Cpt_Color",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals State Offset RenderFlags FixedAlphaBlend "
     "ProjInfo GeomName_ProjectiveTexture GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture "
     "FadeParams GeomName_ActiveLights GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Texture1",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV State GeomName_Texture ProjInfo "
     "GeomName_ProjectiveTexture GeomName_TextureProjectionMatrix Offset RenderFlags FixedAlphaBlend FogTexture "
     "FogParams FadeTexture FadeParams GeomName_ActiveLights GeomName_MatAnim0 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Texture1OneBitAlpha", "=Qrv3_Cpt_Texture1"},
    {"Qrv3_Cpt_Texture1AnimUV", "=Qrv3_Cpt_Texture1"},
    {"Qrv3_Cpt_Texture1Lightmap",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV UV1 State GeomName_Texture "
     "GeomName_Texture1 Offset RenderFlags FixedAlphaBlend ProjInfo GeomName_ProjectiveTexture "
     "GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture FadeParams GeomName_ActiveLights "
     "GeomName_MatAnim0 GeomName_MatAnim1 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Texture1LightmapAnimUV", "=Qrv3_Cpt_Texture1Lightmap"},
    {"Qrv3_Cpt_Texture1Envmap",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV State GeomName_Texture GeomName_Texture1 "
     "SplayTexture Offset RenderFlags FixedAlphaBlend EnvMapType ProjInfo GeomName_ProjectiveTexture "
     "GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture FadeParams GeomName_ActiveLights "
     "GeomName_MatAnim0 GeomName_MatAnim1 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Texture2",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV UV1 State GeomName_Texture "
     "GeomName_Texture1 Offset RenderFlags FixedAlphaBlend ProjInfo GeomName_ProjectiveTexture "
     "GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture FadeParams GeomName_ActiveLights "
     "GeomName_MatAnim0 GeomName_MatAnim1 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Texture2AnimUV", "=Qrv3_Cpt_Texture2"},
    {"Qrv3_Cpt_Texture2Lightmap",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV UV1 UV2 State GeomName_Texture "
     "GeomName_Texture1 GeomName_Texture2 Offset RenderFlags FixedAlphaBlend ProjInfo GeomName_ProjectiveTexture "
     "GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture FadeParams GeomName_ActiveLights "
     "GeomName_MatAnim0 GeomName_MatAnim1 GeomName_MatAnim2 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Texture2Envmap",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV UV1 State GeomName_Texture "
     "GeomName_Texture1 GeomName_Texture2 SplayTexture Offset RenderFlags FixedAlphaBlend EnvMapType ProjInfo "
     "GeomName_ProjectiveTexture GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture FadeParams "
     "GeomName_ActiveLights GeomName_MatAnim0 GeomName_MatAnim1 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Falloff_Texture1",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV State GeomName_Texture Offset "
     "RenderFlags FixedAlphaBlend FalloffCoefficient StartFalloffColor EndFalloffColor ProjInfo "
     "GeomName_ProjectiveTexture GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture FadeParams "
     "GeomName_ActiveLights GeomName_MatAnim0 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Falloff_Texture2",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV UV1 State GeomName_Texture "
     "GeomName_Texture1 Offset RenderFlags FixedAlphaBlend FalloffCoefficient StartFalloffColor EndFalloffColor "
     "ProjInfo GeomName_ProjectiveTexture GeomName_TextureProjectionMatrix FogTexture FogParams FadeTexture "
     "FadeParams GeomName_ActiveLights GeomName_MatAnim0 GeomName_MatAnim1 GeomName_ComputationIndex"},
    {"Qrv3_Cpt_Falloff_Texture1Envmap",
     "Parameters MVMatrix ViewMatrix Lights Coordinates Colours Normals UV State GeomName_Texture GeomName_Texture1 "
     "SplayTexture Offset RenderFlags FixedAlphaBlend EnvMapType FalloffCoefficient StartFalloffColor "
     "EndFalloffColor ProjInfo GeomName_ProjectiveTexture GeomName_TextureProjectionMatrix FogTexture FogParams "
     "FadeTexture FadeParams GeomName_ActiveLights GeomName_MatAnim0 GeomName_ComputationIndex"},
};

// How world models bind a field: engine variables by these names, the model's variables in
// the scratch room, everything else as the primitive's own data.
struct EngineVariable {
  // Spelled exactly as in the kMembers lists, since the lookup compares whole names.
  const char* field;
  const char* name;
};
constexpr EngineVariable kEngineVariables[] = {
    {"MVMatrix", "QelGL::ViewPort::gpModelViewMatrix"},
    {"ViewMatrix", "QelGL::ViewPort::gpViewMatrix"},
    {"Lights", "Compartment::Lights"},
    {"SplayTexture", "CEnvmap::pSplayTexture"},
    {"ProjInfo", "CProjector::ProjectionInfo"},
    {"GeomName_ProjectiveTexture", "gQRV3ProjectorTexture"},
    {"GeomName_TextureProjectionMatrix", "gQRVProjectorMatrix"},
    {"FogTexture", "CFog::fogTexture"},
    {"FogParams", "CFog::fogParams"},
    {"FadeTexture", "Compartment::FadeTexture"},
    {"FadeParams", "Compartment::FadeParams"},
};

// Null means that the engine does not supply the field, and callers use that to go on to the other
// bindings.
const char* EngineVariableOf(const std::string& field) {
  for (const EngineVariable& e : kEngineVariables)
    if (field == e.field) return e.name;
  return nullptr;
}

// The prefix alone is not enough, because two engine variables carry it too: GeomName_Texture is a
// model variable, GeomName_ProjectiveTexture is not.
bool IsModelVariable(const std::string& field) { return field.rfind("GeomName_", 0) == 0 && !EngineVariableOf(field); }

// The result is 16 bytes whatever n is, with unused words zero, so n must not exceed 4. A single
// word 5 gives 00 00 00 05 and twelve zero bytes.
std::vector<uint8_t> Words(const uint32_t* words, int n) {
  std::vector<uint8_t> bytes(16, 0);
  for (int i = 0; i < n; ++i) corelib::StoreBE<uint32_t>(bytes.data() + 4 * i, words[i]);
  return bytes;
}

// Same layout and same limit of 4 values as Words; the three values of an offset leave the last
// word zero.
std::vector<uint8_t> Floats(const float* values, int n) {
  std::vector<uint8_t> bytes(16, 0);
  for (int i = 0; i < n; ++i) corelib::StoreBE<float>(bytes.data() + 4 * i, values[i]);
  return bytes;
}

// The vertex array of a vertex field; empty for any other field.
std::vector<uint8_t> VertexArray(const std::string& field, const std::vector<WorldVertex>& vertices) {
  std::vector<uint8_t> bytes;
  auto be16 = [&](uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  };
  // Picks the texture coordinate set by field name; -1 keeps the last branch below from running
  // for other fields.
  const int uv = field == "UV" ? 0 : field == "UV1" ? 1 : field == "UV2" ? 2 : -1;
  for (const WorldVertex& v : vertices) {
    if (field == "Coordinates") {
      for (uint16_t c : v.position) be16(c);
    } else if (field == "Colours") {
      bytes.insert(bytes.end(), v.colour, v.colour + 4);
    } else if (field == "Normals") {
      // The cast keeps the bits of a negative component, so -1 is stored as 0xff.
      for (int8_t c : v.normal) bytes.push_back(uint8_t(c));
    } else if (uv >= 0) {
      // Each vertex adds 4 bytes here, so a triangle's array is 12 bytes long.
      be16(uint16_t(v.uv[uv][0]));
      be16(uint16_t(v.uv[uv][1]));
    }
  }
  return bytes;
}

ModelFieldDesc FieldOf(const WorldGeoPrimDesc& desc, const std::string& field) {
  for (const auto& [name, given] : desc.fields)
    if (name == field) return given;
  const uint32_t count = uint32_t(desc.vertices.size());
  ModelFieldDesc bound;
  if (const char* engine = EngineVariableOf(field)) {
    bound.external = engine;
    return bound;
  }
  if (IsModelVariable(field)) {
    // There is no early exit, so the last entry wins if a name is given twice. A variable that is
    // not listed is returned with no scratch position assigned here.
    for (const auto& [name, scratch] : desc.modelVariables)
      if (name == field) bound.scratch = int64_t(scratch);
    return bound;
  }
  if (field == "Parameters") {
    // The first word is the vertex count and the rest are zero, so 6 vertices give 6, 0, 0, 0.
    const uint32_t words[] = {count};
    return OwnField(1, Words(words, 1));
  }
  // An empty state stands for the default one; a given state is passed on without a length check.
  if (field == "State") return OwnField(1, desc.state.empty() ? DefaultGeoPrimState() : desc.state);
  if (field == "Offset") return OwnField(1, Floats(desc.offset, 3));
  if (field == "RenderFlags") return OwnField(1, Floats(desc.renderFlags, 4));
  if (field == "FixedAlphaBlend") return OwnField(1, Words(desc.fixedAlphaBlend, 4));
  // An empty array means either that the field is not a vertex field or that there are no
  // vertices; both end in the zero block below.
  std::vector<uint8_t> array = VertexArray(field, desc.vertices);
  if (!array.empty()) return OwnField(count, array);
  // EnvMapType and the falloff values: 16 zero bytes unless given.
  return OwnField(1, std::vector<uint8_t>(16, 0));
}

}  // namespace

// Follows an '=' entry by looking up the name after the sign. The recursion ends after one step,
// because the entries referred to hold plain lists. An unknown member gives an empty list.
std::vector<std::string> WorldMemberFields(const std::string& member) {
  for (const WorldMemberField& m : kMembers) {
    if (member != m.member) continue;
    if (m.fields[0] == '=') return WorldMemberFields(m.fields + 1);
    return SplitWords(m.fields);
  }
  return {};
}

// Returns -1 for an unknown member as well as for a field that the member lacks, so the two cases
// look the same to a caller.
int WorldFieldSlot(const std::string& member, const std::string& field) {
  const std::vector<std::string> fields = WorldMemberFields(member);
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == field) return int(i);
  return -1;
}

// Names come in table order and include the entries that only share another's list.
std::vector<std::string> WorldMemberNames() {
  std::vector<std::string> names;
  for (const WorldMemberField& m : kMembers) names.push_back(m.member);
  return names;
}

// Fields are pushed in slot order, so a field's index in prim.fields equals its WorldFieldSlot. An
// unknown member produces a primitive without fields rather than an error.
ModelPrimDesc WorldGeoPrim(const WorldGeoPrimDesc& desc) {
  ModelPrimDesc prim;
  prim.renderMethod = desc.member;
  prim.pcode = desc.pcode;
  prim.displayList = desc.displayList;
  prim.displayListWord = desc.displayListWord;
  for (const std::string& field : WorldMemberFields(desc.member)) prim.fields.push_back(FieldOf(desc, field));
  return prim;
}

// Sets only the name and the scratch position; the other members keep their defaults.
ModelVariableDesc ScratchVariable(const std::string& name, uint32_t scratch) {
  ModelVariableDesc v;
  v.name = name;
  v.data.scratch = int64_t(scratch);
  return v;
}

std::vector<uint8_t> DefaultGeoPrimState() {
  // Primitive, depth test, blend mode, compare value, alpha test method, transparency, four
  // custom blend words, cull direction, z writes, alpha test enable, cull enable, alpha writes.
  const uint32_t words[15] = {0x90, 3, 0, 16, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
  // 15 words of 4 bytes each. Word i sits at byte 4 * i, so the depth test is at byte 4, where
  // VyxFlatRectangle overwrites it; reordering the words would break that patch.
  std::vector<uint8_t> bytes(60, 0);
  for (int i = 0; i < 15; ++i) corelib::StoreBE<uint32_t>(bytes.data() + 4 * i, words[i]);
  return bytes;
}

}  // namespace tools
