// Holds only what the vehicles need so far.
#include "ai/vehicleai.h"

void CVehicleAI::Init(SceneNode& vehicle, unsigned squadCrc, unsigned extra) {
  m_pVehicle = &vehicle;
  m_squadCrc = squadCrc;
  m_extra = extra;
}

void CVehicleAI::Update(float ticks) {
  ++m_numUpdates;
  m_lastUpdateTicks = ticks;
}
