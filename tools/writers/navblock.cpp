/*
 * Turns area outlines into a navigation block. Build first merges corners into a vertex table,
 * then pairs areas through the edges they share and has BspBuilder make a tree of axis planes from
 * their bounding boxes. Only then does it write the bytes, reserving the header and the area
 * records and patching them as the offsets become known. An area's index from AddArea is its
 * identity throughout: it orders the records, serves as link target and marks the tree's leaves.
 */
#include "writers/navblock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "writers/bytewriter.h"

namespace tools {

namespace {

struct Bounds {
  std::array<float, 3> min, max;
};

// A plane and its two children. A child of 0 or more is an index into the branch table; a negative
// one is a leaf holding ~area, so area 0 is -1 and area 3 is -4.
struct Branch {
  float normal[3] = {0.0f, 0.0f, 0.0f};
  float d = 0.0f;
  int32_t front = 0, back = 0;
};

float Coord(const NavPoint& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

Bounds BoundsOf(const NavAreaDesc& area) {
  Bounds b;
  // The extremes are swapped so that the first corner replaces both; an empty outline keeps min
  // above max.
  b.min.fill(std::numeric_limits<float>::max());
  b.max.fill(std::numeric_limits<float>::lowest());
  for (const NavPoint& p : area.outline) {
    for (int axis = 0; axis < 3; ++axis) {
      b.min[axis] = std::min(b.min[axis], Coord(p, axis));
      b.max[axis] = std::max(b.max[axis], Coord(p, axis));
    }
  }
  return b;
}

struct NavSplit {
  // An axis of -1 means that no usable plane was found.
  int axis = -1;
  float at = 0.0f;
  size_t cost = 0;
};

// The axis plane that leaves the larger side smallest; an area lies on the front when its highest
// corner is above the plane, on the back when its lowest corner is below it, so neighbours that
// meet on the plane go one to each side. Both sides must be smaller than the set, else the split
// is useless.
NavSplit ChooseSplit(const std::vector<int>& set, const std::vector<Bounds>& bounds) {
  NavSplit best;
  const size_t n = set.size();
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<float> mins, maxs;
    for (int a : set) {
      mins.push_back(bounds[a].min[axis]);
      maxs.push_back(bounds[a].max[axis]);
    }
    // Sorting the lows and highs separately lets each candidate plane be counted by binary search
    // instead of a pass over the set.
    std::sort(mins.begin(), mins.end());
    std::sort(maxs.begin(), maxs.end());
    // The areas' own bounds, and the middles between them (flat floors stacked above each other
    // part only there).
    std::vector<float> candidates = mins;
    candidates.insert(candidates.end(), maxs.begin(), maxs.end());
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // n0 is the size before the loop, so the middles appended here do not produce middles of their
    // own.
    for (size_t i = 1, n0 = candidates.size(); i < n0; ++i)
      candidates.push_back((candidates[i - 1] + candidates[i]) / 2);
    for (float s : candidates) {
      // front counts the areas with a high bound above s, back those with a low bound below s. An
      // area that crosses the plane is in both counts.
      const size_t front = size_t(maxs.end() - std::upper_bound(maxs.begin(), maxs.end(), s));
      const size_t back = size_t(std::lower_bound(mins.begin(), mins.end(), s) - mins.begin());
      if (front == 0 || back == 0 || front >= n || back >= n) continue;
      const size_t cost = std::max(front, back) * 2 + (front + back - n);
      // Strictly less keeps the first of equally good planes, so ties go to the lower axis and,
      // within an axis, to a bound before a middle.
      if (best.axis < 0 || cost < best.cost) best = NavSplit{axis, s, cost};
    }
  }
  return best;
}

class BspBuilder {
 public:
  explicit BspBuilder(const std::vector<NavAreaDesc>& areas) {
    for (const NavAreaDesc& a : areas) m_bounds.push_back(BoundsOf(a));
  }

