#pragma once
// The game's movie player: turns a movie name into its file (extension "vp6", the language's copy
// where the edition prefers one), lends the video library a heap inside a block the caller gives,
// and plays the movie full-screen with its subtitles in a blocking loop that calls the caller back
// once per displayed frame.

#include <cstdint>

struct FONT;

namespace QelGL {
class DrawTextured;
class ViewPort;
}  // namespace QelGL

namespace ZMVP {
class AV_PLAYER;
class VIDEO_DRIVER;
class VD_SUBTITLE;
struct AV_SUBTITLE;
struct AV_SUBTITLE_ARRAY;
struct FRAME;
}  // namespace ZMVP

class CMoviePlayer {
 public:
  // Asked once per displayed frame; false stops the movie.
  using Callback = bool (*)(CMoviePlayer* player);

  static constexpr int kNameSize = 64;
  // The subtitle font: face and size.
  static constexpr unsigned kSubtitleFace = 0xFD0B0FE4;
  static constexpr int kSubtitleFontSize = 16;

  // Installs the core memory manager as the video library's allocation.
  static void InitClass();

  // The player constructed last is the current one (paused by the disc-error messages).
  CMoviePlayer();
  ~CMoviePlayer();
  CMoviePlayer(const CMoviePlayer&) = delete;
  CMoviePlayer& operator=(const CMoviePlayer&) = delete;

  // A null or empty name, a missing file, or a name that does not fit 63 characters with its
  // extension: no movie.
  void SetMovieFilename(const char* name);
  bool HasMovie() const { return m_fileExists != 0; }
  const char* GetMovieFilename() const { return m_fileName; }
  // Whether the caller's callback lets the player stop the movie; set by default.
  void SetSkippable(bool skippable) { m_skippable = skippable; }
  bool IsSkippable() const { return m_skippable; }

  // Plays the movie with the video library's memory inside `memory` (null: the general heap).
  // True when the movie ended by itself or could not start; false when the callback stopped it
  // or there is no movie file (warning).
  bool PlayMovie(void* memory, int size, Callback callback);
  // Act only while a movie plays.
  void Pause();
  void UnPause();
  void SetSpeed(float) {}

  // The subtitle files asked for by the last PlayMovie (the profile's subtitle option was on).
  bool SubtitlesRequested() const { return m_subtitlesRequested != 0; }
  const char* GetLocaleFilename() const { return m_localeFileName; }
  const char* GetScriptFilename() const { return m_scriptFileName; }

  // The subtitle frame of a goal frame: in the 50 Hz mode the goal frame times 1.1999999 (one
  // float step below 1.2), cut to an integer.
  static uint32_t SubtitleFrame(float goalFrame);
  // The locale file's column of a language number.
  static int WhichLanguageColumn(int language);
  // The language's folder name; language 0's for numbers outside the table.
  static const char* LanguageDirectory(int language);

  // The video library's hooks while a player has set its memory: 128-byte aligned blocks of the
  // movie heap, or, without one, blocks of the general heap that honour the alignment offset.
  static void* ZMVPAlloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags);
  static bool ZMVPFree(void* block);
  // The movie heap's memory class; 0 when there is none.
  static uint32_t MemClass() { return s_iMemClass; }

  // Told of every movie a player is asked to play, with the memory's size; null: nobody.
  using PlayObserver = void (*)(const CMoviePlayer& player, int size);
  static void SetPlayObserver(PlayObserver observer);
  // Told of every new picture once the screen shows it (the frame after the one that drew it has
  // ended), with the picture's frame number in the movie; null: nobody.
  using FrameObserver = void (*)(uint32_t frame);
  static void SetFrameObserver(FrameObserver observer);

 private:
  void SetMemory(void* memory, int size);
  void CleanMemory();
  static void SetupSpecificHeap(void* memory, int size);
  static void ReleaseSpecificHeap();
  void SetupSubtitle(bool unicode, const char* localeName, const char* scriptName, int language);
  void SetupSubtitle();
  const ZMVP::AV_SUBTITLE* GetSubtitle() const;
  bool Play(const char* name, Callback callback);
  bool PrepareScreen(QelGL::ViewPort* viewPort, float& width, float& height);
  void FitPicture(float width, float height);
  bool RunLoop(QelGL::ViewPort* viewPort, QelGL::DrawTextured* drawer);

  int32_t m_fileExists = 0;
  int32_t m_subtitlesRequested = 0;
  bool m_unicode = false;
  bool m_skippable = true;
  char m_fileName[kNameSize] = {};
  char m_localeFileName[kNameSize] = {};
  char m_scriptFileName[kNameSize] = {};
  int32_t m_language = 0;
  void* m_localeData = nullptr;
  FONT* m_font = nullptr;
  Callback m_callback = nullptr;
  ZMVP::AV_PLAYER* m_avPlayer = nullptr;
  ZMVP::VIDEO_DRIVER* m_videoDriver = nullptr;
  ZMVP::FRAME* m_currentFrame = nullptr;
  float m_goalFrame = 0.0f;
  ZMVP::AV_SUBTITLE_ARRAY* m_subtitleArray = nullptr;
  ZMVP::VD_SUBTITLE* m_subtitleRenderer = nullptr;
  int32_t m_playing = 0;

  static uint32_t s_iMemClass;
};

extern CMoviePlayer* g_pMoviePlayer;
