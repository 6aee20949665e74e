#include "mkdisc/worldmodels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "writers/compartment.h"
#include "writers/modelfile.h"
#include "writers/modeltexture.h"
#include "writers/rtcfile.h"
#include "writers/shpg.h"
#include "writers/staticmesh.h"
#include "writers/worldgeoprim.h"

namespace mkdisc {
namespace {

constexpr int kImageSize = 16;
// Texture objects ("qrv_tar" records) in the model's scratch room.
constexpr uint32_t kTARSize = tools::kTextureObjectSize;
constexpr uint32_t kCheckerTAR = 0;
constexpr uint32_t kLightmapTAR = kTARSize;
// After them, one computation selector of four bytes per primitive.
constexpr uint32_t kFirstSelector = 2 * kTARSize;
// Positions are stored in 1/64 units from the primitive's offset; the offset sits this far below
// the compartment's corner so that the ground's underside stays positive.
constexpr float kDepthBelow = 16.0f;
// Checker squares per unit of the world.
constexpr float kTexelsPerUnit = 0.25f;

// The serialiser's hash of a class name, which the tree's nodes carry as their class ids.
int32_t HashClassName(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    h += uint32_t(int32_t(static_cast<signed char>(*p)));
    h += h << 10;
    h ^= uint32_t(int32_t(h) >> 6);
  }
  h += h << 3;
  h ^= uint32_t(int32_t(h) >> 11);
  h += h << 15;
  return int32_t(h);
}

// Light squares of 4 x 4 texels on darker ones: a checker of two earth tones.
std::vector<uint8_t> CheckerPixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kImageSize; ++y)
    for (int x = 0; x < kImageSize; ++x) {
      const bool light = ((x / 4) + (y / 4)) % 2 == 0;
      rgba.insert(rgba.end(), light ? std::initializer_list<uint8_t>{200, 190, 160, 255}
                                    : std::initializer_list<uint8_t>{120, 110, 90, 255});
    }
  return rgba;
}

// Bright in one corner, dimming across: a baked light falling over the floor.
std::vector<uint8_t> GradientPixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kImageSize; ++y)
    for (int x = 0; x < kImageSize; ++x) {
      const int v = 255 - 8 * x - 4 * y;
      const uint8_t c = uint8_t(std::max(v, 64));
      rgba.insert(rgba.end(), {c, c, uint8_t(std::min(255, c + 20)), 255});
    }
  return rgba;
}

tools::ShpgImage Image(const char* name, const std::vector<uint8_t>& rgba) {
  return tools::RGBA8Image(name, rgba, kImageSize);
}

enum class Surface { Wall, Floor, Top };

struct Corner {
  float p[3];
  float uv[2];   // the checker's
  float uv1[2];  // the lightmap's, 0 to 1 over the face
};

struct Builder {
  float origin[3];
  std::vector<tools::WorldGeoPrimDesc> prims;
  std::vector<std::array<float, 6>> boxes;
  std::vector<bool> floors;  // the ground's faces receive the characters' shadows
  std::array<float, 6> bounds{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};

  tools::WorldVertex Vertex(const Corner& c, const float normal[3], const uint8_t colour[4]) const {
    tools::WorldVertex v;
    for (int k = 0; k < 3; ++k) {
      const float local = std::clamp(c.p[k] - origin[k], 0.0f, 1023.0f);
      v.position[k] = uint16_t(std::lround(local * 64.0f));
      v.normal[k] = int8_t(std::lround(normal[k] * 64.0f));
    }
    std::copy(colour, colour + 4, v.colour);
    for (int k = 0; k < 2; ++k) {
      v.uv[0][k] = int16_t(std::lround(std::clamp(c.uv[k], -31.0f, 31.0f) * 1024.0f));
      v.uv[1][k] = int16_t(std::lround(c.uv1[k] * 1024.0f));
      v.uv[2][k] = v.uv[0][k];
    }
    return v;
  }

