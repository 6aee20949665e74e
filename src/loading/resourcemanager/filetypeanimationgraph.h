#pragma once
// Animation state graphs carried in a resource stream: stored like default assets, then
// handed to the character animation system, with their file name, when the resource ends.

#include <cstdint>

#include "loading/resourcemanager/defaulttype.h"

namespace Loading::ResourceManager {

class FileTypeAnimationGraph : public DefaultType {
 public:
  static constexpr uint32_t kFileNameSize = 256;

  // Creates the singleton once; it registers "FileTypeAnimationGraph".
  static void InitClass();
  static FileTypeAnimationGraph* GetSingleton();

  // What loads a received graph (the animation system's Dornal::Character::State::Load, whose
  // counted reference is released at once; set by that module when it starts).
  using GraphLoader = void (*)(const void* data, uint32_t size, const char* fileName);
  static void SetGraphLoader(GraphLoader loader);

  void Notify(const Id& type, const NotifyParams& params) override;
  bool BeginResource(const Id& type, int id) override;
  bool ProcessData(const Id& type, int id, const ProcessParams& params) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;

  const char* FileName() const { return m_fileName; }

 private:
  FileTypeAnimationGraph();

  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
  char m_fileName[kFileNameSize] = {};
};

}  // namespace Loading::ResourceManager