  std::vector<Branch> Build() {
    std::vector<int> all(m_bounds.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    if (all.size() == 1) {
      // The root is always a branch: one with no plane puts every point in front of it.
      m_branches.push_back(Branch{{0, 0, 0}, 0.0f, ~0, ~0});
    } else if (!all.empty()) {
      Node(all);
    }
    return m_branches;
  }

 private:
  // Returns the reference a parent stores: a leaf for a single area, otherwise the index of a new
  // branch. The recursion ends because each side passed on is smaller than the set. Areas crossing
  // a plane go down both sides, so one area can be the leaf of several branches.
  int32_t Node(const std::vector<int>& set) {
    if (set.size() == 1) return ~set[0];
    const int32_t index = int32_t(m_branches.size());
    // The slot is taken before the children are built, which puts the root at index 0. The branch
    // itself is filled in a local and stored last, since the recursive calls grow m_branches and
    // would invalidate a reference into it.
    m_branches.emplace_back();
    const NavSplit split = ChooseSplit(set, m_bounds);
    std::vector<int> front, back;
    Branch branch;
    if (split.axis < 0) {
      // Areas no axis plane separates (the same outline twice): halves by index behind a plane
      // with no normal, in front of which every point lies.
      front.assign(set.begin(), set.begin() + long(set.size() / 2));
      back.assign(set.begin() + long(set.size() / 2), set.end());
    } else {
      branch.normal[split.axis] = 1.0f;
      // A point is in front where normal * point + d is positive. For a split at x = 5 the normal
      // is (1, 0, 0) and d is -5, so x = 7 gives 2.
      branch.d = -split.at;
      for (int a : set) {
        // These comparisons must stay the same as the counts in ChooseSplit, which made sure that
        // neither side is empty or as large as the set.
        if (m_bounds[a].max[split.axis] > split.at) front.push_back(a);
        if (m_bounds[a].min[split.axis] < split.at) back.push_back(a);
      }
    }
    branch.front = Node(front);
    branch.back = Node(back);
    m_branches[size_t(index)] = branch;
    return index;
  }

  std::vector<Bounds> m_bounds;
  std::vector<Branch> m_branches;
};

// One neighbour across an edge. first and second are positions in the owning area's outline, not
// indices into the vertex table.
struct Link {
  uint16_t target;
  uint8_t first, second;
};

}  // namespace

int NavBlockWriter::AddArea(const NavAreaDesc& area) {
  m_areas.push_back(area);
  return int(m_areas.size()) - 1;
}

int NavBlockWriter::AddSquare(float x, float y, float size, float z, bool enabled) {
  NavAreaDesc area;
  area.outline = {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}};
  area.enabled = enabled;
  return AddArea(area);
}

std::vector<uint8_t> NavBlockWriter::Build(NavBlockLayout* layout) const {
  // Equal corners share one vertex.
  std::vector<NavPoint> vertices;
  // The match is exact: corners that differ by a rounding error become two vertices, and the edge
  // between their areas is then not shared.
  std::map<std::tuple<float, float, float>, uint16_t> vertexIndex;
  std::vector<std::vector<uint16_t>> outlines;
  for (const NavAreaDesc& area : m_areas) {
    std::vector<uint16_t> indices;
    for (const NavPoint& p : area.outline) {
      auto [it, added] = vertexIndex.try_emplace({p.x, p.y, p.z}, uint16_t(vertices.size()));
      if (added) vertices.push_back(p);
      indices.push_back(it->second);
    }
    outlines.push_back(indices);
  }
  // An edge two areas share is a link in both.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<std::pair<int, int>>> edges;
  for (size_t a = 0; a < outlines.size(); ++a) {
    const auto& o = outlines[a];
    for (size_t k = 0; k < o.size(); ++k) {
      const uint16_t u = o[k], v = o[(k + 1) % o.size()];
      // Neighbours wound the same way walk their common edge in opposite directions; ordering the
      // two vertices gives both the same key.
      edges[{std::min(u, v), std::max(u, v)}].push_back({int(a), int(k)});
    }
  }
  std::vector<std::vector<Link>> links(outlines.size());
  for (const auto& [key, sides] : edges) {
    for (const auto& [a, k] : sides) {
      for (const auto& [b, kb] : sides) {
        if (a == b) continue;
        const size_t n = outlines[size_t(a)].size();
        links[size_t(a)].push_back(Link{uint16_t(b), uint8_t(k), uint8_t((size_t(k) + 1) % n)});
      }
    }
  }
  // The edge map yields links in order of vertex numbers; sorting restores the order of the edges
  // around the outline.
  for (auto& l : links) std::sort(l.begin(), l.end(), [](const Link& x, const Link& y) { return x.first < y.first; });
  const std::vector<Branch> branches = BspBuilder(m_areas).Build();

  NavBlockLayout where;
  ByteWriter out;
  out.BE<uint32_t>(m_version).Fill(kHeaderSize - 4);
  where.vertices = out.Size();
  where.numVertices = int(vertices.size());
  for (const NavPoint& p : vertices) out.BE<float>(p.x).BE<float>(p.y).BE<float>(p.z);
  where.areas = out.Size();
  // The records are reserved as one table, because the index and link lists they point to follow
  // behind it.
  out.Fill(kAreaSize * m_areas.size());
  for (size_t a = 0; a < m_areas.size(); ++a) {
    const size_t record = where.areas + a * kAreaSize;
    const size_t numLinks = links[a].size();
    // Byte 4 is the corner count less the links: a square with one neighbour stores 3 here and 1
    // in the next byte.
    out.PatchBE<uint8_t>(record + 4, uint8_t(outlines[a].size() - numLinks));
    out.PatchBE<uint8_t>(record + 5, uint8_t(numLinks));
    out.PatchBE<uint8_t>(record + 6, m_areas[a].enabled ? 1 : 0);
    out.PatchBE<float>(record + 16, m_areas[a].penalty);
    where.indexLists.push_back(out.Size());
    out.PatchBE<uint32_t>(record + 8, uint32_t(out.Size()));
    for (uint16_t i : outlines[a]) out.BE<uint16_t>(i);
    // An odd number of 16-bit indices would leave the links off a 4-byte boundary; a triangle's 6
    // bytes are padded to 8.
    out.Align(4);
    where.linkLists.push_back(numLinks ? out.Size() : 0);
    if (numLinks) out.PatchBE<uint32_t>(record + 12, uint32_t(out.Size()));
    for (const Link& l : links[a]) out.BE<uint16_t>(l.target).U8(l.first).U8(l.second);
  }
  if (!branches.empty()) {
    where.bsps = out.Size();
    where.branches = where.bsps + kBspSize;
    where.numBranches = int(branches.size());
    out.BE<uint32_t>(uint32_t(where.branches)).BE<uint32_t>(0).BE<uint32_t>(0);
    for (const Branch& b : branches) {
      out.BE<float>(b.normal[0]).BE<float>(b.normal[1]).BE<float>(b.normal[2]).BE<float>(b.d);
      out.BE<int32_t>(b.front).BE<int32_t>(b.back);
    }
  }
  // Writes a table's offset and, in the next word, its count. An empty table gets offset 0, even
  // though the layout may record a position for it.
  const auto table = [&](size_t word, size_t offset, size_t count) {
    out.PatchBE<uint32_t>(word, count ? uint32_t(offset) : 0);
    out.PatchBE<int32_t>(word + 4, int32_t(count));
  };
  table(kAreaTableWord, where.areas, m_areas.size());
  table(kVertexTableWord, where.vertices, vertices.size());
  table(kBspTableWord, where.bsps, branches.empty() ? 0 : 1);
  if (layout) *layout = where;
  return out.Take();
}

}  // namespace tools