  // One primitive of the corners' triangles (3 per triangle).
  void Add(Surface surface, const std::vector<Corner>& corners, const float normal[3], const uint8_t colour[4]) {
    tools::WorldGeoPrimDesc p;
    const uint32_t selector = kFirstSelector + 4 * uint32_t(prims.size());
    p.member = surface == Surface::Wall    ? "Qrv3_Cpt_Texture1"
               : surface == Surface::Floor ? "Qrv3_Cpt_Texture1Lightmap"
                                           : "Qrv3_Cpt_Color";
    p.modelVariables = {{"GeomName_ComputationIndex", selector}};
    if (surface != Surface::Top) p.modelVariables.push_back({"GeomName_Texture", kCheckerTAR});
    if (surface == Surface::Floor) {
      p.modelVariables.push_back({"GeomName_Texture1", kLightmapTAR});
      p.renderFlags[1] = 1;
      p.renderFlags[2] = 7;  // the lightmap multiplies the textured colour, doubled
    }
    std::array<float, 6> box{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (const Corner& c : corners) {
      p.vertices.push_back(Vertex(c, normal, colour));
      for (int k = 0; k < 3; ++k) {
        box[size_t(k)] = std::min(box[size_t(k)], c.p[k]);
        box[size_t(k) + 3] = std::max(box[size_t(k) + 3], c.p[k]);
      }
    }
    for (int k = 0; k < 3; ++k) p.offset[k] = origin[k];
    for (int k = 0; k < 3; ++k) {
      bounds[size_t(k)] = std::min(bounds[size_t(k)], box[size_t(k)]);
      bounds[size_t(k) + 3] = std::max(bounds[size_t(k) + 3], box[size_t(k) + 3]);
    }
    prims.push_back(std::move(p));
    boxes.push_back(box);
    floors.push_back(surface == Surface::Floor);
  }

  // A quad a, b, c, d (in order round it) as two triangles; checker coordinates from two of
  // the world axes.
  void Quad(Surface surface, const float (&q)[4][3], int uAxis, int vAxis, const float normal[3],
            const uint8_t colour[4]) {
    const float lm[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Corner> corners;
    for (int i : {0, 1, 2, 0, 2, 3}) {
      Corner c{};
      std::copy(q[i], q[i] + 3, c.p);
      c.uv[0] = (q[i][uAxis] - origin[uAxis]) * kTexelsPerUnit;
      c.uv[1] = (q[i][vAxis] - origin[vAxis]) * kTexelsPerUnit;
      c.uv1[0] = lm[i][0], c.uv1[1] = lm[i][1];
      corners.push_back(c);
    }
    Add(surface, corners, normal, colour);
  }

  void Triangle(const float (&t)[3][3], int uAxis, int vAxis, const float normal[3], const uint8_t colour[4]) {
    std::vector<Corner> corners;
    for (const auto& p : t) {
      Corner c{};
      std::copy(p, p + 3, c.p);
      c.uv[0] = (p[uAxis] - origin[uAxis]) * kTexelsPerUnit;
      c.uv[1] = (p[vAxis] - origin[vAxis]) * kTexelsPerUnit;
      corners.push_back(c);
    }
    Add(Surface::Wall, corners, normal, colour);
  }
};

// The members double their result (over-bright): half intensity shows the texture as it is.
const uint8_t kWhite[4] = {128, 128, 128, 255};
// Under the lightmap's doubling as well, a quarter.
const uint8_t kFloor[4] = {64, 64, 64, 255};
const uint8_t kPlatformTop[4] = {45, 70, 100, 255};
const uint8_t kRampTop[4] = {100, 60, 30, 255};

void AddBox(Builder& b, float x0, float y0, float z0, float x1, float y1, float z1) {
  const float up[3] = {0, 0, 1}, south[3] = {0, -1, 0}, north[3] = {0, 1, 0}, west[3] = {-1, 0, 0}, east[3] = {1, 0, 0};
  // Floors at ground level take the lightmap; raised tops their colour.
  const float top[4][3] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  if (z1 <= 0.0f) {
    b.Quad(Surface::Floor, top, 0, 1, up, kFloor);
  } else {
    b.Quad(Surface::Top, top, 0, 1, up, kPlatformTop);
  }
  const float s[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}};
  const float n[4][3] = {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}};
  const float w[4][3] = {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}};
  const float e[4][3] = {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}};
  b.Quad(Surface::Wall, s, 0, 2, south, kWhite);
  b.Quad(Surface::Wall, n, 0, 2, north, kWhite);
  b.Quad(Surface::Wall, w, 1, 2, west, kWhite);
  b.Quad(Surface::Wall, e, 1, 2, east, kWhite);
}

void AddRamp(Builder& b, float x0, float y0, float x1, float y1, float zl, float zh) {
  const float rise = zh - zl, run = x1 - x0;
  const float length = std::sqrt(rise * rise + run * run);
  const float slope[3] = {length > 0 ? -rise / length : 0, 0, length > 0 ? run / length : 1};
  const float top[4][3] = {{x0, y0, zl}, {x1, y0, zh}, {x1, y1, zh}, {x0, y1, zl}};
  b.Quad(Surface::Top, top, 0, 1, slope, kRampTop);
  const float east[3] = {1, 0, 0}, south[3] = {0, -1, 0}, north[3] = {0, 1, 0};
  const float end[4][3] = {{x1, y0, zl}, {x1, y1, zl}, {x1, y1, zh}, {x1, y0, zh}};
  b.Quad(Surface::Wall, end, 1, 2, east, kWhite);
  const float s[3][3] = {{x0, y0, zl}, {x1, y0, zl}, {x1, y0, zh}};
  const float n[3][3] = {{x1, y1, zl}, {x0, y1, zl}, {x1, y1, zh}};
  b.Triangle(s, 0, 2, south, kWhite);
  b.Triangle(n, 0, 2, north, kWhite);
}

