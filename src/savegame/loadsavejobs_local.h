#pragma once
// The bodies of the load/save manager's jobs, run on the background job thread, and the scan
// task that gathers the profiles found.

#include "savegame/loadsavemgr.h"
#include "savegame/memorycard.h"

struct LoadSaveJobs {
  static void StartUp(ThreadJob& job);
  static void StartUpOnInteractive(ThreadJob& job);
  static void Save(ThreadJob& job);
  static void Autosave(ThreadJob& job);
  static void Load(ThreadJob& job);
  static void Delete(ThreadJob& job);
  static void Scan(ThreadJob& job);
};

// Records the files of ours on device 0 into a table of `capacity` entries: in the order found
// until full; after that each further file replaces the first entry whose second word is 0
// (which, the word always being 0, is entry 0).
class FullScanTask : public CMemoryCard::ScanTask {
 public:
  FullScanTask(CLoadSaveMgr::SavedFileInfo* table, int capacity, int* count);
  void Execute(const char* fileName, unsigned deviceIndex, uint32_t time) override;

 private:
  CLoadSaveMgr::SavedFileInfo* m_pTable;
  int m_capacity;
  int* m_pCount;
};
