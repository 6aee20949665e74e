#pragma once
// Listeners of the characters' kit proxies: the sound surface under a character, which bodies a
// character may push, and for the player also steep slopes that turn into walls, characters
// that must not squeeze it into fixed geometry and whether it stands on a character.

#include "platform/physkit/hkcharacterproxy.h"

namespace Physics::Character {

// Steepest ground the player walks up, in degrees.
constexpr float STEEP_SLOPE_ANGLE = 50.0f;
// cos 85 degrees: a contact whose normal rises no more than this is a wall or a ceiling.
constexpr float COSINE_OF_MIN_PERPENDICULAR_ANGLE = 0.0871557f;

// The listener of every character proxy.
class ProxyListener : public hkCharacterProxyListener {
 public:
  // Up is taken from the level's world now: opposite to its gravity, zero without gravity.
  ProxyListener();
  ~ProxyListener() override = default;

  // Records the surface of the contact facing most upward (the first on ties); -1 with none.
  void processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput& input) override;
  // Characters push only bodies marked pushable.
  void objectInteractionCallback(hkCharacterProxy* proxy, const hkCharacterObjectInteractionEvent& event,
                                 hkCharacterObjectInteractionResult& result) override;

  // The sound index of the ground's surface; -1 for none.
  int GetSurfaceSoundIndex() const { return m_surfaceSoundIndex; }
  void SetSurfaceSoundIndex(int index) { m_surfaceSoundIndex = index; }
  const hkVector4& GetUp() const { return m_up; }

 protected:
  hkVector4 m_up;
  int m_surfaceSoundIndex = -1;
};

// The listener the player attaches to its own kit proxy.
class PlayerProxyListener : public ProxyListener {
 public:
  static constexpr float kSteepGraceTime = 0.7f;
  // Wall planes one callback may add at most.
  static constexpr int kMaxWallPlanes = 3;

  explicit PlayerProxyListener(hkCharacterProxy* proxy);
  ~PlayerProxyListener() override = default;

  void processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput& input) override;
  // As the base, except that a dead local player pushes anything.
  void objectInteractionCallback(hkCharacterProxy* proxy, const hkCharacterObjectInteractionEvent& event,
                                 hkCharacterObjectInteractionResult& result) override;

  float GetWalkableCosine() const { return m_walkableCosine; }
  float GetSteepGraceTime() const { return m_steepGraceTime; }
  // Set while the ground under the player is a soldier or a multiplayer player.
  bool IsOnCharacter() const { return m_onCharacter != 0; }
  hkCharacterProxy* GetProxy() const { return m_pProxy; }

 private:
  // Appends the flattened copy of constraint i as a vertical wall; false when it does not fit.
  static bool AppendWall(hkSimplexSolverInput& input, int i, int at);
  // Steep contacts that press the player against fixed geometry, S the summed fixed planes.
  static void TurnSqueezingCharactersIntoFloors(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput& input,
                                                int n, hkVector4 fixedSum, const hkVector4& up);
  void ReadGround(const hkArray<hkRootCdPoint>& manifold, int ground);

  float m_walkableCosine;
  float m_steepGraceTime = kSteepGraceTime;
  hkCharacterProxy* m_pProxy;
  int m_onCharacter = 0;
};

}  // namespace Physics::Character
