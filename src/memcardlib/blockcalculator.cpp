/*
 * Adds up, over successive SetFileInfo calls, the blocks the driver reports for each file, until
 * Clear or Init starts the sum again; Init must supply a driver first, or every file is refused.
 */
#include "memcardlib/blockcalculator_local.h"

#include "corelib/sysprint.h"
#include "memcardlib/gcdriver.h"

namespace Vantmc {

BlockCalculatorImp::BlockCalculatorImp() {
  mBlockSize = 0;
  Clear();
}

void BlockCalculatorImp::Init(GCDriver* driver, uint32_t blockSize) {
  Clear();
  mBlockSize = blockSize;
  mDriver = driver;
}

// The driver and block size stay, so a new sum needs no second Init.
void BlockCalculatorImp::Clear() {
  mFileInfoSet = false;
  mBlockCount = 0;
  mFileCount = 0;
}

uint32_t BlockCalculatorImp::GetResult() { return mBlockCount; }

ICardResult BlockCalculatorImp::SetFileInfo(const CardID& card, const FileInfo& info) {
  if (!mDriver || !info.iconDataInfo) {
    SysPrintMsg("Vantmc: a file without icon description has no block count\n");
    return CR_ERROR;
  }
  mBlockCount += mDriver->GetFileBlocks(card, &info, nullptr);
  ++mFileCount;
  mFileInfoSet = true;
  return CR_SUCCESS;
}

}  // namespace Vantmc
