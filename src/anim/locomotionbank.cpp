/*
 * Builds the clip sets from a fixed table and answers the planners' lookups by scanning them. Load
 * walks the rows, AddLocomotionData makes and stores a set for each, and Load then adds variants
 * and aim requirements and measures the run and walk cycles. The lookups by kind share Search, and
 * null is a normal answer that callers have to handle. Until Load has run, speeds and step lengths
 * are 0. The bank owns the sets, so a pointer from a lookup must not be used after
 * ClearLocomotionData.
 */
#include "anim/locomotionbank.h"

#include "corelib/sysprint.h"

namespace {

// Differs from 0, which is the real requirement AIM_DIRECTION_NONE: a row with 0 sets that
// requirement, while a row with -1 leaves the set as Init made it.
constexpr int kNoRequirement = -1;
// The longest row, the run cycle, fills all seven. A longer list would not compile, but extraCount
// is written by hand and must match its list, since Load reads exactly that many entries.
constexpr int kMaxExtraClips = 7;

// The aim is an AIM_DIRECTION held as an int until Load casts it. Rows use 0, 1, 3 and 4 here, so
// the table gives no set a backward variant. An aim may repeat: the run cycle lists four extras
// for aim 0.
struct ExtraClip {
  int aim;
  unsigned int clipId;
};

// One row of the clip table: the clip (a sub-state of the package), its kind, speed class, turn
// direction and angle, core pose kind, the aim its start and end require (or none), and its
// variants beyond the clip itself.
struct ClipRow {
  unsigned int clipId;
  LOCOMOTION::LOCOMOTION_TYPE type;
  int speed, direction, angle, corePose;
  int startAim, endAim;
  int extraCount;
  ExtraClip extras[kMaxExtraClips];
};

// Speed 2 runs, 3 walks; direction 0 left, 1 right; angle 0 up to 3 pi / 4, 1 beyond; core pose
// 0 standing aiming, 1 standing alert, 2 running.
const ClipRow kClipTable[] = {
    {0xC6D1E64A,
     LOCOMOTION::Move,
     2,
     0,
     0,
     2,
     kNoRequirement,
     5,
     7,
     {{0, 0xCAB056A1},
      {0, 0x53B9071B},
      {0, 0x24BE378D},
      {0, 0xBADAA22E},
      {1, 0xC8EA4A4F},
      {3, 0xDF73AC9F},
      {4, 0xACD82628}}},  // 1
    {0x6E0AB2BA,
     LOCOMOTION::MovePhaseAdjust,
     2,
     0,
     0,
     2,
     kNoRequirement,
     5,
     3,
     {{1, 0xBC8D5EB7}, {3, 0xC4625605}, {4, 0xBC194D88}}},  // 2
    {0xABF8A614,
     LOCOMOTION::Turn,
     2,
     0,
     0,
     2,
     kNoRequirement,
     5,
     3,
     {{1, 0xDEA91075}, {3, 0xB7C9F15B}, {4, 0x287BBB2D}}},  // 3
    {0x64EE986B,
     LOCOMOTION::Turn,
     2,
     1,
     0,
     2,
     kNoRequirement,
     5,
     3,
     {{1, 0x5E2E9813}, {3, 0x8291F53D}, {4, 0x3B68937E}}},                          // 4
    {0x1335B519, LOCOMOTION::LinearStart, 2, 0, 0, 2, 5, 5, 1, {{1, 0x0D05EEC5}}},  // 5
    {0xA79AAEBC, LOCOMOTION::LinearStart, 2, 1, 0, 2, 5, 5, 1, {{1, 0x28E10018}}},  // 6
    {0xB892272A, LOCOMOTION::LinearStart, 2, 0, 1, 2, 5, 5, 1, {{1, 0x37E9898E}}},  // 7
    {0x1E9ADF56, LOCOMOTION::LinearStart, 2, 1, 1, 2, 5, 5, 1, {{1, 0xCFAEC309}}},  // 8
    {0x46C8A281, LOCOMOTION::LinearEnd, 2, 0, 0, 2, 0, 0, 0, {}},                   // 9
    {0xBD19268F, LOCOMOTION::LinearEnd, 2, 1, 0, 2, 0, 0, 0, {}},                   // 10
    {0x8D5C7815, LOCOMOTION::LinearEnd, 2, 0, 1, 2, 0, 0, 0, {}},                   // 11
    {0x6A1F8496, LOCOMOTION::LinearEnd, 2, 1, 1, 2, 0, 0, 0, {}},                   // 12
    {0x77A1FB3F, LOCOMOTION::Entry, 2, 0, 0, 1, 0, 0, 0, {}},                       // 13
    {0xA199DDF6, LOCOMOTION::LinearStart, 2, 0, 0, 1, 0, 0, 0, {}},                 // 14
    {0x2BE0F1C5, LOCOMOTION::LinearStart, 2, 1, 0, 1, 0, 0, 0, {}},                 // 15
    {0xD16261AC, LOCOMOTION::LinearStart, 2, 0, 1, 1, 0, 0, 0, {}},                 // 16
    {0x6E387996, LOCOMOTION::LinearStart, 2, 1, 1, 1, 0, 0, 0, {}},                 // 17
    {0xA8D9EE46, LOCOMOTION::Exit, 2, 0, 0, 1, 0, 0, 0, {}},                        // 18
    {0xA67A9A8E, LOCOMOTION::LinearEnd, 2, 0, 0, 1, 0, 0, 0, {}},                   // 19
    {0x292FE89B, LOCOMOTION::LinearEnd, 2, 1, 0, 1, 0, 0, 0, {}},                   // 20
    {0x1A31F111, LOCOMOTION::LinearEnd, 2, 0, 1, 1, 0, 0, 0, {}},                   // 21
    {0x77634088, LOCOMOTION::LinearEnd, 2, 1, 1, 1, 0, 0, 0, {}},                   // 22
    {0xC8B542BD, LOCOMOTION::Entry, 2, 0, 0, 0, 1, 0, 0, {}},                       // 23
    {0x265DF4B8, LOCOMOTION::LinearStart, 2, 0, 0, 0, 1, 0, 0, {}},                 // 24
    {0x7882D093, LOCOMOTION::LinearStart, 2, 1, 0, 0, 1, 0, 0, {}},                 // 25
    {0xDD853B8C, LOCOMOTION::LinearStart, 2, 0, 1, 0, 1, 0, 0, {}},                 // 26
    {0x71671DE8, LOCOMOTION::LinearStart, 2, 1, 1, 0, 1, 0, 0, {}},                 // 27
    {0x51E8140F, LOCOMOTION::Exit, 2, 0, 0, 0, 0, 1, 0, {}},                        // 28
    {0x064B412F, LOCOMOTION::LinearEnd, 2, 0, 0, 0, 0, 1, 0, {}},                   // 29
    {0x756F10E6, LOCOMOTION::LinearEnd, 2, 1, 0, 0, 0, 1, 0, {}},                   // 30
    {0xC61019F6, LOCOMOTION::LinearEnd, 2, 0, 1, 0, 0, 1, 0, {}},                   // 31
    {0x24DB47B3, LOCOMOTION::LinearEnd, 2, 1, 1, 0, 0, 1, 0, {}},                   // 32
    {0xBB0497E1,
     LOCOMOTION::Move,
     3,
     0,
     0,
     2,
     kNoRequirement,
     5,
     3,
     {{1, 0x46F6B7E5}, {3, 0x973F135D}, {4, 0xD9FAC90B}}},  // 33
    {0x5887E4B1,
     LOCOMOTION::MovePhaseAdjust,
     3,
     0,
     0,
     2,
     kNoRequirement,
     5,
     3,
     {{1, 0x13C4D637}, {3, 0xEE9C5D1B}, {4, 0x463C8EE0}}},                  // 34
    {0xD5232FF5, LOCOMOTION::Entry, 3, 0, 0, 2, 0, kNoRequirement, 0, {}},  // 35
    {0x1DF893E6, LOCOMOTION::Exit, 3, 0, 0, 2, kNoRequirement, 0, 0, {}},   // 36
    {0x8D843857, LOCOMOTION::Entry, 3, 0, 0, 1, 0, 0, 0, {}},               // 37
    {0x6A460F88, LOCOMOTION::LinearStart, 3, 0, 0, 1, 0, 0, 0, {}},         // 38
    {0x9C96722C, LOCOMOTION::LinearStart, 3, 1, 0, 1, 0, 0, 0, {}},         // 39
    {0x6614E245, LOCOMOTION::LinearStart, 3, 0, 1, 1, 0, 0, 0, {}},         // 40
    {0xB75955C9, LOCOMOTION::LinearStart, 3, 1, 1, 1, 0, 0, 0, {}},         // 41
    {0x39F964BD, LOCOMOTION::Exit, 3, 0, 0, 1, 0, 0, 0, {}},                // 42
    {0x4E18BD3D, LOCOMOTION::LinearEnd, 3, 0, 0, 1, 0, 0, 0, {}},           // 43
    {0x7BAF688A, LOCOMOTION::LinearEnd, 3, 1, 0, 1, 0, 0, 0, {}},           // 44
    {0x48B17100, LOCOMOTION::LinearEnd, 3, 0, 1, 1, 0, 0, 0, {}},           // 45
    {0x1D81E0FA, LOCOMOTION::LinearEnd, 3, 1, 1, 1, 0, 0, 0, {}},           // 46
    {0xFA573011, LOCOMOTION::Entry, 3, 0, 0, 0, 1, 0, 0, {}},               // 47
    {0xE50B87ED, LOCOMOTION::LinearStart, 3, 0, 0, 0, 1, 0, 0, {}},         // 48
    {0x6340239B, LOCOMOTION::LinearStart, 3, 1, 0, 0, 1, 0, 0, {}},         // 49
    {0xC647C884, LOCOMOTION::LinearStart, 3, 0, 1, 0, 1, 0, 0, {}},         // 50
    {0x7FA75729, LOCOMOTION::LinearStart, 3, 1, 1, 0, 1, 0, 0, {}},         // 51
    {0xFAF6F66E, LOCOMOTION::Exit, 3, 0, 0, 0, 0, 1, 0, {}},                // 52
    {0x279BD1C9, LOCOMOTION::LinearEnd, 3, 0, 0, 0, 0, 1, 0, {}},           // 53
    {0x3C27873B, LOCOMOTION::LinearEnd, 3, 1, 0, 0, 0, 1, 0, {}},           // 54
    {0x8F588E2B, LOCOMOTION::LinearEnd, 3, 0, 1, 0, 0, 1, 0, {}},           // 55
    {0xDCF0A14D, LOCOMOTION::LinearEnd, 3, 1, 1, 0, 0, 1, 0, {}},           // 56
};
// The count has to change with the table, which also keeps the row numbers beside it honest. It
// must stay within kMaxClipSets: 56 of 64 slots leave 8 for sets added by other callers.
static_assert(sizeof(kClipTable) / sizeof(kClipTable[0]) == 56);

// The forward run and walk cycles (sub-states RUN and WALK) measure every speed.
constexpr unsigned int kRunCycle = 0xC6D1E64Au;
// Both ids must match rows of the table, here rows 1 and 33. If a row's id changed alone, Load
// would not find the cycle and the speeds scaled from it would stay 0.
constexpr unsigned int kWalkCycle = 0xBB0497E1u;

}  // namespace

