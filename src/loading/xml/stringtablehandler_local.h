#pragma once
// Reads string-table documents into the string tables: each LocalString or GlobalString element
// names a string (its id is the case-sensitive CRC-32 of the name) and holds one child element
// per language; the child of the current language gives the text.

#include <cstddef>

#include "loading/xml/xmlgamecallbacks.h"

namespace Xml::StringTableHandler {

// Copies at most size bytes (the copy always ends with NUL) and turns every backslash-n pair
// into a newline.
void CopyWithNewLines(char* destination, const char* source, size_t size);

}  // namespace Xml::StringTableHandler
