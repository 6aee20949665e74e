// Holds only what start-up, the level and frame loops, the gag actions and the player's hiding of
// its weapons call so far.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "character/skeleton.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class BSObject;
class Player;

// The player's first-person arms. The stand-in keeps the last spine animation asked for.
class PlayerArms {
 public:
  // The spine joints the arms animate; built empty, filled by their owner.
  static Dornal::Character::Skeleton::Partition m_partitionSpine;
  // Registers the definition handler under "PlayerArmsType" (made once).
  static void InitClass();
  // The definition of that CRC, or null. No definitions are loaded yet: always null.
  static const void* FindDefinition(uint32_t /*crc*/) { return nullptr; }
  static void ShutdownHandler();

  void PlaySpineAnimation(const char* name, int partition, int flags, float blend);
  // An animation of the current weapon's folder on a partition, with the event sent when it is
  // done (-1 none); the stand-in keeps the last one asked for.
  void PlayAnimation(const char* name, int partition, int /*doneEvent*/, float /*blend*/) {
    m_animation = name ? name : "";
    m_animationPartition = partition;
  }
  const std::string& GetAnimation() const { return m_animation; }
  int GetAnimationPartition() const { return m_animationPartition; }
  // The behaviour script of the weapon the arms hold.
  void SetScript(BSObject* script) { m_pScript = script; }
  BSObject* GetScript() const { return m_pScript; }
  const std::string& GetSpineAnimation() const { return m_spine; }
  int GetSpinePartition() const { return m_partition; }
  float GetSpineBlend() const { return m_blend; }

  // The joint's matrix in the avatar's frame; false (out untouched) when the arms have no such
  // joint. The stand-in has no skeleton: its joints are the ones set with SetBoneMatrix.
  bool GetBoneMatrix(const char* joint, CMatrix& out) const;
  // The matrix something held at the joint hangs from; the stand-in's is the joint's own.
  bool GetAttachPointMatrix(const char* joint, CMatrix& out) const { return GetBoneMatrix(joint, out); }
  // The translation of GetBoneMatrix.
  bool GetBonePosition(const char* joint, CVector3& out) const;
  // What the pose of the arms' skeleton gives a joint (names compared by their CRC-32).
  void SetBoneMatrix(const char* joint, const CMatrix& m);
  // Where the arms hang in the avatar's frame (the head hook places them).
  void SetTMLocalToParent(const CMatrix& m) { m_localToParent = m; }
  const CMatrix& GetTMLocalToParent() const { return m_localToParent; }
  float m_playbackMultiplier = 1.0f;

  // The player whose arms these are (an animation opcode reaches the player's weapon through it).
  Player* GetPlayer() const { return m_pPlayer; }
  void SetPlayer(Player* player) { m_pPlayer = player; }
  // Shown or hidden by the arms' animation, together with the weapon's two display words.
  int32_t m_displayWord = 0;
  // Hidden with the player's weapons (a static camera holds the view).
  bool m_hidden = false;

 private:
  Player* m_pPlayer = nullptr;
  std::string m_spine;
  std::string m_animation;
  int m_animationPartition = -1;
  BSObject* m_pScript = nullptr;
  int m_partition = -1;
  float m_blend = 0.0f;
  std::map<uint32_t, CMatrix> m_joints;
  CMatrix m_localToParent = CMatrix().GetSlot(0);
};
