/*
 * Keeps a map of live heap blocks by address, fed by two callbacks that the constructor installs
 * in the heap's observer table and the destructor replaces with the saved ones. An allocation adds
 * an entry and a free removes it. A free with no entry goes into separate totals for older blocks.
 * The reports read this file-wide state under the same lock as the callbacks.
 */
#include "heapwatch.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "corelib/mem.h"

namespace {

struct HeapWatchBlock {
  std::string label;
  int32_t size;
};

// The level load allocates on the job thread and loads complete on the disc thread.
std::mutex s_heapWatchLock;
std::map<const void*, HeapWatchBlock> s_heapWatchHeld;
int s_heapWatchOlderFreed = 0;
long s_heapWatchOlderFreedBytes = 0;
Vantmem::AllocFreeCallback s_heapWatchSavedAlloc = nullptr;
Vantmem::AllocFreeCallback s_heapWatchSavedFree = nullptr;

void HeapWatchAllocated(Vantmem::AllocFreeRecord* record) {
  if (!record->data) return;
  std::lock_guard<std::mutex> lock(s_heapWatchLock);
  // Assigning through the index replaces any entry left at a reused address.
  s_heapWatchHeld[record->data] = {record->label ? record->label : "(no label)", record->size};
}

void HeapWatchFreeing(Vantmem::AllocFreeRecord* record) {
  std::lock_guard<std::mutex> lock(s_heapWatchLock);
  // Nothing erased means the block was not recorded by this watch, so its size comes from the free
  // record.
  if (s_heapWatchHeld.erase(record->data) == 0) {
    ++s_heapWatchOlderFreed;
    s_heapWatchOlderFreedBytes += record->size;
  }
}

}  // namespace

HeapWatch::HeapWatch() {
  std::lock_guard<std::mutex> lock(s_heapWatchLock);
  s_heapWatchHeld.clear();
  s_heapWatchOlderFreed = 0;
  s_heapWatchOlderFreedBytes = 0;
  s_heapWatchSavedAlloc = Vantmem::gAllocFreeCallbacks[Vantmem::kAllocEnd];
  s_heapWatchSavedFree = Vantmem::gAllocFreeCallbacks[Vantmem::kFreeBegin];
  Vantmem::gAllocFreeCallbacks[Vantmem::kAllocEnd] = HeapWatchAllocated;
  Vantmem::gAllocFreeCallbacks[Vantmem::kFreeBegin] = HeapWatchFreeing;
}

HeapWatch::~HeapWatch() {
  std::lock_guard<std::mutex> lock(s_heapWatchLock);
  Vantmem::gAllocFreeCallbacks[Vantmem::kAllocEnd] = s_heapWatchSavedAlloc;
  Vantmem::gAllocFreeCallbacks[Vantmem::kFreeBegin] = s_heapWatchSavedFree;
  s_heapWatchHeld.clear();
}

std::string HeapWatch::Held() const {
  std::lock_guard<std::mutex> lock(s_heapWatchLock);
  struct Total {
    int blocks = 0;
    long bytes = 0;
  };
  // Blocks of 1000 and 300 bytes under one label become one row: 2 blocks, 1300 bytes.
  std::map<std::string, Total> byLabel;
  for (const auto& [data, block] : s_heapWatchHeld) {
    Total& total = byLabel[block.label];
    ++total.blocks;
    total.bytes += block.size;
  }
  std::vector<std::pair<std::string, Total>> rows(byLabel.begin(), byLabel.end());
  // The map yields labels in order, and the stable sort keeps that order between equal totals.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
  std::string text;
  for (const auto& [label, total] : rows)
    text += label + ": " + std::to_string(total.blocks) + " blocks, " + std::to_string(total.bytes) + " bytes\n";
  if (s_heapWatchOlderFreed)
    text += "freed from before the watch: " + std::to_string(s_heapWatchOlderFreed) + " blocks, " +
            std::to_string(s_heapWatchOlderFreedBytes) + " bytes\n";
  return text;
}

long HeapWatch::HeldBytes() const {
  std::lock_guard<std::mutex> lock(s_heapWatchLock);
  // Starts below zero: 700 older bytes freed give -700, and a new 700-byte block brings it to 0.
  long bytes = -s_heapWatchOlderFreedBytes;
  for (const auto& [data, block] : s_heapWatchHeld) bytes += block.size;
  return bytes;
}
