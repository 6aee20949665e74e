#pragma once
// World geometry primitives: a primitive of any of the fourteen world members from a short
// description, with its fields bound as world models bind them (own data, the model's
// variables in the scratch room, or the engine's variables by name).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/modelfile.h"

namespace tools {

inline constexpr const char* kComputationIndexVariable = "ComputationIndex::ComputationIndex";

// One vertex in the world formats: positions u16 with 6 fraction bits, colours RGBA8, normals
// s8 with 6 fraction bits, texture coordinates s16 with 10 fraction bits.
struct WorldVertex {
  uint16_t position[3] = {};
  uint8_t colour[4] = {255, 255, 255, 255};
  int8_t normal[3] = {0, 0, 64};
  int16_t uv[3][2] = {};
};

struct WorldGeoPrimDesc {
  std::string member;  // "Qrv3_Cpt_Texture1"
  std::vector<WorldVertex> vertices;
  // Empty: the member's default pcode (the vertices drawn with generated indices).
  std::vector<uint8_t> pcode;
  // Written into the file and named by the pcode's opcode 7 at `displayListWord`.
  std::vector<uint8_t> displayList;
  uint32_t displayListWord = 0;
  float offset[3] = {};
  float renderFlags[4] = {};
  uint32_t fixedAlphaBlend[4] = {};
  std::vector<uint8_t> state;  // 60 bytes; empty: the default state
  // Fields bound to a variable of the model: {field name, offset of the variable's data in the
  // scratch room}. A model-variable field not listed is null.
  std::vector<std::pair<std::string, uint32_t>> modelVariables;
  // Any field given whole, in place of what the writer would make of it.
  std::vector<std::pair<std::string, ModelFieldDesc>> fields;
};

// The member's fields in slot order; empty for a name that is no world member.
std::vector<std::string> WorldMemberFields(const std::string& member);
// The slot of `field` in the member; -1 when it has none.
int WorldFieldSlot(const std::string& member, const std::string& field);
// The fourteen member names.
std::vector<std::string> WorldMemberNames();

// The primitive; its render method is the member's name whether or not it is one.
ModelPrimDesc WorldGeoPrim(const WorldGeoPrimDesc& desc);

// A model variable whose data lies at `scratch` in the scratch room.
ModelVariableDesc ScratchVariable(const std::string& name, uint32_t scratch);

// The 60 bytes of a default geoprim state (triangles, depth test less-or-equal, no blending,
// alpha test greater than 16).
std::vector<uint8_t> DefaultGeoPrimState();

}  // namespace tools