// The destructor clears the bank again at program exit, which does nothing after a Shutdown
// because the count is already 0.
LocomotionBank& LocomotionBank::GetInstance() {
  static LocomotionBank bank;
  return bank;
}

// On a bank that was never loaded this finds no sets and deletes nothing.
void LocomotionBank::Shutdown() { GetInstance().ClearLocomotionData(); }

// Clearing the loaded flag is what lets the next Load fill the bank again, and resetting the count
// keeps a second call from deleting a set twice.
void LocomotionBank::ClearLocomotionData() {
  for (int i = 0; i < m_count; ++i) {
    delete m_clipSets[i];
    m_clipSets[i] = nullptr;
  }
  m_count = 0;
  m_loaded = 0;
  // The speeds were measured on the clips just deleted: a next level without its cycles must not
  // walk at this one's.
  m_walkSpeed = m_runSpeed = 0.0f;
  m_walkStepLength = m_runStepLength = 0.0f;
}

bool LocomotionBank::Load(Dornal::Character::Skeleton* skeleton) {
  // The skeleton is not compared: a call with another one keeps the present sets until
  // ClearLocomotionData has run.
  if (m_loaded) return true;
  for (const ClipRow& row : kClipTable) {
    LocomotionData* data = AddLocomotionData(row.clipId, skeleton, row.type, LOCOMOTION::MOTION_SPEED(row.speed),
                                             LOCOMOTION::TURN_DIRECTION(row.direction),
                                             LOCOMOTION::TURN_ANGLE(row.angle), LOCOMOTION::CORE_POSE(row.corePose));
    // One absent clip costs its own set only, extras and requirements included; the other rows
    // still load.
    if (!data) continue;
    for (int i = 0; i < row.extraCount; ++i)
      data->AddGroupAnim(row.extras[i].clipId, LOCOMOTION::AIM_DIRECTION(row.extras[i].aim));
    // Each end is tested by itself because a row may name just one: row 35, a walk entry, requires
    // aim 0 at its start and nothing at its end, and row 36, a walk exit, the reverse.
    if (row.startAim != kNoRequirement) data->SetStartAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION(row.startAim));
    if (row.endAim != kNoRequirement) data->SetEndAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION(row.endAim));
  }
  // One cycle is two steps.
  if (const LocomotionData* run = SearchLocomotionData(kRunCycle)) {
    m_runSpeed = run->GetAverageSpeed();
    // A run cycle covering 300 units, say, gives a step length of 150.
    m_runStepLength = run->GetDistance() * 0.5f;
  }
  if (const LocomotionData* walk = SearchLocomotionData(kWalkCycle)) {
    m_walkSpeed = walk->GetAverageSpeed();
    m_walkStepLength = walk->GetDistance() * 0.5f;
  }
  // Set even when clips were left out, so a missing clip is not tried again until the bank is
  // cleared.
  m_loaded = 1;
  return true;
}

