/*
 * Plays one movie file from start to finish inside a blocking call, with optional subtitles,
 * drawing its own frames on the screen. SetMovieFilename settles which file to use, and PlayMovie
 * then prepares memory, loads the subtitles, runs Play and cleans up. Play opens the stream and
 * the video driver, and RunLoop draws, calls the caller's callback and fetches frames until the
 * movie ends or the callback refuses. The video library allocates through hooks that use a heap
 * over the caller's memory, or the general heap when there is none. A static class id selects
 * between the two, so it must not change while blocks are alive.
 */
#include "shell/movieplayer.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "corelib/chunkstream.h"
#include "corelib/locale.h"
#include "corelib/mem.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"
#include "display/screen.h"
#include "display/screenqelgl.h"
#include "game_logic/frameloop.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gfx/font.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/viewport.h"
#include "sound/soundbanks.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"
#include "userinterface/fontmanager.h"
#include "videolib/avplayer.h"
#include "videolib/subtitle.h"
#include "videolib/videodriver.h"
#include "videolib/zmvp.h"

CMoviePlayer* g_pMoviePlayer = nullptr;
// Zero means that no movie heap exists and ZMVPAlloc and ZMVPFree work on the general heap.
uint32_t CMoviePlayer::s_iMemClass = 0;

namespace {

CMoviePlayer::PlayObserver s_playObserver = nullptr;
CMoviePlayer::FrameObserver s_frameObserver = nullptr;

constexpr const char* kMovieExtension = "vp6";
constexpr const char* kLocaleNameFormat = "data/shared/movies/loc/%s.loc";
constexpr const char* kScriptNameFormat = "data/shared/movies/stf/%s/%s.stf";
// The localised name may be this long before it is cut to the file-name buffer.
constexpr int kLocalisedNameSize = 192;

constexpr int kVideoLatencyMs = 33, kVideoLatencyMs50Hz = 40;
constexpr uint32_t kVideoBufferSize = 0x80000;
constexpr uint32_t kAudioBufferSize = 0x10000;
constexpr uint32_t kVideoGreedyLevel = 0x40000;
constexpr uint32_t kMovieHeapAlignment = 128;
constexpr uint32_t kGeneralHeapAlignment = 32;
constexpr float kScreenDepthFar = 200.0f;

// 50 Hz: subtitle frames run 1.2 times the goal frame, one float step below it; the picture is
// stretched to the taller frame by 115/76 (and narrowed by one step above 76/115).
constexpr float kSubtitleFrameScale50Hz = std::bit_cast<float>(0x3F999999u);
constexpr float kPictureHeightScale50Hz = 1.5131578f;
constexpr float kPictureWidthScale50Hz = std::bit_cast<float>(0x3F292EC0u);
// A 4:3 screen shows the picture flattened.
constexpr float kPictureHeightScale4By3 = 0.804f;
constexpr float kSubtitleScaleX50Hz = 0.76f, kSubtitleScaleY50Hz = 1.15f;

// Locale-file column by language number; every other language reads column 0.
struct LanguageColumn {
  int language;
  int column;
};
constexpr LanguageColumn kLanguageColumns[] = {{2, 4}, {3, 5}, {4, 2}, {5, 1}, {6, 6}, {7, 7}, {8, 8}};

bool Is50Hz() { return CScreen::m_sVideoMode == 1; }

void* CoreAlloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir) {
  return MEM_allocalign(label, size, alignment, offset, memdir);
}
bool CoreFree(void* block) { return MEM_free(block) != 0; }

// Bounded formatting: false (nothing usable in `out`) when the result does not fit.
bool FormatInto(char* out, size_t size, const char* format, const char* a, const char* b = nullptr) {
  // snprintf returns the length the whole text would have had, so a result of size or more means
  // that it was cut.
  const int n = b ? std::snprintf(out, size, format, a, b) : std::snprintf(out, size, format, a);
  return n >= 0 && size_t(n) < size;
}

// The movie's file name with its extension made "vp6"; false when it does not fit.
bool WithMovieExtension(const char* name, char (&out)[CMoviePlayer::kNameSize]) {
  const size_t length = std::strlen(name);
  if (length >= sizeof out) return false;
  std::memcpy(out, name, length + 1);
  char* dot = std::strrchr(out, '.');
  const size_t stem = dot ? size_t(dot - out) : length;
  // The sum counts stem, dot and extension, and the comparison keeps a byte for the closing zero:
  // "intro.mpg" has a stem of 5, so 5 + 1 + 3 = 9 characters need a buffer of at least 10. A name
  // without a dot is all stem and gets the extension appended.
  if (stem + 1 + std::strlen(kMovieExtension) >= sizeof out) return false;
  out[stem] = '.';
  std::strcpy(out + stem + 1, kMovieExtension);
  return true;
}

