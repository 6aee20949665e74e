// Skinning matrices: the blends, the normal entries, the XF loads as bytes in the command
// stream and as the processor's position-matrix memory, and a triangle drawn through them.
#include "gfxlib/skinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "testing/gx_frame.h"

namespace {

constexpr MATRIX4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A weight as the exporter stores it: the float with its lowest byte replaced by the index.
uint32_t WeightBits(float weight, uint8_t index) { return (std::bit_cast<uint32_t>(weight) & ~0xFFu) | index; }

SkinWeightRecord Record(float w0, uint8_t i0, float w1, uint8_t i1, float w2, uint8_t i2) {
  SkinWeightRecord r{};
  r.weight[0] = WeightBits(w0, i0);
  r.weight[1] = WeightBits(w1, i1);
  r.weight[2] = WeightBits(w2, i2);
  r.unused = 0xDEADBEEF;
  return r;
}

// The weight a record holds, index bits and all.
float StoredWeight(const SkinWeightRecord& r, int k) { return std::bit_cast<float>(uint32_t(r.weight[k])); }

// Column-form matrices: a distinct value in every element, translation in column 3.
MATRIX4 Numbered(float base) {
  MATRIX4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = base + float(r * 4 + c) * 0.25f;
  return m;
}

MATRIX4 Translation(float x, float y) {
  MATRIX4 m = kIdentity;
  m.m[0][3] = x;
  m.m[1][3] = y;
  return m;
}

struct XFLoad {
  uint8_t header[4];
  uint8_t address;
  float values[12];
};

// What the calls write into the command stream, captured by redirecting the write-gather port.
class StreamCapture {
 public:
  StreamCapture() : m_bytes(kRoom, kUnwritten) { GXRedirectWriteGatherPipe(m_bytes.data(), kRoom); }
  ~StreamCapture() { Stop(); }
  void Stop() {
    if (m_active) GXRestoreWriteGatherPipe();
    m_active = false;
  }
  bool Untouched() const {
    for (uint8_t b : m_bytes)
      if (b != kUnwritten) return false;
    return true;
  }
  // The stream read as consecutive 53-byte XF loads, as many as were written.
  std::vector<XFLoad> Loads() const {
    std::vector<XFLoad> loads;
    for (size_t at = 0; at + 53 <= kRoom && m_bytes[at] != kUnwritten; at += 53) {
      XFLoad load;
      std::memcpy(load.header, &m_bytes[at], 4);
      load.address = m_bytes[at + 4];
      for (int i = 0; i < 12; ++i) {
        const uint8_t* p = &m_bytes[at + 5 + 4 * size_t(i)];
        load.values[i] = std::bit_cast<float>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      }
      loads.push_back(load);
    }
    return loads;
  }

 private:
  static constexpr uint32_t kRoom = 53 * 24;
  static constexpr uint8_t kUnwritten = 0xEE;
  std::vector<uint8_t> m_bytes;
  bool m_active = true;
};

// The three rows a slot's load should carry when the model view is the identity.
void ExpectRows(const XFLoad& load, const float (&rows)[4][4], float tolerance = 0.0f) {
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(load.values[k * 4 + c], rows[k][c], tolerance) << k << ", " << c;
}

TEST(Skinning, ThreeSlotsLoadAddresses0To24AndWriteThreeNormalEntries) {
  const std::vector<MATRIX4> palette = {Numbered(0), Numbered(10), Numbered(20), Numbered(30)};
  const SkinWeightRecord records[3] = {
      Record(0.25f, 3, 0.0f, 0, 123.0f, 2),  // single: weight 0 and index 2's matrix unused
      Record(0.5f, 1, 0.5f, 2, 0.0f, 0),
      Record(0.5f, 3, 0.25f, 1, 0.25f, 2),
  };
  std::vector<MATRIX4> normals(4);
  for (MATRIX4& n : normals) std::memset(&n, 0x7F, sizeof n);
  StreamCapture capture;
  SkinPosMatricesOut(records, 3, palette.data(), uint32_t(palette.size()), &kIdentity, normals.data());
  capture.Stop();

  const std::vector<XFLoad> loads = capture.Loads();
  ASSERT_EQ(loads.size(), 3u);
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const XFLoad& load = loads[size_t(slot)];
    EXPECT_EQ(std::vector<uint8_t>(load.header, load.header + 4), (std::vector<uint8_t>{0x10, 0x00, 0x0B, 0x00}));
    EXPECT_EQ(load.address, 12 * slot);
  }
  // Weight 1 exactly 0.0: the palette matrix itself, bit for bit.
  ExpectRows(loads[0], palette[3].m);
  // Two halves of different matrices: the weights as stored, index bits and all.
  float blend[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      blend[r][c] = StoredWeight(records[1], 0) * palette[1].m[r][c] + StoredWeight(records[1], 1) * palette[2].m[r][c];
  ExpectRows(loads[1], blend, 1e-4f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(normals[0].m[r][c], palette[3].m[r][c]);
      EXPECT_NEAR(normals[1].m[r][c], blend[r][c], 1e-4f);
    }

  float untouched;
  std::memset(&untouched, 0x7F, sizeof untouched);
  for (int slot = 0; slot < 3; ++slot) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(normals[size_t(slot)].m[3][i], untouched) << "row 3 is not written";
    for (int r = 0; r < 3; ++r) EXPECT_EQ(normals[size_t(slot)].m[r][3], untouched) << "column 3 is not written";
  }
  for (const float& v : normals[3].m[0]) EXPECT_EQ(v, untouched) << "nothing past the third entry";
}