// The returned set stays the bank's property; the caller may add variants and requirements to it
// but must not delete it. Ids are not checked for duplicates: a clip added twice takes two slots,
// and lookups return the earlier one.
LocomotionData* LocomotionBank::AddLocomotionData(unsigned int clipId, Dornal::Character::Skeleton* skeleton,
                                                  LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                                                  LOCOMOTION::TURN_DIRECTION direction, LOCOMOTION::TURN_ANGLE angle,
                                                  LOCOMOTION::CORE_POSE corePose) {
  // Tested before anything is allocated, so a full bank is left unchanged.
  if (m_count >= kMaxClipSets) {
    SysPrintMsg("LocomotionBank: no room for clip %08x\n", clipId);
    return nullptr;
  }
  // The set enters the array only after Init succeeds. Until then the bank does not know it, so a
  // failure has to delete it here.
  auto* data = new LocomotionData;
  // A clip the package lacks would give planners a set that plays nothing: it stays out.
  if (!data->Init(clipId, skeleton, type, speed, direction, angle, corePose)) {
    SysPrintMsg("LocomotionBank: clip set %08x left out\n", clipId);
    delete data;
    return nullptr;
  }
  // The set's own clip goes in before Load adds the extras, some of which share its aim NONE.
  // SearchLocomotionData identifies a set by its first NONE clip.
  data->AddGroupAnim(clipId, LOCOMOTION::AIM_DIRECTION_NONE);
  m_clipSets[m_count++] = data;
  return data;
}

