// Holds only what the class set-up needs so far.
#pragma once
// The vehicle data tables: behaviours read from the vehicle level objects and the runtime data
// of the live vehicles, a fixed number of each, every element empty until a vehicle fills it.

#include <cstdint>

class TriggerObject;

struct SWheeledVehicleBehaviour {
  void Reset() {}
};
struct STreadedVehicleBehaviour {
  void Reset() {}
};
struct SWheeledVehicleRuntimeData {
  void Reset() {}
};
struct STreadedVehicleRuntimeData {
  void Reset() {}
};

// N elements, each emptied by its own Reset when the table is built, followed by the table's
// descriptor (the table never owns other memory and never grows).
template <class T, int N>
struct FixedIdContainer {
  FixedIdContainer() {
    for (T& element : m_elements) element.Reset();
  }
  FixedIdContainer(const FixedIdContainer&) = delete;
  FixedIdContainer& operator=(const FixedIdContainer&) = delete;

  static constexpr int Capacity() { return N; }

  T m_elements[N];
  T* m_pFirst = m_elements;
  int32_t m_reserved[2] = {0, 0};
  int32_t m_count = N;
  int32_t m_ownsMemory = 0;
  int32_t m_last = -1;
};

extern FixedIdContainer<SWheeledVehicleBehaviour, 2> s_wheeledBehaviours;
extern FixedIdContainer<STreadedVehicleBehaviour, 4> s_treadedBehaviours;
extern FixedIdContainer<SWheeledVehicleRuntimeData, 2> s_wheeledRuntimeData;
extern FixedIdContainer<STreadedVehicleRuntimeData, 4> s_treadedRuntimeData;

// The creation callback of one vehicle class's level objects, over that class's behaviour table.
// No vehicle is built from its level object yet.
template <class TVehicle, class TBehaviour, int N, FixedIdContainer<TBehaviour, N>& Table>
void VehicleCreationCallback(TriggerObject* /*trigger*/) {}
