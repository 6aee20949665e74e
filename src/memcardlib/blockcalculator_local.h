#pragma once
// The card library's block calculator: how many card blocks a set of library files will take,
// each file counted by the driver's rule in whole blocks of its own.

#include <cstdint>

#include "memcardlib/vantmc.h"

namespace Vantmc {

class GCDriver;

class BlockCalculatorImp : public BlockCalculator {
 public:
  BlockCalculatorImp();

  // Clears, then keeps the driver and the block size (which takes no part in the count: the
  // driver's 8,192-byte sector does).
  void Init(GCDriver* driver, uint32_t blockSize);
  void Clear() override;
  uint32_t GetResult() override;
  // CR_ERROR, and nothing counted, without a driver or for a file information without icon
  // description (the header size rule needs it).
  ICardResult SetFileInfo(const CardID& card, const FileInfo& info) override;

 private:
  GCDriver* mDriver = nullptr;
  uint32_t mBlockCount = 0;
  uint32_t mFileCount = 0;
  uint32_t mBlockSize = 0;
  bool mFileInfoSet = false;
};

}  // namespace Vantmc