// The general heap's block behind a movie block: the distance sits in the word before it.
constexpr uint32_t kDistanceWord = 4;

}  // namespace

void CMoviePlayer::InitClass() {
  // These core allocators serve until the first SetMemory installs the movie hooks in their place.
  ZMVP::zmvp_sys.AllocMemFunc = CoreAlloc;
  ZMVP::zmvp_sys.FreeMemFunc = CoreFree;
  ZMVP::zmvp_sys.m_DefaultMemDir = 0;
}

CMoviePlayer::CMoviePlayer() { g_pMoviePlayer = this; }

CMoviePlayer::~CMoviePlayer() {
  // The global pointer is cleared only after the clean-up, so it stays valid while the library
  // objects are destroyed.
  CleanMemory();
  g_pMoviePlayer = nullptr;
}

void CMoviePlayer::SetPlayObserver(PlayObserver observer) { s_playObserver = observer; }

void CMoviePlayer::SetFrameObserver(FrameObserver observer) { s_frameObserver = observer; }

const char* CMoviePlayer::LanguageDirectory(int language) {
  // A language number outside the table reads entry 0 instead of running past the array.
  return g_LanguageDir[language >= 0 && language < NUM_LANGUAGES ? language : 0];
}

int CMoviePlayer::WhichLanguageColumn(int language) {
  // Language 5, for example, reads column 1, while language 1 is not listed and falls through to
  // column 0.
  for (const LanguageColumn& c : kLanguageColumns) {
    if (c.language == language) return c.column;
  }
  return 0;
}

void CMoviePlayer::SetMovieFilename(const char* name) {
  // Cleared first, so that the early returns for an empty or overlong name leave a state that
  // PlayMovie refuses.
  m_fileExists = 0;
  m_fileName[0] = 0;
  if (!name || !*name) return;
  if (!WithMovieExtension(name, m_fileName)) {
    SysPrintMsg("CMoviePlayer: the movie name \"%s\" is too long\n", name);
    // The cut name is kept for PlayMovie's warning only; m_fileExists stays 0, so it is never
    // opened.
    std::snprintf(m_fileName, sizeof m_fileName, "%s", name);
    return;
  }
  const char* slash = std::strrchr(m_fileName, '/');
  if (g_GameSettings.GetSKUType() == SKU_MULTI && slash) {
    char localised[kLocalisedNameSize];
    const int dirLength = int(slash - m_fileName) + 1;
    // The language directory goes between the path and the file: "movies/intro.vp6" becomes
    // "movies/", the directory, then "/intro.vp6".
    const int n = std::snprintf(localised, sizeof localised, "%.*s%s/%s", dirLength, m_fileName,
                                LanguageDirectory(g_GameSettings.GetLanguage()), slash + 1);
    // The shared name stays in place when the localised one would not fit m_fileName or has no
    // file behind it.
    if (n > 0 && n < int(sizeof m_fileName) && DornalFileSystem::File_Exists(localised)) {
      std::memcpy(m_fileName, localised, size_t(n) + 1);
    }
  }
  m_fileExists = DornalFileSystem::File_Exists(m_fileName) ? 1 : 0;
}

