#pragma once
// What every save file carries besides its payload: the identity codes that make a card file
// ours, the title, type, content and comment texts, and the icon and banner pictures.

#include <cstdint>

#include "gamerecords/gamesettings.h"

// The maker code of every save file.
inline constexpr char COMPANY_CODE[3] = "K4";
// A profile's file name has at most this many characters.
inline constexpr int kMaxProfileFileNameChars = 8;

// The game code of an edition (the settings' SKU type): four characters.
const char* GameCodeForEdition(ESKUType sku);

// A card file is ours when its two maker-code bytes and four game-code bytes are ours and its
// name (not necessarily terminated past 8 characters) has at most 8 characters.
bool IsOurSaveFile(const char* makerCode, const char* gameCode, const char* fileName, const char* ourGameCode);

// The texts, as wide strings cut to their buffers.
extern uint16_t g_wszTitleName[25];
extern uint16_t g_wszFileType[12];
extern uint16_t g_wszFileContent[12];
extern uint16_t g_wszComment[10];

// Clears the four text buffers and fills them from texts 9 to 12 of the misc text database (a
// table made with LOCALE_create); a missing text leaves its buffer empty.
void LoadSaveFileTexts(const void* miscTextDatabase);
// The file-content text becomes the profile name (at most 8 characters).
void SetSaveFileContentName(const char* profileName);
// The comment as 8-bit characters (characters above 0xFF become '?'), at most 32 bytes with
// no terminator when all are used, the rest zero; answers its length.
int ConvertSaveComment(char (&out)[32]);

inline constexpr int kSaveIconWidth = 32, kSaveIconHeight = 32;
inline constexpr int kSaveBannerWidth = 96, kSaveBannerHeight = 32;
inline constexpr uint32_t kSaveIconBytes = kSaveIconWidth * kSaveIconHeight * 2;        // RGB5A3
inline constexpr uint32_t kSaveBannerBytes = kSaveBannerWidth * kSaveBannerHeight * 2;  // RGB5A3

// The icon (one frame) and banner in the card's RGB5A3 tile layout, drawn at the first call.
uint8_t* GetSaveIconData();
uint8_t* GetSaveBannerData();
