// Weapon sounds over named aliases: the gunshot names and limits (the oldest player shot, the
// farthest NPC shot, finished ones counting as near), heavy fire lifting the music, impacts with
// their fall-backs and limits, thrown bullets falling silent, reloads, and the whiz-by's sweep.

#include <gtest/gtest.h>

#include "gameevents_fixture.h"
#include "sound/gamesoundevents.h"
#include "sound/impactsound.h"
#include "weapons/thrownbullet.h"

namespace {

using namespace soundtest;

// Each test loads a small set of named aliases, sends weapon events and follows the returned id to
// the alias that played, its sound entries and the static lists that enforce the limits. Which
// aliases are loaded matters as much as the event, because a missing name leads to a fall-back or
// to silence. The tracking lists are static and carry over from one event to the next, so tests
// that loop over cases end their sounds or call InitStaticData between them.
class WeaponSounds : public GameEventsFixture {
 protected:
  // Sets only the gun, the shooter and the loop flag; tests that need sights, zone, pitch or an
  // emitter set the rest on the returned event.
  static GunshotSoundEvent Shot(int gunType, bool player, bool looping = false) {
    GunshotSoundEvent e;
    e.m_gunType = gunType;
    e.m_playerFlag = player ? 1 : 0;
    e.m_looping = looping ? 1 : 0;
    return e;
  }
  // New impacts go to the end of the list, so the last slot is the newest. It gives 0 for an empty
  // list, and a changed value shows that another impact was tracked.
  static uint32_t LastImpact() {
    const int n = ProjImpactSoundEvent::s_activeProjImpactsSize;
    return n > 0 ? ProjImpactSoundEvent::s_activeProjImpacts[n - 1] : 0;
  }
  // Writes the distance straight into the entries, so a test can choose which shot is farthest
  // without placing emitters.
  static void SetDistance(uint32_t id, float d) {
    for (SoundEntry* e : Entries(id)) e->SetDistance(d);
  }
};

TEST_F(WeaponSounds, GunshotNamesFollowShooterGunSightsLoopEndDryFireAndZone) {
  // The suffixes follow a fixed order: gun 2 fired by the player with sights, loop and end all set
  // gives "WpnFire_PC_Colt_45" followed by _IRON, _LP and _END. Gun 50 takes none of this: even
  // with the loop flag and zone 4 its name is the bare "WpnFire_P90".
  const struct {
    int gun;
    bool player, iron, loop, end, dry;
    int zone;
    const char* name;  // null: nothing plays
  } kCases[] = {
      {15, true, false, false, false, false, 0, "WpnFire_PC_Thompson"},
      {25, false, true, false, false, false, 0, "WpnFire_NPC_NPC_BAR_IRON"},
      {2, true, true, true, true, false, 0, "WpnFire_PC_Colt_45_IRON_LP_END"},
      {2, true, false, false, false, true, 0, "WpnDryFire_PC_Colt_45"},
      {61, false, false, true, false, false, 3, "WpnFire_NPC_Veh_T-34_Cannon_LP_Zone3"},
      {50, true, false, true, false, false, 4, "WpnFire_P90"},  // unzoned: the gun alone
      {50, true, false, false, false, true, 4, "WpnDryFire_P90"},
      {51, true, false, false, false, false, 0, nullptr},  // only the gun's own name exists
      {15, true, false, false, false, false, 100, nullptr},
      {-1, true, false, false, false, false, 0, nullptr},  // refused below the table
      {93, true, false, false, false, false, 0, nullptr},
  };
  std::vector<NamedAlias> aliases;
  for (const auto& c : kCases)
    if (c.name) aliases.push_back({c.name});
  // These two aliases exist although no case expects them. They show that gun 51 does not fall
  // back to its bare name, and that zone 100 is silent by rule and not for want of an alias.
  aliases.push_back({"WpnFire_DesEagle"});
  aliases.push_back({"WpnFire_PC_Thompson_Zone100"});
  LoadAliases(aliases);
  for (const auto& c : kCases) {
    SoundMan::Instance().SetSoundZone(c.zone);
    GunshotSoundEvent e = Shot(c.gun, c.player, c.loop);
    e.m_ironSights = c.iron;
    e.m_end = c.end;
    e.m_dryFire = c.dry;
    const uint32_t id = e.SendEvent();
    EXPECT_EQ(PlayedAlias(id), c.name ? Crc(c.name) : 0u) << (c.name ? c.name : "nothing") << " gun " << c.gun;
    // Ending every shot keeps the limit on player shots from reaching into the next case. It also
    // runs with id 0 for the silent cases, and the tracked count must still finish at 0.
    e.EndEvent(id);
  }
  EXPECT_EQ(GunshotSoundEvent::NumTracked(), 0);
}

TEST_F(WeaponSounds, AShotGetsTheEventsPlacePitchAndEndCallbackAndLeavesItsListAtItsEnd) {
  // Equal minimum and maximum leave no spread in the pitch, so the multiplier can be checked
  // exactly: 4000 times 0.5 is 2000.
  LoadAliases({{"WpnFire_NPC_BAR", {{COL_PITCH_MIN, 4000}, {COL_PITCH_MAX, 4000}}}});
  PositionSoundEmitter where(CVector3(5.0f, 0.0f, 0.0f));
  GunshotSoundEvent e = Shot(24, false, true);
  e.m_azimuth = 1234;
  e.m_distance = 7.5f;
  e.m_pitchMultiplier = 0.5f;
  e.m_pEmitter = &where;
  const uint32_t id = e.SendEvent();
  // Only the single-shot alias is loaded, and a looping event does not fall back to it, so nothing
  // is played or tracked.
  ASSERT_EQ(GunshotSoundEvent::s_npcActiveGunLoopsSize, 0) << "the loop's own name is missing";
  EXPECT_EQ(id, 0u);
  LoadAliases({{"WpnFire_NPC_BAR_LP", {{COL_PITCH_MIN, 4000}, {COL_PITCH_MAX, 4000}}}});
  const uint32_t loop = e.SendEvent();
  ASSERT_EQ(Entries(loop).size(), 1u);
  SoundEntry* entry = Entries(loop)[0];
  EXPECT_EQ(entry->GetAzimuth(), 1234);
  EXPECT_EQ(entry->GetDistance(), 7.5f);
  EXPECT_EQ(entry->GetPitch(), 2000);
  EXPECT_EQ(entry->GetEmitterPointer()->GetType(), 1);
  EXPECT_TRUE(entry->IsNotifyCallbackSet(SOUND_CB_END));
  EXPECT_FALSE(entry->IsNotifyCallbackSet(SOUND_CB_START));
  ASSERT_EQ(GunshotSoundEvent::s_npcActiveGunLoopsSize, 1);
  // Removal with the callback runs the end notification, and that takes the id off the loop list.
  // Afterwards EndEvent returns 1 because it no longer finds the id.
  SoundMan::Instance().RemoveSoundWithCallback(loop);  // its end
  EXPECT_EQ(GunshotSoundEvent::s_npcActiveGunLoopsSize, 0);
  EXPECT_EQ(GunshotSoundEvent().EndEvent(loop), 1) << "in no list any more";
}

TEST_F(WeaponSounds, AThirdPlayerShotStopsTheFirst) {
  LoadAliases({{"WpnFire_PC_Thompson"}, {"WpnFire_PC_Thompson_LP"}});
  uint32_t ids[3];
  // Two single shots may play at once, so the third stops ids[0] and the other two move down to
  // slots 0 and 1.
  for (uint32_t& id : ids) id = Shot(15, true).SendEvent();
  const uint32_t loop = Shot(15, true, true).SendEvent();
  EXPECT_TRUE(Entries(ids[0]).empty());
  EXPECT_FALSE(Entries(ids[1]).empty());
  EXPECT_FALSE(Entries(loop).empty()) << "loops are counted apart";
  EXPECT_EQ(GunshotSoundEvent::s_playerActiveGunshotsSize, 2);
  EXPECT_EQ(GunshotSoundEvent::s_playerActiveGunshots[0], ids[1]);
  EXPECT_EQ(GunshotSoundEvent::s_playerActiveGunshots[1], ids[2]);
}

TEST_F(WeaponSounds, AnEleventhNpcLoopStopsTheFarthestAFinishedOneCountingAsNear) {
  LoadAliases({{"WpnFire_NPC_NPC_MP40_LP"}});
  // Ten loops fill the list and an eleventh forces one out. In the second case index 1 has
  // finished and counts as 0, so the 7 at index 2 is the farthest. With two loops at 9 the earlier
  // one goes, and when all count as 0 index 0 goes.
  const struct {
    const char* why;
    std::vector<float> distances;  // below 0: the sound has finished
    int stopped;
  } kCases[] = {
      {"the farthest", {5, 9, 7, 1, 1, 1, 1, 1, 1, 1}, 1},
      {"a finished one counts as 0", {5, -1, 7, 1, 1, 1, 1, 1, 1, 1}, 2},
      {"the first of equals", {3, 9, 9, 1, 1, 1, 1, 1, 1, 1}, 1},
      {"all 0: the first", {0, -1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : kCases) {
    // Both resets are needed: one empties the tracking lists, the other stops the sounds left over
    // from the previous case.
    Qrv3SoundEvent::InitStaticData();
    SoundMan::Instance().StopAllSounds();
    std::vector<uint32_t> ids;
    for (float d : c.distances) {
      ids.push_back(Shot(55, false, true).SendEvent());
      if (d < 0.0f)
        SoundMan::Instance().RemoveSound(ids.back());  // ended while nobody was told
      else
        SetDistance(ids.back(), d);
    }
    Shot(55, false, true).SendEvent();
    EXPECT_EQ(GunshotSoundEvent::s_npcActiveGunLoopsSize, 10) << c.why;
    for (size_t i = 0; i < ids.size(); ++i) {
      const bool tracked =
          std::find(GunshotSoundEvent::s_npcActiveGunLoops, GunshotSoundEvent::s_npcActiveGunLoops + 10, ids[i]) !=
          GunshotSoundEvent::s_npcActiveGunLoops + 10;
      // Everything but the chosen loop must stay tracked, including the finished one, whose id
      // keeps its slot.
      EXPECT_EQ(tracked, int(i) != c.stopped) << c.why << " " << i;
      if (int(i) == c.stopped) {
        EXPECT_TRUE(Entries(ids[i]).empty()) << c.why;
      }
    }
  }
}

TEST_F(WeaponSounds, FifteenTrackedGunshotsLiftTheMusicAndFourteenDoNot) {
  LoadAliases({{"WpnFire_NPC_NPC_MP40"}});
  g_bNoMusicFiles = 0;
  // The assertion inside the loop makes sure that fourteen shots really played; a silent one would
  // make the threshold look higher than it is.
  for (int i = 0; i < 14; ++i) ASSERT_NE(Shot(55, false).SendEvent(), 0u);
  EXPECT_EQ(g_musicLevelSustainTime, 0.0f);
  ASSERT_NE(Shot(55, false).SendEvent(), 0u);
  EXPECT_EQ(g_musicLevelSustainTime, 15.0f);
}

TEST_F(WeaponSounds, ImpactNamesFallBackFromZoneToSurfaceToProjectileAndFromPlayerToNpc) {
  LoadAliases({{"ProjType_Bullet_Concrete"},
               {"ProjType_Bullet_"},
               {"ProjType_Bullet"},
               {"PCProjType_Grenade_Mud"},
               {"ProjType_Grenade_Mud_Zone2"},
               {"ProjType_Melee"}});
  // The alias set decides how far each name falls. Surface 7 in zone 2 has no zoned bullet alias
  // and drops to the surface name. Surface 13 with projectile 2 outside zone 2 finds neither a
  // surface nor a bare grenade name, and an NPC's shot does not borrow the "PC" alias, so it stays
  // silent.
  const struct {
    int surface, projectile;
    bool player;
    int zone;
    const char* name;
  } kCases[] = {
      {7, 1, true, 0, "ProjType_Bullet_Concrete"},  // no "PC" aliases: the NPC ones
      {7, 1, false, 2, "ProjType_Bullet_Concrete"},
      {18, 1, false, 0, "ProjType_Bullet_"},  // an empty surface name
      {0, 1, false, 0, "ProjType_Bullet"},    // no surface: straight to the projectile
      {9, 1, false, 0, "ProjType_Bullet"},
      {13, 2, true, 0, "PCProjType_Grenade_Mud"},
      {13, 2, false, 2, "ProjType_Grenade_Mud_Zone2"},
      {13, 2, false, 0, nullptr},
      {1, 5, false, 3, "ProjType_Melee"},
      {-1, 1, false, 0, nullptr},  // refused below the tables
      {44, 1, false, 0, nullptr},
      {7, 0, false, 0, nullptr},
      {7, 10, false, 0, nullptr},
  };
  for (const auto& c : kCases) {
    // Impacts share one list with a limit of three, so it is emptied before each case to keep
    // earlier impacts out of the result.
    Qrv3SoundEvent::InitStaticData();
    SoundMan::Instance().SetSoundZone(c.zone);
    ProjImpactSoundEvent e;
    e.m_surface = c.surface;
    e.m_projectile = c.projectile;
    e.m_firedByPlayer = c.player;
    EXPECT_EQ(PlayedAlias(e.SendEvent()), c.name ? Crc(c.name) : 0u) << c.surface << " " << c.projectile;
  }
}

TEST_F(WeaponSounds, ImpactsAreHeardFromTheFirstAvatarAndAtMostThreePlay) {
  LoadAliases({{"PCProjType_Helmet_Flesh"}});
  AddListener();
  PlayImpactSound(42, 4, CVector3(0.0f, 3.0f, 0.0f), true, false);
  const uint32_t first = LastImpact();
  ASSERT_EQ(PlayedAlias(first), Crc("PCProjType_Helmet_Flesh"));
  EXPECT_EQ(Entries(first)[0]->GetDistance(), 3.5f);
  EXPECT_EQ(Entries(first)[0]->GetAzimuth(), 0);
  // The last argument overrides the position: the impact lies at x = 2 but is heard at distance 0.
  PlayImpactSound(42, 4, CVector3(2.0f, 0.0f, 0.0f), true, true);  // the listener itself was hit
  EXPECT_EQ(Entries(LastImpact())[0]->GetDistance(), 0.0f);
  PlayImpactSound(42, 4, CVector3(-2.0f, 0.0f, 0.0f), true, false);
  // A full circle is 65536 azimuth units with 0 straight ahead, so 49152 is three quarters of the
  // way round, directly to the left. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(Entries(LastImpact())[0]->GetAzimuth(), 49152, 1);
  // This is the fourth impact, one more than may play, so the first is stopped and the list stays
  // at three.
  PlayImpactSound(42, 4, CVector3(2.0f, 0.0f, 0.0f), true, false);
  EXPECT_EQ(ProjImpactSoundEvent::s_activeProjImpactsSize, 3);
  EXPECT_TRUE(Entries(first).empty()) << "the oldest gave way";
  SoundMan::Instance().SetSoundDisabled(true);
  PlayImpactSound(42, 4, CVector3(2.0f, 0.0f, 0.0f), true, false);
  SoundMan::Instance().SetSoundDisabled(false);
  EXPECT_EQ(ProjImpactSoundEvent::s_activeProjImpacts[2], LastImpact());
}

TEST_F(WeaponSounds, AGrenadeBouncingFiveTimesPlaysThreeImpactsAndASlowOneNone) {
  LoadAliases({{"ProjType_Grenade_Concrete"}});
  AddListener();
  CThrownBullet grenade;
  // 0.05 squared is 0.0025, under the limit, so the bounce is neither heard nor counted.
  grenade.SetVelocity(CVector3(0.05f, 0.0f, 0.0f));  // speed squared below 0.01
  PlayBackgroundImpactSound(&grenade, 7);
  EXPECT_EQ(LastImpact(), 0u);
  EXPECT_EQ(grenade.m_impactCount, 0);
  grenade.SetVelocity(CVector3(0.0f, 2.0f, 0.0f));
  int heard = 0;
  for (int bounce = 0; bounce < 5; ++bounce) {
    const uint32_t before = LastImpact();
    PlayBackgroundImpactSound(&grenade, 7);
    // A fourth impact would push out the oldest and still change the last id. The silence after
    // three bounces therefore comes from the bullet's own count, which goes on rising to 5.
    heard += LastImpact() != before;
  }
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(grenade.m_impactCount, 5);
  // Nothing is asserted after this call; the test only requires that it returns.
  PlayBackgroundImpactSound(&grenade, -3);  // a negative surface is refused like any other
}

TEST_F(WeaponSounds, ANpcReloadPlaysItsGunsReloadSoundAtItsEmitter) {
  LoadAliases({{"WpnReload_NPC_Kar98_Sound5"}});
  PositionSoundEmitter at(CVector3(1.0f, 1.0f, 0.0f));
  NPCReloadSoundEvent reload;
  reload.m_pEmitter = &at;
  // Gun 57 supplies "Kar98" and the reload sound supplies the 5 at the end of the alias name.
  reload.m_gunType = 57;
  reload.m_reloadSound = 5;
  const uint32_t id = reload.SendEvent();
  ASSERT_EQ(PlayedAlias(id), Crc("WpnReload_NPC_Kar98_Sound5"));
  EXPECT_EQ(Entries(id)[0]->GetEmitterPointer()->GetType(), 1);
  reload.m_gunType = -1;
  EXPECT_EQ(reload.SendEvent(), 0u);
}

TEST_F(WeaponSounds, AWhizBySweepsTheShorterArc) {
  // The step's sign gives the direction on a circle of 65536. From 40000 to 1000 the way up
  // through the wrap is 26536 and the way down 39000, so it goes up. From 32768 to 0 both arcs are
  // equal and up is expected. From 0 to 100 in 10 time units the step is 10.
  const struct {
    int start, end;
    bool upward;
    int step;  // 0: check only the direction
  } kCases[] = {
      {32768, 0, true, 0},  {30000, 0, false, 0}, {40000, 1000, true, 0},
      {100, 100, false, 0}, {0, 100, true, 10},   {100, 0, false, -10},
  };
  for (const auto& c : kCases) {
    const int step = WhizByAzimuthStep(c.start, c.end, 10.0f);
    if (c.start == c.end)
      EXPECT_EQ(step, 0);
    else if (c.step != 0)
      EXPECT_EQ(step, c.step) << c.start << " " << c.end;
    else
      EXPECT_EQ(step > 0, c.upward) << c.start << " " << c.end;
  }
}

TEST_F(WeaponSounds, ABulletFromBehindWhizzesPastToAheadFallingToNoDistanceHalfWay) {
  LoadAliases({{"WhizBy"}, {"WhizBy_Rocket"}});
  ListenerNode& ear = AddListener();
  const int id = PlayBulletWhiz(CVector3(0.0f, -5.0f, 0.0f), CVector3(0.0f, 3.0f, 0.0f), &ear, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(PlayedAlias(uint32_t(id)), Crc("WhizBy"));
  const WhizBySoundEvent* w = WhizBySoundEvent::FindActive(uint32_t(id));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_startAzimuth, 32768);
  EXPECT_EQ(w->m_endAzimuth, 0);
  EXPECT_GT(w->m_azimuthStep, 0);
  // The duration varies from run to run within this range, so the later checks are worked out from
  // the value read here.
  EXPECT_GE(w->m_remainingTime, 5.0f);
  EXPECT_LT(w->m_remainingTime, 15.0f);
  const float duration = w->m_remainingTime;
  SoundEntry* e = Entries(uint32_t(id)).at(0);
  EXPECT_TRUE(e->IsNotifyCallbackSet(SOUND_CB_TICK));
  EXPECT_EQ(e->GetEmitter(), nullptr);
  float nearest = 5.0f;
  // Twenty ticks outlast the longest duration, which is below 15, so the sweep has ended when the
  // final azimuth and distance are checked.
  for (int tick = 0; tick < 20; ++tick) {
    SoundMan::Instance().Update(1.0f);
    nearest = std::min(nearest, e->GetDistance());
  }
  EXPECT_EQ(e->GetAzimuth(), 0) << "the sweep stops at the end azimuth";
  // The distance falls from 5 to 0 and rises back to 5 within the duration, which is 10 / duration
  // per tick. With a duration of 10 that is 1 per tick, so the tick closest to the middle must
  // come within one step of 0.
  EXPECT_LT(nearest, 2.0f * 5.0f / duration + 1e-4f);
  EXPECT_NEAR(e->GetDistance(), 5.0f, 2.0f * 5.0f / duration);
  SoundMan::Instance().RemoveSoundWithCallback(uint32_t(id));
  EXPECT_EQ(WhizBySoundEvent::NumActive(), 0);

  const int rocket = PlayBulletWhiz(CVector3(0.0f, -5.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), &ear, 0x7110F75E);
  EXPECT_EQ(PlayedAlias(uint32_t(rocket)), Crc("WhizBy_Rocket"));
  // The rocket and these three make four whiz-bys for a limit of three. The rocket, as the oldest,
  // must still be playing.
  for (int i = 0; i < 3; ++i) PlayBulletWhiz(CVector3(0.0f, -5.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), &ear, 0);
  EXPECT_EQ(WhizBySoundEvent::NumActive(), 3);
  EXPECT_FALSE(Entries(uint32_t(rocket)).empty()) << "the newest gives way, not the oldest";
  SoundMan::Instance().SetSoundDisabled(true);
  // Disabled sound has a result of its own, which callers can tell apart from a sound id.
  EXPECT_EQ(PlayBulletWhiz(CVector3(0.0f, -5.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), &ear, 0), kSoundDisabledResult);
  SoundMan::Instance().SetSoundDisabled(false);
}

}  // namespace