bool CMoviePlayer::PlayMovie(void* memory, int size, Callback callback) {
  // The observer is told before the existence test, so it also hears of movies that cannot be
  // played.
  if (s_playObserver) s_playObserver(*this, size);
  if (!m_fileExists) {
    SysPrintMsg("Warning: Unable to locate movie file \"%s\"\n", m_fileName);
    return false;
  }
  // Must come before anything is loaded or created: it chooses the heap and resets the members
  // that the following steps fill. CleanMemory below is its counterpart.
  SetMemory(memory, size);
  if (g_GameSettings.GetProfile()->m_optionBits & SPlayerProfile::kSubtitles) {
    const char* slash = std::strrchr(m_fileName, '/');
    char base[kNameSize];
    std::snprintf(base, sizeof base, "%s", slash ? slash + 1 : m_fileName);
    // "intro.vp6" becomes "intro", which gives the locale file "data/shared/movies/loc/intro.loc".
    if (char* dot = std::strchr(base, '.')) *dot = 0;
    const int language = g_GameSettings.GetLanguage();
    char localeName[kNameSize], scriptName[kNameSize];
    if (FormatInto(localeName, sizeof localeName, kLocaleNameFormat, base) &&
        FormatInto(scriptName, sizeof scriptName, kScriptNameFormat, LanguageDirectory(language), base)) {
      SetupSubtitle(false, localeName, scriptName, language);
    } else {
      SysPrintMsg("CMoviePlayer: the subtitle names of \"%s\" are too long\n", base);
    }
  }
  // The flag may also come from a caller of the four-argument SetupSubtitle, whatever the profile
  // says. Loading waits until here because it allocates from the heap that SetMemory has just
  // chosen.
  if (m_subtitlesRequested) SetupSubtitle();
  const bool result = Play(m_fileName, callback);
  CleanMemory();
  ClearTimer();
  return result;
}

void CMoviePlayer::Pause() {
  // m_playing is set only once the player and the driver exist, so a call outside playback does
  // nothing, while one from the movie callback takes effect.
  if (m_playing && m_avPlayer) m_avPlayer->Pause();
}

void CMoviePlayer::UnPause() {
  if (m_playing && m_avPlayer) m_avPlayer->UnPause();
}

void CMoviePlayer::SetupSpecificHeap(void* memory, int size) {
  // Every early return below leaves the id at 0, which sends the movie's allocations to the
  // general heap instead of failing the movie.
  s_iMemClass = 0;
  if (!memory || size <= 0) return;
  const uint32_t id = MEMCLASS_getfree();
  if (id >= MEM_MAXCLASSES || MEMCLASS_create(id, "ZMVP", memory, uint32_t(size), 64, 64, 0, 0, 0, 0) == 0) {
    SysPrintMsg("CMoviePlayer: no movie heap over %d bytes; the general heap serves\n", size);
    return;
  }
  s_iMemClass = id;
}

void CMoviePlayer::ReleaseSpecificHeap() {
  if (s_iMemClass) MEMCLASS_remove(s_iMemClass);
  s_iMemClass = 0;
}

void CMoviePlayer::SetMemory(void* memory, int size) {
  // The heap comes first because its class id is handed to the library at the end of this method.
  SetupSpecificHeap(memory, size);
  // The pointers are dropped, not freed, so anything from an earlier movie must already have gone
  // through CleanMemory.
  m_localeData = nullptr;
  m_font = nullptr;
  m_callback = nullptr;
  m_avPlayer = nullptr;
  m_videoDriver = nullptr;
  m_currentFrame = nullptr;
  m_goalFrame = 0.0f;
  m_subtitleArray = nullptr;
  m_subtitleRenderer = nullptr;
  m_playing = 0;
  ZMVP::zmvp_sys.AllocMemFunc = ZMVPAlloc;
  ZMVP::zmvp_sys.FreeMemFunc = ZMVPFree;
  ZMVP::zmvp_sys.m_DefaultMemDir = s_iMemClass;
}

void CMoviePlayer::CleanMemory() {
  if (m_videoDriver) ZMVP::ZMVP_delete(m_videoDriver);  // releases the frame it shows
  if (m_avPlayer) ZMVP::ZMVP_delete(m_avPlayer);
  if (m_localeData) DornalFileSystem::File_Unload(m_localeData);
  if (m_subtitleRenderer) {
    // The renderer was built by placement new in a ZNK block, so its destructor is called by hand
    // and the block is returned separately. It goes before the subtitle array, which it was given
    // in Init.
    m_subtitleRenderer->~VD_SUBTITLE();
    ZNK_free(m_subtitleRenderer);
  }
  if (m_subtitleArray) ZMVP::ZMVP_delete(m_subtitleArray);
  m_videoDriver = nullptr;
  m_avPlayer = nullptr;
  m_localeData = nullptr;
  m_subtitleRenderer = nullptr;
  m_subtitleArray = nullptr;
  m_currentFrame = nullptr;
  m_playing = 0;
  // Last, because the objects above may live in this heap and ZMVPFree looks at the class id to
  // decide how to free them.
  ReleaseSpecificHeap();
}