TEST(Skinning, EqualHalvesOfOneMatrixGiveThatMatrix) {
  const std::vector<MATRIX4> palette = {Numbered(5), Numbered(5)};
  const SkinWeightRecord record = Record(0.5f, 0, 0.5f, 1, 0.0f, 0);
  MATRIX4 normal{};
  StreamCapture capture;
  SkinGenMVPosMNrmMatrix(record, 4, palette.data(), 2, kIdentity, normal);
  capture.Stop();
  const std::vector<XFLoad> loads = capture.Loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].address, 48);
  // The index bits add at most a few parts in ten million to each weight.
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(loads[0].values[k * 4 + c], palette[0].m[k][c], 1e-5f * (1 + palette[0].m[k][c]));
}

// The model view is a row-vector matrix: the processor gets its transpose times the blend, so
// a translation in its row 3 ends in column 3 of the load.
TEST(Skinning, ModelViewIsAppliedAfterTheBlend) {
  MATRIX4 modelView = kIdentity;
  modelView.m[0][0] = 2.0f;
  modelView.m[3][0] = 5.0f, modelView.m[3][1] = 6.0f, modelView.m[3][2] = 7.0f;
  const std::vector<MATRIX4> palette = {Translation(1, 2)};
  StreamCapture capture;
  SkinGenerateMatrices(Record(1.0f, 0, 0.0f, 0, 0.0f, 0), 0, palette.data(), 1, modelView);
  capture.Stop();
  const std::vector<XFLoad> loads = capture.Loads();
  ASSERT_EQ(loads.size(), 1u);
  const float expected[4][4] = {{2, 0, 0, 2 * 1 + 5}, {0, 1, 0, 2 + 6}, {0, 0, 1, 7}, {}};
  ExpectRows(loads[0], expected);
}

TEST(Skinning, CountsOutsideTheSlotsSendNothing) {
  const std::vector<MATRIX4> palette = {Numbered(0)};
  std::vector<SkinWeightRecord> records(23, Record(1.0f, 0, 0.0f, 0, 0.0f, 0));
  std::vector<MATRIX4> normals(23);
  for (int count : {0, -1, 22}) {
    SCOPED_TRACE(count);
    std::memset(normals.data(), 0, normals.size() * sizeof(MATRIX4));
    StreamCapture capture;
    SkinPosMatricesOut(records.data(), count, palette.data(), 1, &kIdentity, normals.data());
    capture.Stop();
    EXPECT_TRUE(capture.Untouched());
    EXPECT_EQ(normals[0].m[0][0], 0.0f);
  }
  StreamCapture capture;
  SkinPosMatricesOut(records.data(), 21, palette.data(), 1, &kIdentity, normals.data());
  SkinGenerateMatrices(records[0], 21, palette.data(), 1, kIdentity);
  SkinPosMatricesOut(records.data(), 1, palette.data(), 0, &kIdentity, normals.data());
  capture.Stop();
  const std::vector<XFLoad> loads = capture.Loads();
  ASSERT_EQ(loads.size(), 21u) << "21 slots, then nothing for slot 21 or an empty palette";
  EXPECT_EQ(loads.back().address, 240);
}

