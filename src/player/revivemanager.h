// Holds only what the gag actions need so far.
#pragma once

// How often the player may still be revived.
class ReviveManager {
 public:
  void SetRevives(int revives) { m_revives = revives; }
  int GetRevives() const { return m_revives; }

 private:
  int m_revives = 0;
};