// The model file of the primitives, with its texture objects and selector variables.
std::vector<uint8_t> ModelFile(const Builder& b) {
  tools::ModelRecordsDesc desc;
  desc.scratchBytes = kFirstSelector + 4 * uint32_t(b.prims.size());
  tools::ModelRecordDesc model;
  model.name = "world";
  model.parted = true;
  for (size_t i = 0; i < b.prims.size(); ++i) {
    desc.prims.push_back(tools::WorldGeoPrim(b.prims[i]));
    model.parts.push_back({int(i)});
    model.partMasks.push_back(1);
    model.partBoxes.push_back(b.boxes[i]);
    // The cull writes each geometry's computation selector through its 'C' variable.
    model.variables.push_back(
        tools::ScratchVariable("CComputationSelect_" + std::to_string(i), kFirstSelector + 4 * uint32_t(i)));
  }
  for (int k = 0; k < 3; ++k) model.sphere[k] = (b.bounds[size_t(k)] + b.bounds[size_t(k) + 3]) / 2;
  const float dx = b.bounds[3] - b.bounds[0], dy = b.bounds[4] - b.bounds[1], dz = b.bounds[5] - b.bounds[2];
  model.sphere[3] = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
  desc.models = {model};
  tools::ModelRecordsLayout layout;
  tools::ModelFileDesc file = tools::DescribeModelRecords(desc, &layout);
  const std::pair<const char*, uint32_t> tars[] = {{"chkr", kCheckerTAR}, {"lmap", kLightmapTAR}};
  for (const auto& [image, at] : tars) tools::AddTextureObject(file, layout.scratch, at, image);
  return tools::WriteModelFile(file);
}

}  // namespace

WorldCompartment BuildWorldCompartment(const std::vector<WorldItem>& items, float x0, float y0, float x1, float y1) {
  Builder b{{x0, y0, -kDepthBelow}, {}, {}, {}};
  for (const WorldItem& item : items) {
    const auto& v = item.v;
    if (item.ramp) {
      const float cx = (v[0] + v[2]) / 2, cy = (v[1] + v[3]) / 2;
      if (cx >= x0 && cx < x1 && cy >= y0 && cy < y1) AddRamp(b, v[0], v[1], v[2], v[3], v[4], v[5]);
      continue;
    }
    const float bx0 = std::max(v[0], x0), bx1 = std::min(v[3], x1);
    const float by0 = std::max(v[1], y0), by1 = std::min(v[4], y1);
    if (bx0 < bx1 && by0 < by1) AddBox(b, bx0, by0, v[2], bx1, by1, v[5]);
  }
  WorldCompartment out;
  if (b.prims.empty()) {
    out.image = tools::WriteCompartmentImage({});
    out.render = tools::WriteRtcArchive({});
    return out;
  }
  const std::vector<uint8_t> file = ModelFile(b);
  const uint32_t cut = tools::ModelFileDataEnd(file);
  tools::CptImageDesc desc;
  desc.branchClassId = HashClassName("BranchNode");
  desc.leafClassId = HashClassName("LeafNode");
  tools::CptNodeDesc root;
  for (int k = 0; k < 3; ++k) {
    root.centre[size_t(k)] = (b.bounds[size_t(k)] + b.bounds[size_t(k) + 3]) / 2;
    root.halfExtents[size_t(k)] = (b.bounds[size_t(k) + 3] - b.bounds[size_t(k)]) / 2 + 0.01f;
  }
  std::vector<tools::CptGeomDesc> list;
  for (size_t i = 0; i < b.prims.size(); ++i)
    list.push_back({uint32_t(i), b.floors[i] ? uint32_t(tools::CptGeomDesc::kReceivesProjections) : 0u});
  root.lists = {list};
  desc.nodes = {root};
  desc.modelBlobs = {std::vector<uint8_t>(file.begin(), file.begin() + cut)};
  desc.shapeBlob = tools::WriteShpg({Image("chkr", CheckerPixels()), Image("lmap", GradientPixels())}, "WRLD");
  out.image = tools::WriteCompartmentImage(desc);
  // The model's relocation block goes under its blob's number.
  std::vector<tools::RtcEntryDesc> entries;
  if (cut < file.size()) entries.push_back({0, std::vector<uint8_t>(file.begin() + cut, file.end())});
  out.render = tools::WriteRtcArchive(entries);
  return out;
}

}  // namespace mkdisc
