#pragma once
// Movie subtitles. A subtitle script is a tab-separated text table (line 0 names the columns,
// each further line is one entry) saying from which frame on which string of a locale string
// file is shown where, how justified and in which colour; AV_SUBTITLE_ARRAY parses it and finds
// the entry of a frame. VD_SUBTITLE word-wraps every entry's string to its box once and draws the
// current entry with a font of the graphics library, over an optional background image.

#include <cstdint>

struct FONT;
struct SHAPE;

namespace QelGL {
class DrawTextured;
class TAR;
}  // namespace QelGL

namespace ZMVP {

enum JUSTIFY_ENUM : int32_t {
  JUSTIFY_RIGHT = 0,
  JUSTIFY_TOP = 1,
  JUSTIFY_CENTER = 2,
  JUSTIFY_LEFT = 3,
  JUSTIFY_BOTTOM = 4,
};

struct AV_SUBTITLE {
  int32_t mPosX = 32;
  int32_t mPosY = 350;
  uint32_t mWidth = 600;  // also the wrap width
  uint32_t mHeight = 50;
  uint32_t mStrID = 0xFFFFFFFF;        // in the locale file
  uint32_t mFrameNumber = 0xFFFFFFFF;  // first movie frame shown
  JUSTIFY_ENUM mJustifyX = JUSTIFY_CENTER;
  JUSTIFY_ENUM mJustifyY = JUSTIFY_CENTER;
  uint32_t mShapeIndex = 0;  // background image
  uint8_t mA = 255, mR = 255, mG = 255, mB = 255;
  QelGL::TAR* mTexturePtr = nullptr;
  const void* mStringPtr = nullptr;  // in the locale file, 8- or 16-bit
  void* mWrapStringPtr = nullptr;    // the wrapped copy, owned; null when the string fits

  void SetPosX(int32_t v) { mPosX = v; }
  void SetPosY(int32_t v) { mPosY = v; }
  void SetWidth(uint32_t v) { mWidth = v; }
  void SetHeight(uint32_t v) { mHeight = v; }
  void SetStrID(uint32_t v) { mStrID = v; }
  void SetFrameNumber(uint32_t v) { mFrameNumber = v; }
  void SetJustifyX(JUSTIFY_ENUM v) { mJustifyX = v; }
  void SetJustifyY(JUSTIFY_ENUM v) { mJustifyY = v; }
  void SetShapeIndex(uint32_t v) { mShapeIndex = v; }
  void SetA(uint32_t v) { mA = uint8_t(v); }
  void SetR(uint32_t v) { mR = uint8_t(v); }
  void SetG(uint32_t v) { mG = uint8_t(v); }
  void SetB(uint32_t v) { mB = uint8_t(v); }
};

// Created and deleted through the library's hooks (ZMVP_new, ZMVP_delete).
struct AV_SUBTITLE_ARRAY {
  AV_SUBTITLE* mSubTitle = nullptr;
  uint32_t mNumberOfSubtitle = 0;

  AV_SUBTITLE_ARRAY() = default;
  ~AV_SUBTITLE_ARRAY();
  AV_SUBTITLE_ARRAY(const AV_SUBTITLE_ARRAY&) = delete;
  AV_SUBTITLE_ARRAY& operator=(const AV_SUBTITLE_ARRAY&) = delete;

