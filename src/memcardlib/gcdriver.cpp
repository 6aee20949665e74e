// Holds only what the card library's interface calls so far: a driver that touches no card.
#include "memcardlib/gcdriver.h"

namespace Vantmc {

GCDriver::GCDriver(const ConfigSettings*) {
  mMounted = false;
  mIsCardPresent = false;
}

GCDriver::~GCDriver() = default;

uint32_t GCDriver::GetSectorSize(const CardID&) { return MEMCARD_SECTOR_SIZE; }

}  // namespace Vantmc
