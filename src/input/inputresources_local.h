#pragma once
// The input manager's two resource handlers: controller configurations
// ("ControllerConfigType") into the manager's definitions, and the stick tuning
// ("ControllerTuningType") into the player tuning.

#include <cstdint>

#include "input/controllerdef.h"
#include "loading/resourcemanager/resourcemanager.h"

class CInputManager;

class InputResourceHandler : public Velmora::ResourceManager::Handler {
 public:
  // Field ids.
  static constexpr uint32_t kFieldKeyBinding = 0x9CEB0EB9;  // two CRCs: the action and the key
  static constexpr uint32_t kFieldIndex = 0x41B24805;       // "Index"

  explicit InputResourceHandler(CInputManager& manager) : m_manager(manager) {}

  // Adds the stream's count of configurations to the announced count.
  void Notify(const Velmora::ResourceManager::Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // The first resource allocates the announced number of definitions. True.
  bool BeginResource(const Velmora::ResourceManager::Id& type, int id) override;
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  // Hands the definition to the manager.
  void EndResource(const Velmora::ResourceManager::Id& type, int id) override;

  int32_t GetAnnouncedCount() const { return m_announced; }
  // Level shut-down: nothing announced, nothing allocated.
  void Unload() {
    m_announced = 0;
    m_allocated = 0;
  }

 private:
  CInputManager& m_manager;
  int32_t m_announced = 0;
  CGameControllerDef m_def;
  int32_t m_allocated = 0;
};

class ControlTuningHandler : public Velmora::ResourceManager::Handler {
 public:
  bool BeginResource(const Velmora::ResourceManager::Id&, int) override { return true; }
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
  // Builds the tuning's pitch and yaw curves from the values read and marks them valid.
  void EndResource(const Velmora::ResourceManager::Id& type, int id) override;

 private:
  float m_pitch[3] = {};  // y of the curve's second to fourth points
  float m_yaw[3] = {};
};
