#pragma once
// The level's hot spots, in registration order. The manager owns the points registered with it:
// it ages them every frame and destroys those whose time is up, and destroys them all when the
// level is reset or ends. Its table is bounded.

#include <cstdint>

class HotSpotPoint;

class HotSpotManager {
 public:
  static constexpr int kMaxHotSpots = 128;

  // The one manager, made on first use.
  static HotSpotManager& Instance();
  // Makes the manager at class set-up.
  static void Create();
  // Null before the manager is made.
  static HotSpotManager* GetSingleton() { return s_pInstance; }
  static void InitClass();
  static void Init();
  // Level restart and end: every point is taken out and destroyed, with its rig.
  static void Reset();
  static void Shutdown();
  // Ages every point by that many frames; the expired ones are taken out and destroyed, the others
  // keep their order.
  static void Update(float frames);

  HotSpotManager() = default;
  HotSpotManager(const HotSpotManager&) = delete;
  HotSpotManager& operator=(const HotSpotManager&) = delete;

  // Appends the point. False, with a debug print, when the table is full; a point already
  // registered keeps its place.
  bool Register(HotSpotPoint* point);
  // Takes out the first entry equal to the point, moving the later ones down; nothing when it is
  // not registered.
  void UnRegister(const HotSpotPoint* point);
  // Null outside 0 to count - 1.
  HotSpotPoint* GetHotPoint(int index) const;
  int GetNumHotPoints() const { return m_count; }

 private:
  void UpdatePoints(float frames);
  void DestroyAll();
  bool IsRegistered(const HotSpotPoint* point) const;

  static inline HotSpotManager* s_pInstance = nullptr;
  HotSpotPoint* m_points[kMaxHotSpots] = {};
  int32_t m_count = 0;
};
