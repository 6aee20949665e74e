#pragma once
// The loader object: the rules of the persistent block that the boot loader and the game
// program share, the reset handling (reset button, B + X + Start held on a pad), and the
// loading of the next program of the start chain from the disc. Both programs use it.
//
// The block (big-endian words, at g_pPersistent): validity word, returning flag, reset-button
// word, then the 9,280-byte core settings record, all inside the 12,288-byte reserve.

#include <cstdint>

constexpr uint32_t QRV_GAMEDATA_VALID = 0xc0de0101;
constexpr uint32_t QRV_RETURNING = 0xc0de0bac;
constexpr uint32_t QRV_PERSIST_VALIDITY = 0x0;
constexpr uint32_t QRV_PERSIST_RETURNING = 0x4;
constexpr uint32_t QRV_PERSIST_RESETBUTTON = 0x8;
constexpr uint32_t QRV_PERSIST_SETTINGS = 0xc;
constexpr uint32_t QRV_SETTINGS_SIZE = 9280;
// The settings word that holds the current difficulty; -1 on a cleared record.
constexpr uint32_t QRV_SETTINGS_DIFFICULTY_WORD = 984;
// The pad buttons of the reset combination: B, X and Start.
constexpr uint32_t QRV_RESET_BUTTONS = 0x1600;
// The combination resets once it has been held longer than this.
constexpr uint32_t QRV_RESET_HOLD_MS = 500;

class QrvLoader {
 public:
  static QrvLoader* Instance();
  // The settings record inside the block.
  static uint8_t* GameData();

  virtual void Initialize() = 0;
  virtual void QuickInitialize() = 0;
  virtual void InitVideo() = 0;
  // Loads the program file from the disc and hands over to it; does not return when it could.
  // False, with a debug print, when the file is not on the disc, its headers are refused or
  // it has no program to hand over to.
  virtual bool LoadModule(const char* path) = 0;
  virtual void ValidateGameData() = 0;
  virtual ~QrvLoader() = default;
  virtual void InvalidateGameData() = 0;

  uint32_t m_tvFormat = 0;
  // Whether the block's validity word was set when the object was made; the level loop sets
  // it at every level end.
  uint32_t m_gameDataValid;
  uint32_t m_unused = 0;
  // Cleared by the memory-card layer while a card operation must not be interrupted.
  uint32_t m_resetsAllowed = 1;

 protected:
  // A record that is not valid is cleared, its difficulty word set to -1.
  explicit QrvLoader(bool valid);
};

class QrvLoaderGc : public QrvLoader {
 public:
  static QrvLoaderGc* m_pLoaderGc;
  // Made on first use: on a fresh boot (no returning flag) the validity and reset-button words
  // are cleared first.
  static QrvLoaderGc* InstanceGc();
  static uint8_t* GameDataGc();

  void Initialize() override;
  void QuickInitialize() override;
  void InitVideo() override;
  bool LoadModule(const char* path) override;
  void ValidateGameData() override;
  ~QrvLoaderGc() override = default;
  void InvalidateGameData() override;

  void SetReturningFlag();
  void ClearReturningFlag();
  void RequestReset() { m_resetRequested = 1; }
  bool WasResetButtonPressed() const;
  void ResetButtonPressed(bool pressed);
  // Polls the reset button and the pads; true when a reset is requested and resets are
  // allowed (a request made while they are not stays pending). The caller then resets.
  bool IsResetConsoleRequested();
  void CheckForControllerReset();
  // Restarts the console; does not return (on the host: unless a test reset hook is set).
  void ResetConsole();

  // The pads the reset combination is watched on, as a mask of ports 0-3. The game program
  // installs the query that knows the game flow and the settings; without one every pad is
  // watched, as outside a running level.
  using PadWatchQuery = uint32_t (*)();
  static void SetPadWatchQuery(PadWatchQuery query);

  uint32_t m_resetRequested = 0;

 private:
  explicit QrvLoaderGc(bool valid);
  friend void QrvLoaderHostDestroy();
};