  // Parses the script; the text is read, never changed. A text without any column keyword, or
  // without a line after the header, gives an empty table; so does a failed allocation (debug
  // print). An earlier table is dropped.
  void Init(const char* data, uint32_t dataSize);
  // Null for an empty table; else the last entry whose frame is below `frame`, or the first.
  AV_SUBTITLE* FindSubtitle(uint32_t frame) const;
  AV_SUBTITLE* GetSubtitle(uint32_t i) const { return i < mNumberOfSubtitle ? &mSubTitle[i] : nullptr; }
  uint32_t GetNumberOfSubtitle() const { return mNumberOfSubtitle; }
};

// The column keywords, in the order they are tried at each position of the text.
enum SUBTITLE_COLUMN : int {
  COLUMN_FRAME,
  COLUMN_STRINGID,
  COLUMN_X,
  COLUMN_Y,
  COLUMN_WIDTH,
  COLUMN_HEIGHT,
  COLUMN_JUSTIFY_X,
  COLUMN_JUSTIFY_Y,
  COLUMN_SHAPE,
  COLUMN_A,
  COLUMN_R,
  COLUMN_G,
  COLUMN_B,
  COLUMN_COUNT,
  COLUMN_NONE = -1,
};

// The first keyword at or after `*pos` before `end`; `*pos` is moved to it (to `end` when there
// is none) and its column returned, or COLUMN_NONE.
SUBTITLE_COLUMN FindFirstCommand(const char** pos, const char* end);
const char* SkipWhiteSpace(const char* pos, const char* end);
// False when the text holds no digit after the white space and the optional sign.
bool ReadNumber(const char* pos, const char* end, uint32_t& value);
// False when the text up to a tab or carriage return is none of the justify words.
bool FindJust(const char* pos, const char* end, JUSTIFY_ENUM& value);

// Strings longer than this many characters are not wrapped (debug print): they are drawn as
// they stand.
inline constexpr uint32_t kMaxWrapLength = 0x10000;

// True when the string drawn with the font ends left of `width`.
bool TestString(FONT* font, int width, const char* string);
bool TestString(FONT* font, int width, const uint16_t* string);
// Breaks the string into lines that fit `width`: at spaces, and inside a word too long for a
// line. A string that fits is given back itself (owner false); else a new block from the
// library's hook (owner true), freed with ZMVP_free.
void WordWrapString(FONT* font, int width, const char* string, const char** output, bool* owner);
void WordWrapString(FONT* font, int width, const uint16_t* string, const uint16_t** output, bool* owner);

// Created by its owner with the general allocation and deleted with delete.
class VD_SUBTITLE {
 public:
  VD_SUBTITLE() = default;
  ~VD_SUBTITLE();
  VD_SUBTITLE(const VD_SUBTITLE&) = delete;
  VD_SUBTITLE& operator=(const VD_SUBTITLE&) = delete;

  // The locale file must have been prepared (LOCALE_create) with its language selected; the
  // background file is an image archive or null.
  void Init(void* localFile, bool isUnicode, FONT* font, void* backGroundFile, AV_SUBTITLE_ARRAY* subtitleArray);
  // Nothing for a null entry or one without a string.
  void Draw(QelGL::DrawTextured* draw, const AV_SUBTITLE* sub);
  void SetScale(float x, float y) {
    mScaleX = x;
    mScaleY = y;
  }
  void GetScale(float& x, float& y) const {
    x = mScaleX;
    y = mScaleY;
  }
  void GetPos(float& x, float& y) const {
    x = mPosX;
    y = mPosY;
  }
  uint32_t GetNumTextures() const { return mNumTextures; }

 private:
  void CreateTextures();
  void DeleteTextures();
  void CreateWrappedStrings();
  void DeleteWrappedStrings();
  // The image of an entry's texture, with its two hot spots when it has exactly two.
  const SHAPE* BackgroundImage(const AV_SUBTITLE& sub, int32_t hotSpots[4], bool& twoHotSpots) const;
  void DrawBackground(QelGL::DrawTextured* draw, QelGL::TAR* texture, float scaledWidth, float scaledHeight, float px,
                      float py);

  float mPosX = 0, mPosY = 0;
  float mScaleX = 1, mScaleY = 1;
  void* mLocalFile = nullptr;
  FONT* mFont = nullptr;
  void* mBackGroundFile = nullptr;
  AV_SUBTITLE_ARRAY* mSubtitleArray = nullptr;
  QelGL::TAR** mppTextures = nullptr;
  uint32_t mNumTextures = 0;
  bool mIsUnicode = false;
};

}  // namespace ZMVP