// Only the record's matrices are read: an index past the palette makes its slot matrix 0.
TEST(Skinning, IndexPastThePaletteUsesMatrixZero) {
  const std::vector<MATRIX4> palette = {Numbered(1), Numbered(2)};
  const SkinWeightRecord records[3] = {
      Record(1.0f, 200, 0.0f, 0, 0.0f, 0), Record(0.5f, 1, 0.5f, 0, 0.25f, 255),
      Record(0.5f, 1, 0.0f, 0, 0.0f, 255),  // single: index 2 is not read
  };
  MATRIX4 normals[3] = {};
  StreamCapture capture;
  SkinPosMatricesOut(records, 3, palette.data(), 2, &kIdentity, normals);
  capture.Stop();
  const std::vector<XFLoad> loads = capture.Loads();
  ASSERT_EQ(loads.size(), 3u);
  ExpectRows(loads[0], palette[0].m);
  ExpectRows(loads[1], palette[0].m);
  ExpectRows(loads[2], palette[1].m);
  EXPECT_EQ(normals[1].m[2][2], palette[0].m[2][2]);
}

// With the stream going to the processor, the loads land in its position-matrix memory and
// vertices that name a slot by matrix index are drawn where their blend puts them.
TEST(Skinning, SkinnedTriangleLandsWhereItsBlendedMatricesPutIt) {
  tools::gxframe::ResetFrame();
  const std::vector<MATRIX4> palette = {Translation(10, 0), Translation(20, 10), Translation(40, 10),
                                        Translation(0, 20)};
  const SkinWeightRecord records[3] = {
      Record(1.0f, 0, 0.0f, 0, 0.0f, 0),
      Record(0.5f, 1, 0.5f, 2, 0.0f, 0),  // half way between (20, 10) and (40, 10)
      Record(1.0f, 3, 0.0f, 0, 0.0f, 0),
  };
  MATRIX4 normals[3];
  SkinPosMatricesOut(records, 3, palette.data(), uint32_t(palette.size()), &kIdentity, normals);
  GXDrawDone();
  float slot1[12];
  ASSERT_TRUE(GXHostReadPosMem(12, 12, slot1));
  EXPECT_NEAR(slot1[3], 30.0f, 1e-4f);
  EXPECT_NEAR(slot1[7], 10.0f, 1e-4f);
  EXPECT_EQ(slot1[0], StoredWeight(records[1], 0) + StoredWeight(records[1], 1));

  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (uint8_t slot = 0; slot < 3; ++slot) {
    GXMatrixIndex1u8(uint8_t(3 * slot));  // the processor counts matrices in rows of 4 words
    GXPosition3f32(2, 2, -0.5f);
    GXColor4u8(255, 255, 255, 255);
  }
  GXEnd();

  // Corners (12, 2), (32, 12) and (2, 22); pixels well inside and well outside are checked.
  const float corners[3][2] = {{12, 2}, {32, 12}, {2, 22}};
  auto edge = [&](int i, float x, float y) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 3];
    const float length = std::hypot(b[0] - a[0], b[1] - a[1]);
    return ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / length;
  };
  int inside = 0;
  for (u32 y = 0; y < tools::gxframe::kFrameH; ++y) {
    for (u32 x = 0; x < tools::gxframe::kFrameW; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float d = std::min({edge(0, px, py), edge(1, px, py), edge(2, px, py)});
      const std::vector<u8> pixel = tools::gxframe::Pixel(x, y);
      if (d > 1.0f) {
        ++inside;
        EXPECT_EQ(pixel[0], 255) << x << ", " << y << " lies inside";
      } else if (d < -1.0f) {
        EXPECT_EQ(pixel[0], 0) << x << ", " << y << " lies outside";
      }
    }
  }
  EXPECT_GT(inside, 100);
}

}  // namespace
