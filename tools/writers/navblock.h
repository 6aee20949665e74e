#pragma once
// Builds a level's navigation block (version 13, big-endian): the header's table offsets and
// counts at 0x58-0x6C, the vertices (x, y, z floats), the areas (20-byte records with their
// outline's vertex indices and their links), one BSP record and its branch table. Areas are given
// as outlines; equal corners share one vertex, an edge two areas share becomes a link in each,
// and the BSP is built over the areas' outlines with axis planes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct NavPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct NavAreaDesc {
  std::vector<NavPoint> outline;  // convex, in order
  bool enabled = true;
  float penalty = 1.0f;
};

// Where the writer put each table, for tests that damage one field.
struct NavBlockLayout {
  size_t vertices = 0, areas = 0, bsps = 0, branches = 0;
  std::vector<size_t> indexLists;  // per area: its vertex indices
  std::vector<size_t> linkLists;   // per area: its links (0 when it has none)
  int numVertices = 0, numBranches = 0;
};

class NavBlockWriter {
 public:
  static constexpr size_t kHeaderSize = 0x70;
  static constexpr size_t kAreaSize = 20, kLinkSize = 4, kVertexSize = 12, kBspSize = 12, kBranchSize = 24;
  // Header words of the tables.
  static constexpr size_t kAreaTableWord = 0x58, kVertexTableWord = 0x60, kBspTableWord = 0x68;

  // Returns the area's index.
  int AddArea(const NavAreaDesc& area);
  // A square of side `size` at (x, y) on the floor at height z, corners counter-clockwise.
  int AddSquare(float x, float y, float size, float z = 0.0f, bool enabled = true);
  void SetVersion(uint32_t version) { m_version = version; }

  std::vector<uint8_t> Build(NavBlockLayout* layout = nullptr) const;

 private:
  uint32_t m_version = 13;
  std::vector<NavAreaDesc> m_areas;
};

}  // namespace tools