void* CMoviePlayer::ZMVPAlloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t flags) {
  if (size < 0) return nullptr;
  if (s_iMemClass) {
    if (alignment < kMovieHeapAlignment) alignment = kMovieHeapAlignment;
    void* block = MEM_allocalign(label, size, alignment, offset, flags | s_iMemClass);
    // Blocks from the movie heap are handed out zeroed.
    if (block) std::memset(block, 0, size_t(size));
    return block;
  }
  // The general heap aligns only the block's start: room is added to move the block so that its
  // address + offset meets the alignment, with the distance in the word before it.
  if (alignment < kGeneralHeapAlignment || (alignment & (alignment - 1)) != 0) alignment = kGeneralHeapAlignment;
  // Only the remainder of the offset matters for the alignment; a mask can take it because the
  // alignment is a power of two by now.
  const uint32_t shift = uint32_t(offset) & (alignment - 1);
  // The block moves by at most the distance word plus alignment - 1 bytes, so this total always
  // leaves room for size bytes after the move.
  const size_t total = size_t(size) + alignment + kDistanceWord;
  auto* raw = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, total, kGeneralHeapAlignment, ZNK_ALLOC_STD));
  if (!raw) return nullptr;
  uintptr_t address = reinterpret_cast<uintptr_t>(raw) + kDistanceWord;
  // With alignment 32, offset 16 and raw at 0x1000, the address starts at 0x1004; 0x1004 + 16
  // leaves remainder 20, so 12 is added. The block lies at 0x1010, address + offset is 0x1020, and
  // the stored distance is 16. The outer remainder turns a full step of 32 into 0.
  address += (alignment - (address + shift) % alignment) % alignment;
  const auto distance = uint32_t(address - reinterpret_cast<uintptr_t>(raw));
  // Copied bytewise because the offset may leave this word at an address not aligned for a
  // uint32_t.
  std::memcpy(reinterpret_cast<uint8_t*>(address) - kDistanceWord, &distance, kDistanceWord);
  return reinterpret_cast<void*>(address);
}

bool CMoviePlayer::ZMVPFree(void* block) {
  if (!block) return true;
  // The class id must be the same as when the block was allocated: a movie heap block has no
  // distance word before it, and a general heap block cannot go back by its moved address.
  if (s_iMemClass) {
    MEM_free(block);
    return true;
  }
  uint32_t distance;
  std::memcpy(&distance, static_cast<uint8_t*>(block) - kDistanceWord, kDistanceWord);
  ZNK_free(static_cast<uint8_t*>(block) - distance);
  return true;
}

void CMoviePlayer::SetupSubtitle(bool unicode, const char* localeName, const char* scriptName, int language) {
  m_unicode = unicode;
  std::snprintf(m_localeFileName, sizeof m_localeFileName, "%s", localeName);
  std::snprintf(m_scriptFileName, sizeof m_scriptFileName, "%s", scriptName);
  m_language = language;
  // Nothing is loaded here; the names are only stored until PlayMovie reaches the overload without
  // arguments.
  m_subtitlesRequested = 1;
}

void CMoviePlayer::SetupSubtitle() {
  // Both files are needed. If either is missing, the renderer stays null and the movie plays
  // without subtitles.
  if (!DornalFileSystem::File_Exists(m_localeFileName) || !DornalFileSystem::File_Exists(m_scriptFileName)) return;
  // Allocations made while loading are to come from the movie's class; the caller's class is put
  // back at the end.
  const uint32_t previousClass = ZNK_setclassid(s_iMemClass);
  int localeSize = 0, scriptSize = 0;
  m_localeData = DornalFileSystem::File_Load(m_localeFileName, &localeSize, s_iMemClass);
  void* script = DornalFileSystem::File_Load(m_scriptFileName, &scriptSize, s_iMemClass);
  CFont* font = nullptr;
  if (CFontManager* manager = CFontManager::GetInstance()) manager->FindFont(kSubtitleFace, kSubtitleFontSize, &font);
  m_font = font ? font->GetHandle() : nullptr;
  if (m_localeData && script) {
    m_subtitleArray = ZMVP::ZMVP_new<ZMVP::AV_SUBTITLE_ARRAY>("");
    if (m_subtitleArray) m_subtitleArray->Init(static_cast<const char*>(script), uint32_t(scriptSize));
    void* locale = LOCALE_create(m_localeData, uint32_t(localeSize), m_unicode ? 1 : 0);
    if (locale) LOCALE_setstate(locale, LOCALE_STATE_LANGUAGE, WhichLanguageColumn(m_language));
    void* block = ZNK_alloc(ZNK_LABEL, sizeof(ZMVP::VD_SUBTITLE), s_iMemClass);
    if (locale && m_subtitleArray && block) {
      m_subtitleRenderer = new (block) ZMVP::VD_SUBTITLE();
      m_subtitleRenderer->Init(locale, m_unicode, m_font, nullptr, m_subtitleArray);
      if (Is50Hz()) m_subtitleRenderer->SetScale(kSubtitleScaleX50Hz, kSubtitleScaleY50Hz);
    } else {
      SysPrintMsg("CMoviePlayer: no subtitles from \"%s\"\n", m_localeFileName);
      // Only the unused block is released here. The locale data and any subtitle array stay in
      // their members, where CleanMemory finds them.
      ZNK_free(block);
    }
  }
  DornalFileSystem::File_Unload(script);
  ZNK_setclassid(previousClass);
}

