#pragma once
// Scripted clips for every row of the locomotion bank's table, for tests that plan whole walks:
// the package's sub-states are named, so each table id (and each aiming variant's id) is to be
// registered with the task factory under the index of the clip that stands in for it. With the
// run and walk cycles of StandardLocomotionClips (4 and 1.6 units a second):
// - single steps cover one step (2 running, 0.8 walking) in 0.5 s;
// - pivot turns enter along +Y and leave a quarter turn aside, 1 unit either side of the corner;
// - linear entry turns move 1 unit while turning a quarter (or half) turn; linear exit turns
//   arrive at their corner after 1 unit while turning;
// - entries and exits cover 1 unit straight ahead.
// Aiming variants play their row's clip.

#include <cstdint>
#include <utility>
#include <vector>

#include "corelib/crc32.h"
#include "writers/locomotionpackage.h"

namespace tools {

struct LocomotionTableClips {
  std::vector<LocomotionClipDesc> clips;
  // (table or variant id, index of its clip in the package)
  std::vector<std::pair<unsigned, int>> registered;
};

// firstIndex: where these clips start in the package (after the standard run and walk).
inline LocomotionTableClips TableLocomotionClips(int firstIndex = 2) {
  constexpr float kQuarter = 1.5707964f;
  constexpr float kHalf = 3.1415927f;
  enum Kind : int {
    kRunStep,
    kWalkStep,
    kPivotL,
    kPivotR,
    kStartL,
    kStartR,
    kStartL180,
    kStartR180,
    kEndL,
    kEndR,
    kEndL180,
    kEndR180,
    kStraight,
    kKinds
  };
  LocomotionTableClips out;
  auto clip = [&](const char* name, float duration, CVector3 to, float toHeading) {
    LocomotionClipDesc c;
    c.name = name;
    c.animation = Qel::CRC32::CalcString(name);
    c.duration = duration;
    c.to = to;
    c.toHeading = toHeading;
    out.clips.push_back(c);
  };
  clip("t_runstep", 0.5f, CVector3(0.0f, 2.0f, 0.0f), 0.0f);
  clip("t_walkstep", 0.5f, CVector3(0.0f, 0.8f, 0.0f), 0.0f);
  clip("t_pivotl", 0.5f, CVector3(-1.0f, 1.0f, 0.0f), kQuarter);
  clip("t_pivotr", 0.5f, CVector3(1.0f, 1.0f, 0.0f), -kQuarter);
  clip("t_startl", 0.5f, CVector3(-1.0f, 0.0f, 0.0f), kQuarter);
  clip("t_startr", 0.5f, CVector3(1.0f, 0.0f, 0.0f), -kQuarter);
  clip("t_startl180", 0.5f, CVector3(0.0f, -1.0f, 0.0f), kHalf - 0.01f);
  clip("t_startr180", 0.5f, CVector3(0.0f, -1.0f, 0.0f), -kHalf + 0.01f);
  clip("t_endl", 0.5f, CVector3(0.0f, 1.0f, 0.0f), kQuarter);
  clip("t_endr", 0.5f, CVector3(0.0f, 1.0f, 0.0f), -kQuarter);
  clip("t_endl180", 0.5f, CVector3(0.0f, 1.0f, 0.0f), kHalf - 0.01f);
  clip("t_endr180", 0.5f, CVector3(0.0f, 1.0f, 0.0f), -kHalf + 0.01f);
  clip("t_straight", 0.5f, CVector3(0.0f, 1.0f, 0.0f), 0.0f);

  struct Row {
    unsigned id;
    int kind;  // -1: a standard cycle, already in the package under its own name
    std::vector<unsigned> variants;
  };
  const Row rows[] = {
      {0xC6D1E64A, -1, {0xCAB056A1, 0x53B9071B, 0x24BE378D, 0xBADAA22E, 0xC8EA4A4F, 0xDF73AC9F, 0xACD82628}},
      {0x6E0AB2BA, kRunStep, {0xBC8D5EB7, 0xC4625605, 0xBC194D88}},
      {0xABF8A614, kPivotL, {0xDEA91075, 0xB7C9F15B, 0x287BBB2D}},
      {0x64EE986B, kPivotR, {0x5E2E9813, 0x8291F53D, 0x3B68937E}},
      {0x1335B519, kStartL, {0x0D05EEC5}},
      {0xA79AAEBC, kStartR, {0x28E10018}},
      {0xB892272A, kStartL180, {0x37E9898E}},
      {0x1E9ADF56, kStartR180, {0xCFAEC309}},
      {0x46C8A281, kEndL, {}},
      {0xBD19268F, kEndR, {}},
      {0x8D5C7815, kEndL180, {}},
      {0x6A1F8496, kEndR180, {}},
      {0x77A1FB3F, kStraight, {}},
      {0xA199DDF6, kStartL, {}},
      {0x2BE0F1C5, kStartR, {}},
      {0xD16261AC, kStartL180, {}},
      {0x6E387996, kStartR180, {}},
      {0xA8D9EE46, kStraight, {}},
      {0xA67A9A8E, kEndL, {}},
      {0x292FE89B, kEndR, {}},
      {0x1A31F111, kEndL180, {}},
      {0x77634088, kEndR180, {}},
      {0xC8B542BD, kStraight, {}},
      {0x265DF4B8, kStartL, {}},
      {0x7882D093, kStartR, {}},
      {0xDD853B8C, kStartL180, {}},
      {0x71671DE8, kStartR180, {}},
      {0x51E8140F, kStraight, {}},
      {0x064B412F, kEndL, {}},
      {0x756F10E6, kEndR, {}},
      {0xC61019F6, kEndL180, {}},
      {0x24DB47B3, kEndR180, {}},
      {0xBB0497E1, -2, {0x46F6B7E5, 0x973F135D, 0xD9FAC90B}},
      {0x5887E4B1, kWalkStep, {0x13C4D637, 0xEE9C5D1B, 0x463C8EE0}},
      {0xD5232FF5, kStraight, {}},
      {0x1DF893E6, kStraight, {}},
      {0x8D843857, kStraight, {}},
      {0x6A460F88, kStartL, {}},
      {0x9C96722C, kStartR, {}},
      {0x6614E245, kStartL180, {}},
      {0xB75955C9, kStartR180, {}},
      {0x39F964BD, kStraight, {}},
      {0x4E18BD3D, kEndL, {}},
      {0x7BAF688A, kEndR, {}},
      {0x48B17100, kEndL180, {}},
      {0x1D81E0FA, kEndR180, {}},
      {0xFA573011, kStraight, {}},
      {0xE50B87ED, kStartL, {}},
      {0x6340239B, kStartR, {}},
      {0xC647C884, kStartL180, {}},
      {0x7FA75729, kStartR180, {}},
      {0xFAF6F66E, kStraight, {}},
      {0x279BD1C9, kEndL, {}},
      {0x3C27873B, kEndR, {}},
      {0x8F588E2B, kEndL180, {}},
      {0xDCF0A14D, kEndR180, {}},
  };
  for (const Row& row : rows) {
    // The standard run (package index 0) and walk (1) cycles.
    const int index = row.kind == -1 ? 0 : row.kind == -2 ? 1 : firstIndex + row.kind;
    if (row.kind >= 0) out.registered.push_back({row.id, index});
    for (unsigned variant : row.variants) out.registered.push_back({variant, index});
  }
  static_assert(kKinds == 13);
  return out;
}

}  // namespace tools
