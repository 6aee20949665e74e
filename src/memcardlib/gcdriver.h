// Holds only what the card library's interface calls so far: a driver that touches no card.
// Tests set the card presence through mIsCardPresent.
#pragma once

#include <cstdint>

#include "memcardlib/vantmc.h"

namespace Vantmc {

class DeviceDriver {
 public:
  virtual ~DeviceDriver() = default;
};

class GCDriver : public DeviceDriver {
 public:
  static constexpr uint32_t MEMCARD_SECTOR_SIZE = 8192;

  explicit GCDriver(const ConfigSettings* settings);
  ~GCDriver() override;

  // The card's sector size: 8,192.
  uint32_t GetSectorSize(const CardID& card);
  // The mounted card has not been pulled since it was mounted.
  static bool IsCardPresent() { return mIsCardPresent; }

  static inline bool mMounted = false;
  static inline bool mIsCardPresent = false;
};

}  // namespace Vantmc