uint32_t CMoviePlayer::SubtitleFrame(float goalFrame) {
  // At 50 Hz goal frame 100 gives just under 120 and is cut to 119. The test for a positive value
  // matters because converting a negative float to unsigned is undefined.
  const float frame = Is50Hz() ? goalFrame * kSubtitleFrameScale50Hz : goalFrame;
  return frame > 0.0f ? uint32_t(frame) : 0u;
}

const ZMVP::AV_SUBTITLE* CMoviePlayer::GetSubtitle() const {
  return m_subtitleArray ? m_subtitleArray->FindSubtitle(SubtitleFrame(m_goalFrame)) : nullptr;
}

bool CMoviePlayer::PrepareScreen(QelGL::ViewPort* viewPort, float& width, float& height) {
  QelGL::RenderContext* context = g_screen.GetRenderContext();
  context->GetSize(width, height);
  QelGL::Transform identity;
  identity.BuildIdentity();
  viewPort->SetViewMatrix(identity);
  viewPort->SetShape(0.0f, 0.0f, width, height, 0.0f, 1.0f);
  viewPort->SetOrthographicScreenSpace(0.0f, kScreenDepthFar);
  // FitPicture works in the units of this size, and a zero size would leave it no picture to
  // scale, so Play then gives up.
  return width > 0.0f && height > 0.0f;
}

void CMoviePlayer::FitPicture(float width, float height) {
  const float frameWidth = float(int16_t(m_currentFrame->m_Shp->width));
  const float frameHeight = float(int16_t(m_currentFrame->m_Shp->height));
  float sx = width / frameWidth, sy = height / frameHeight;
  // The smaller factor serves both axes, so the whole frame fits. A 640 by 480 frame on a 1280 by
  // 720 wide screen, not at 50 Hz, has factors 2 and 1.5; both become 1.5, the picture is 960 wide
  // and x is 160.
  if (sx < sy) {
    sy = sx;
    if (Is50Hz()) sy *= kPictureHeightScale50Hz;
  } else {
    sx = sy;
    if (Is50Hz()) sx = sy * kPictureWidthScale50Hz;
  }
  if (!g_GameSettings.Core()->m_wideScreen) sy *= kPictureHeightScale4By3;
  // Computed after all the scale corrections, so the picture stays centred even when it has been
  // flattened or stretched.
  const float x = (width - frameWidth * sx) * 0.5f, y = (height - frameHeight * sy) * 0.5f;
  m_videoDriver->SetPosition(x, y, 0.0f);
  m_videoDriver->SetScale(sx, sy);
}

