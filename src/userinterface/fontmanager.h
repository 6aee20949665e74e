#pragma once
// The level's fonts: every font file of one font archive, grouped by face (the CRC-32 of the
// face name) into up to three loaded sizes, handed out as CFont objects for any requested pixel
// size; and the word wrapping and multi-line drawing of wide texts that the pause banner, the
// controller prompt and the UI movies' text fields use.

#include <cstdint>

class CFont;

// One face: its loaded sizes and, for every requested size 1 to 36, the loaded font that answers.
class CFontType {
 public:
  static constexpr int kMaxSizes = 3;
  static constexpr int kMaxRequestSize = 36;

  explicit CFontType(unsigned int nameCrc);
  ~CFontType();
  CFontType(const CFontType&) = delete;
  CFontType& operator=(const CFontType&) = delete;

  // Loads the font file and makes it answer the sizes it fits best. False (debug print) when the
  // face holds three sizes already or the file is missing or no font.
  bool AddSize(int size, const char* fileName);
  // The font for a requested size; sizes above 36 ask for 36, sizes below 1 for 1. Null while
  // no size is loaded.
  CFont* GetCFontPtr(int size) const;
  bool IsFont(unsigned int crc) const { return crc == m_nameCrc; }
  unsigned int GetNameCrc() const { return m_nameCrc; }
  int GetSizeCount() const { return m_sizeCount; }

 private:
  int32_t m_sizeCount = 0;
  uint32_t m_nameCrc;
  CFont* m_fonts[kMaxSizes] = {};
  void* m_files[kMaxSizes] = {};
  // Entry i answers size i + 1.
  CFont* m_bySize[kMaxRequestSize] = {};
};

class CFontManager {
 public:
  static constexpr int kMaxFaces = 8;
  // Asked for faces that are not loaded.
  static constexpr unsigned int kDefaultFace = 0xfd0b0fe4;
  // Its fonts are drawn at 0.7 of the scale their size asks for.
  static constexpr unsigned int kNarrowFace = 0xe8ffefab;
  static constexpr const char* kArchiveFolder = "data/shared/ui/fe/";
  static constexpr const char* kLevelArchive = "%s%svantfont.viv";
  static constexpr const char* kShellArchive = "%s%svantftFE.viv";
  // Entry names are copied into records of this many bytes, the terminator included.
  static constexpr int kNameRecord = 48;

  static void InitClass();
  static CFontManager* GetInstance();
  // Loads the level's fonts (the front-end archive while the front-end shell runs).
  static void Init();
  // Every face goes; the fonts handed out are invalid from here on.
  static void Shutdown();

  void LoadAllFonts();
  // The last face whose name CRC matches the CRC of `name`, or null.
  CFontType* GetFontType(const char* name) const;
  CFontType* GetFontTypeByCrc(unsigned int nameCrc) const;
  // The face's font for the size (the default face's when the face is not loaded); scale is the
  // size over the font's height, baseline the font's baseline byte. False, with a null font, when
  // neither face answers; scale and baseline may be null.
  bool FindFont(unsigned int nameCrc, int size, CFont** font, float* scale = nullptr, float* baseline = nullptr) const;
  // Breaks the text into lines no wider than `width` pixels in place (blanks before a word that
  // does not fit become line feeds, carriage returns become line feeds). The widest line and the
  // total height go to the outputs, which may be null. Nothing happens for a width of 0 or less.
  void FormatTextToFitWidth(unsigned short* text, CFont* font, int width, int* outWidth, int* outHeight) const;
  // Draws the text line by line from (x, y), one font height apart.
  void RenderMultiLine(CFont* font, float x, float y, unsigned short* text) const;

  int GetFaceCount() const { return m_faceCount; }

 private:
  // Splits "face_size.ext" and adds the size to its face; refuses (debug print) what does not fit.
  void AddEntry(const char* entryName);
  void DestroyFaces();

  int32_t m_faceCount = 0;
  CFontType* m_faces[kMaxFaces] = {};
};

extern CFontManager g_fontmanager;
