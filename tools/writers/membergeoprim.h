#pragma once
// Primitives of the mesh, skinned, particle and UI members from a member name and named field
// values: the field table in the member's order, vertex arrays in the member's own formats
// (fixed-point or float), a render state, and optionally a display list in its vertex format.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/modelfile.h"

namespace tools {

// One vertex in plain numbers; the writer converts each array to the member's format.
struct MemberVertex {
  float position[3] = {};
  float normal[3] = {0, 0, 1};  // the "Normals" array and the "DirectNormals" bytes (unit length 64)
  float uv[3][2] = {};
  uint8_t colour[4] = {255, 255, 255, 255};
};

struct MemberGeoPrimDesc {
  std::string member;  // "Qrv3_Msh_Texture1"
  std::vector<MemberVertex> vertices;
  // Parameters word 0 (vertices drawn with generated indices); -1: the number of vertices.
  int64_t drawnVertices = -1;
  // Parameters word 1: vertices whose colour the processor lights; -1: the number of vertices.
  int64_t litVertices = -1;
  // Empty: the member's default pcode.
  std::vector<uint8_t> pcode;
  // Written into the file and named by the pcode's opcode 7 at `displayListWord`.
  std::vector<uint8_t> displayList;
  uint32_t displayListWord = 0;
  float offset[3] = {};
  std::vector<uint8_t> state;  // 60 bytes; empty: the default state
  // Fields bound to an object the program registers: {field, name}.
  std::vector<std::pair<std::string, std::string>> external;
  // Fields bound to a variable of the model: {field, offset of its data in the scratch room}.
  std::vector<std::pair<std::string, uint32_t>> modelVariables;
  // Any field given whole, in place of what the writer would make of it.
  std::vector<std::pair<std::string, ModelFieldDesc>> fields;
};

// The member's fields in slot order; empty for a name that is no such member.
std::vector<std::string> MemberFields(const std::string& member);
int MemberFieldSlot(const std::string& member, const std::string& field);
// The member names this writer knows: the 22 material members and the two immediate drawers' ones.
std::vector<std::string> MemberNames();
// Index values one vertex carries (the direct matrix index not counted).
int MemberIndexCount(const std::string& member);

// The primitive; its render method is the member's name.
ModelPrimDesc MemberGeoPrim(const MemberGeoPrimDesc& desc);

// A display list drawing `count` vertices as primitive `code` (0x90 triangles, 0x98 strip) in
// the member's vertex format: vertex i uses index i for every attribute, 8-bit for the
// attributes whose switch `index8` names (10 position, 11 normal, 14/15 colours, 16 + k
// texture k), else 16-bit; skinned members' direct matrix index is `matrixIndices[i]` (0 past
// its end). Zero-padded to 32 bytes.
std::vector<uint8_t> MemberDisplayList(const std::string& member, uint8_t code, uint32_t count,
                                       const std::vector<int>& index8 = {},
                                       const std::vector<uint8_t>& matrixIndices = {});

// The pcode naming that display list: opcode 7 with its address word at byte 1 (relocated by the
// model writer when `displayListWord` is 1), then any switches of `index8`, then the end.
std::vector<uint8_t> DisplayListPCode(uint32_t size, const std::vector<int>& index8 = {});

}  // namespace tools