bool CMoviePlayer::RunLoop(QelGL::ViewPort* viewPort, QelGL::DrawTextured* drawer) {
  QelGL::RenderContext* context = g_screen.GetRenderContext();
  bool result = true;
  bool newFrame = true;
  // The screen shows a frame once the next one has ended: the picture drawn last waits for that.
  int64_t drawnPicture = -1;
  for (bool stop = false; !stop;) {
    if (m_currentFrame) {
      const bool picture = newFrame;
      context->BeginFrame();
      viewPort->BeginView();
      viewPort->ClearViewPort(QelGL::kClearColour | QelGL::kClearDepth);
      if (newFrame) {
        m_videoDriver->Draw(m_currentFrame);
        newFrame = false;
      } else {
        // No new picture was decoded since the last pass, so the same one is shown again, though
        // the subtitle is still drawn afresh.
        m_videoDriver->ReDraw();
      }
      if (m_subtitleRenderer) m_subtitleRenderer->Draw(drawer, GetSubtitle());
      viewPort->EndView();
      context->EndFrame();
      if (drawnPicture >= 0 && s_frameObserver) s_frameObserver(uint32_t(drawnPicture));
      // A repeated picture stores -1 and is not reported, so a picture shown over several passes
      // reaches the observer once. The picture drawn in the loop's last pass is not reported.
      drawnPicture = picture ? int64_t(m_avPlayer->CurFrame()) : -1;
    }
    // This is the only way to a false result; the end of the movie leaves it true.
    if (m_callback && !m_callback(this)) {
      stop = true;
      result = false;
    }
    UpdateVANT();
    THREAD_yieldticks(1);
    if (stop) {
      m_videoDriver->CompleteDraw();
    } else if (m_avPlayer->IsTimeForDecode()) {
      newFrame = true;
      // CompleteDraw comes before GetFrame replaces the current frame, just as it comes before
      // leaving the loop on a stop.
      m_videoDriver->CompleteDraw();
      m_goalFrame = m_avPlayer->GoalFrame();
      m_currentFrame = m_avPlayer->GetFrame(m_goalFrame);
    }
    // GetFrame returning null ends playback, and so the driver is never asked to draw a null
    // frame.
    if (!m_currentFrame) stop = true;
  }
  return result;
}

bool CMoviePlayer::Play(const char* name, Callback callback) {
  m_playing = 0;
  QelGL::RenderContext* context = g_screen.GetRenderContext();
  if (!context) {
    SysPrintMsg("CMoviePlayer: no screen to play \"%s\" on\n", name);
    // A movie that cannot start counts as played: like the failure branch further down, this
    // returns true, so false from Play means that the callback stopped it.
    return true;
  }
  const uint32_t previousClass = ZNK_setclassid(s_iMemClass);
  auto* drawer = new QelGL::DrawTextured();
  drawer->Init();
  const int latency = Is50Hz() ? kVideoLatencyMs50Hz : kVideoLatencyMs;
  m_currentFrame = nullptr;
  m_callback = callback;
  QelGL::ViewPort* viewPort = context->NewViewPort();
  float width = 0, height = 0;
  const bool screenReady = viewPort && PrepareScreen(viewPort, width, height);

  m_avPlayer = ZMVP::ZMVP_new<ZMVP::AV_PLAYER>("", name, kVideoBufferSize, 0u, nullptr, kAudioBufferSize, 0u,
                                               ZMVP::LOAD_STREAM, int(ZMVP::SOUND_ON));
  if (m_avPlayer && m_avPlayer->VideoStream()) STREAM_setgreedylevel(m_avPlayer->VideoStream(), kVideoGreedyLevel);
  // The first frame is fetched only when there is a usable screen; otherwise the null frame leads
  // into the failure branch below.
  m_currentFrame = m_avPlayer && screenReady ? m_avPlayer->GetFirstFrame(1, latency) : nullptr;
  if (m_currentFrame) {
    m_videoDriver = ZMVP::QelGL_VD_create(m_avPlayer->Decoder(), m_currentFrame, g_screen.GetDevice(), context);
  }
  if (!m_currentFrame || !m_videoDriver) {
    // Without a driver nothing else would release this frame, so it goes back to the decoder by
    // hand. The player itself is left to CleanMemory.
    if (m_currentFrame) m_avPlayer->Decoder()->ReleaseFrame(m_currentFrame);
    m_currentFrame = nullptr;
    ZNK_setclassid(previousClass);
    if (viewPort) context->DeleteViewPort(viewPort);
    delete drawer;
    return true;
  }
  m_playing = 1;
  // The profile's volume is scaled to the player's range and cut to a whole number: 0.5 gives 63.
  if (!IsSoundDisabled()) m_avPlayer->SetVol(int(float(g_GameSettings.GetProfile()->m_effectsVolume) * 127.0f));
  m_avPlayer->Pause();
  FitPicture(width, height);
  m_avPlayer->UnPause();
  m_avPlayer->SetSubtitle(m_subtitleArray);
  ZNK_setclassid(previousClass);
  // The caller's frame is closed while the movie shows its own, and opened again after.
  context->EndFrame();
  m_goalFrame = 0.0f;

  const bool result = RunLoop(viewPort, drawer);

  // The caller's frame is opened again before the movie's view port is deleted. The player, driver
  // and subtitles outlive this method and are released by CleanMemory.
  context->BeginFrame();
  context->DeleteViewPort(viewPort);
  delete drawer;
  return result;
}
