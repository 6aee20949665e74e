#pragma once
// A multiplayer avatar for the score modes, the elimination and the bomb sites: a fake player
// whose class, bomb, stance, life and offered actions the test sets and reads.

#include <cstdint>
#include <vector>

#include "objectivefakes.h"
#include "player/csaentry.h"

namespace gamescripts_test::objectives {

class MpAvatar : public FakePlayer {
 public:
  MpAvatar(int index, int team, const CVector3& at = {0.0f, 0.0f, 0.0f}) : FakePlayer(index, team, at) {}

  bool IsMultiplayerPlayer() const override { return multiplayer; }
  int GetCurrentMPClass() const override { return mpClass; }
  void SetCurrentMPClass(int type, bool) override { mpClass = type; }
  int GetSavedMPClass() const override { return savedClass; }
  void SetSavedMPClass(int type) override { savedClass = type; }
  int GetBombTeam() const override { return bombTeam; }
  void SetBombTeam(int team) override { bombTeam = team; }
  bool HasBomb() override { return hasBomb; }
  void SetHasBomb(bool has) override { hasBomb = has; }
  bool IsProne() const override { return prone; }
  bool IsDying() const override { return dying; }
  void SwitchBazooka(BSObject* /*source*/) override { ++bazookasTaken; }
  bool AddCSA(const CSAEntry* entry) override {
    if (!entry) return false;
    RemoveCSA(entry->m_id);
    offered.push_back(*entry);
    return true;
  }
  bool RemoveCSA(int id) override {
    for (size_t i = 0; i < offered.size(); ++i)
      if (offered[i].m_id == id) {
        offered.erase(offered.begin() + long(i));
        return true;
      }
    return false;
  }
  // The entry the site offered is the one in focus, as a player standing in one site sees it.
  CSAEntry* GetCSA() const override { return offered.empty() ? nullptr : const_cast<CSAEntry*>(&offered.back()); }
  void RequestFreezeInput() override { ++freezes; }

  bool multiplayer = true;
  int mpClass = 1;
  int savedClass = kNoClass;
  int bombTeam = 0;
  bool hasBomb = false;
  bool prone = false;
  bool dying = false;
  int bazookasTaken = 0;
  int freezes = 0;
  std::vector<CSAEntry> offered;
};

}  // namespace gamescripts_test::objectives