// Only run and walk are measured; the other classes are scaled from them. With a run of 4 units
// per second and a walk of 2, classes 0 to 4 give 6, 4.8, 4, 2 and 1.
float LocomotionBank::GetMotionSpeed(LOCOMOTION::MOTION_SPEED speed) const {
  switch (speed) {
    case LOCOMOTION::MOTION_SPEED_0:
      return m_runSpeed * 1.5f;
    case LOCOMOTION::MOTION_SPEED_1:
      return m_runSpeed * 1.2f;
    case LOCOMOTION::MOTION_SPEED_2:
      return m_runSpeed;
    case LOCOMOTION::MOTION_SPEED_3:
      return m_walkSpeed;
    case LOCOMOTION::MOTION_SPEED_4:
      return m_walkSpeed * 0.5f;
  }
  // Reached by values outside the five classes, since the switch has no default.
  return 0.0f;
}

// Unlike GetMotionSpeed, this does not scale for classes 0, 1 and 4. A caller that divides by the
// result has to rule out 0 first.
float LocomotionBank::GetStepLength(LOCOMOTION::MOTION_SPEED speed) const {
  if (speed == LOCOMOTION::Run) return m_runStepLength;
  if (speed == LOCOMOTION::Walk) return m_walkStepLength;
  return 0.0f;
}

// Pose 21 passes for STAND_AIM and fails for STAND_ALERT. CORE_POSE_NONE fails for every id, even
// one that belongs to no kind, so this cannot be used to test for NONE.
bool LocomotionBank::IsValidLocomotionCorePoseCRC(unsigned int corePose, LOCOMOTION::CORE_POSE kind) {
  switch (kind) {
    case LOCOMOTION::STAND_AIM:
      return corePose == 21;
    case LOCOMOTION::STAND_ALERT:
      return corePose == 51;
    case LOCOMOTION::RUN:
      return corePose == 721 || corePose == 722;
    default:
      return false;
  }
}

