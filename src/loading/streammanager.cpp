/*
 * Static calls forward to one handler, which is built together with its default device the first
 * time something asks for it.
 */
#include "loading/streammanager.h"

#include "loading/rezdevice_filesys_local.h"

RezFileHandler& StreamManager::Handler() {
  static FileSysRezDevice s_device;
  // Declared after the device, so it is destroyed first: its destructor still closes the archive
  // through a live device.
  static RezFileHandler s_handler(s_device);
  return s_handler;
}

void StreamManager::SetDevice(RezDevice& device) { Handler().SetDevice(device); }

void StreamManager::Shutdown() { Handler().Close(); }
bool StreamManager::OpenFile(const char* path) { return Handler().Open(path); }
void StreamManager::Deref(uint32_t crc) { Handler().Deref(crc); }
uint32_t StreamManager::GetNumResources() { return Handler().GetNumResources(); }

int StreamManager::GetResourceName(uint32_t index, char* dest, uint32_t size) {
  // The handler's numbers start one higher: index 0 asks for entry 1.
  return Handler().GetResourceName(index + 1, dest, size);
}

int32_t StreamManager::GetSize(uint32_t crc) { return Handler().GetSize(crc); }
void* StreamManager::LoadSync(uint32_t crc, Priority_e, bool* loaded) { return Handler().LoadSync(crc, 0, loaded); }
void StreamManager::Dequeue(uint32_t crc) { Handler().Dequeue(crc); }

void StreamManager::LoadAsyncInBuffer(uint32_t crc, void* buffer, RezLoadCallback callback) {
  // Runs inside this call, before it returns.
  if (Handler().LoadAsyncInBuffer(crc, buffer, callback) != 0 && callback) callback(buffer, 0, false);
}
