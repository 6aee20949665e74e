#pragma once
// Writes compartment images ("Cpt" data: header, partition tree, geometry lists) and the
// collision data (".cdb": vertices, triangles, material indices, materials, tree code), both
// big-endian with offsets from the data's start; and the streaming description
// "comp_stream_data.xml".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/materialanim.h"

namespace tools {

struct CptGeomDesc {
  enum : uint32_t { kReceivesProjections = 1, kLitByFour = 2 };
  uint32_t geomIndex = 0;
  uint32_t flags = 0;  // 1 receives projections, 2 lit by four lights
};

struct CptNodeDesc {
  bool leaf = true;
  uint32_t flags = 0;
  std::array<float, 3> halfExtents{1, 1, 1};
  std::array<float, 9> axes{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> centre{0, 0, 0};
  std::array<int, 2> children{-1, -1};          // branch: node numbers (-1 none)
  std::vector<std::vector<CptGeomDesc>> lists;  // leaf: one list per model
};

// One material animation record (72 bytes; the words not named here are 0).
// The record's binding words come from the first three; `keys` plain keys are written unless
// `anim` gives its own.
struct CptMaterialAnimDesc {
  uint32_t model = 0;
  uint32_t firstGeometry = 0;
  int32_t number = 0;
  uint32_t keys = 0;
  MaterialAnimRecordDesc anim = {};
};

// A primer table: {first geometry index of a range, value} pairs and the end value.
struct CptPrimerDesc {
  std::vector<std::array<uint32_t, 2>> pairs;
  uint32_t end = 0;
};

// An instance definition (a 96-byte record): its blob table and its matrices (identities).
struct CptInstanceDesc {
  std::vector<std::vector<uint8_t>> blobs;
  uint32_t matrices = 1;
};

struct CptImageDesc {
  // Class ids of the tree's node classes (HashClassName of "BranchNode" and "LeafNode").
  int32_t branchClassId = 0;
  int32_t leafClassId = 0;
  std::vector<CptNodeDesc> nodes;  // node 0 is the root; none: no tree
  // The image archive ("SHPG") the models' textures are linked with (offset 8, size at 12,
  // 128-aligned); empty: none.
  std::vector<uint8_t> shapeBlob;
  // Image archives of the animated shapes (table at offset 20, each blob 128-aligned); none: no
  // table.
  std::vector<std::vector<uint8_t>> animShapes;
  // The model blobs (table at offset 44, each blob 128-aligned); none: no table.
  std::vector<std::vector<uint8_t>> modelBlobs;
  std::vector<CptMaterialAnimDesc> materialAnims;  // none: no table
  std::vector<CptInstanceDesc> instances;          // none: no table
  std::vector<CptPrimerDesc> primers;              // for models 0 and 1
  size_t padTo = 0;                                // the image is padded to at least this many bytes
};

std::vector<uint8_t> WriteCompartmentImage(const CptImageDesc& desc);
// Where model blob i, and blob 0 of instance definition i, lie in a written image.
size_t CptModelBlobOffset(const std::vector<uint8_t>& image, size_t i);
size_t CptInstanceBlobOffset(const std::vector<uint8_t>& image, size_t i);

struct CdbTriangleDesc {
  uint16_t index[3];
  uint16_t surface;
};

struct CdbDesc {
  std::vector<std::array<float, 3>> vertices;
  std::vector<CdbTriangleDesc> triangles;
  std::vector<uint32_t> materialIndices;  // one per triangle when materials are given
  std::vector<std::array<uint32_t, 4>> materials;
  std::vector<uint8_t> mopp;
};

std::vector<uint8_t> WriteCollisionData(const CdbDesc& desc);

struct CompStreamCellDesc {
  std::string cpt;  // empty: no Cpt attribute
  std::string rtc;
};

struct CompStreamDataDesc {
  std::string baseCpt, baseRtc;
  float viewFadeStart = 0, viewFadeEnd = 0;
  float cellSize = 0;
  int numX = 0, numY = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  int count = -1;  // the cells element's Count; -1: the number of cells
  std::vector<CompStreamCellDesc> cells;
};

std::string WriteCompStreamDataXml(const CompStreamDataDesc& desc);

}  // namespace tools
