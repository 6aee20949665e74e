#pragma once
// Stand-in: holds only what its callers need so far. VyxTextFormat, the script class of TextFormat
// objects (type 36): a plain object carrying a TextFormat record, which the text fields' format
// methods read and answer.

#include "uimovie/textformat.h"
#include "uimovie/vyxobject.h"

class VyxTextFormat final : public VyxObject {
 public:
  VyxTextFormat() : VyxObject(kVyxTypeTextFormat, 8) {}

  TextFormat m_format;
};