// Compares one clip per set, so the id of an aiming variant, such as the forward extra of row 5,
// does not find the set it belongs to.
LocomotionData* LocomotionBank::SearchLocomotionData(unsigned int clipId) const {
  for (int i = 0; i < m_count; ++i)
    if (m_clipSets[i]->GetControlCRC(LOCOMOTION::AIM_DIRECTION_NONE, LocomotionData::VARIANTS_FIRST) == clipId)
      return m_clipSets[i];
  return nullptr;
}

// The type must always match. Asking for LinearStart, speed 3, direction 1, angle 0, core pose 1
// passes over row 38, which turns left, and returns row 39. No two table rows share all five
// values, so order matters only for wildcards and for sets added outside the table.
LocomotionData* LocomotionBank::Search(LOCOMOTION::LOCOMOTION_TYPE type, int speed, int direction, int angle,
                                       int corePose) const {
  auto matches = [](int want, int have) { return want < 0 || want == have; };
  for (int i = 0; i < m_count; ++i) {
    const LocomotionData& data = *m_clipSets[i];
    if (data.GetMotionType() == type && matches(speed, data.GetSpeedType()) &&
        matches(direction, data.GetTurnDirectionType()) && matches(angle, data.GetTurnAngleType()) &&
        matches(corePose, data.GetCorePoseType()))
      return m_clipSets[i];
  }
  return nullptr;
}

// Direction, angle and core pose are left open because the table has a single forward cycle per
// speed. Only run and walk have one; the other classes give null.
LocomotionData* LocomotionBank::SearchForwardMotionData(LOCOMOTION::MOTION_SPEED speed) const {
  return Search(LOCOMOTION::Move, speed, -1, -1, -1);
}

// As with the forward cycles, only run and walk have a row.
LocomotionData* LocomotionBank::SearchForwardMotionPhaseAdjustData(LOCOMOTION::MOTION_SPEED speed) const {
  return Search(LOCOMOTION::MovePhaseAdjust, speed, -1, -1, -1);
}

// The table's two pivot turns are both at run speed and TURN_ANGLE_90, one for each direction. A
// walk or a TURN_ANGLE_180 therefore gives null.
LocomotionData* LocomotionBank::SearchPivotTurnData(LOCOMOTION::MOTION_SPEED speed,
                                                    LOCOMOTION::TURN_DIRECTION direction,
                                                    LOCOMOTION::TURN_ANGLE angle) const {
  return Search(LOCOMOTION::Turn, speed, direction, angle, -1);
}

// All four turns exist for both standing poses at run and walk, but for the running pose at run
// speed only.
LocomotionData* LocomotionBank::SearchLinearEntryTurnData(LOCOMOTION::MOTION_SPEED speed,
                                                          LOCOMOTION::TURN_DIRECTION direction,
                                                          LOCOMOTION::TURN_ANGLE angle,
                                                          LOCOMOTION::CORE_POSE corePose) const {
  return Search(LOCOMOTION::LinearStart, speed, direction, angle, corePose);
}

// Coverage matches the entry turns: a walk ending in the running pose finds nothing here.
LocomotionData* LocomotionBank::SearchLinearExitTurnData(LOCOMOTION::MOTION_SPEED speed,
                                                         LOCOMOTION::TURN_DIRECTION direction,
                                                         LOCOMOTION::TURN_ANGLE angle,
                                                         LOCOMOTION::CORE_POSE corePose) const {
  return Search(LOCOMOTION::LinearEnd, speed, direction, angle, corePose);
}

// The running pose has a straight entry at walk speed only (row 35), so asking for it at run gives
// null.
LocomotionData* LocomotionBank::SearchEntryData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::CORE_POSE corePose) const {
  return Search(LOCOMOTION::Entry, speed, -1, -1, corePose);
}

// Mirrors the entries: the running pose has an exit at walk speed only (row 36), and the two
// standing poses have one at both speeds.
LocomotionData* LocomotionBank::SearchExitData(LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::CORE_POSE corePose) const {
  return Search(LOCOMOTION::Exit, speed, -1, -1, corePose);
}
