#pragma once
// The MovieClip members of a holder: its properties (_x, _alpha ...), its methods (gotoAndPlay,
// attachMovie ...) and the global functions it answers, through the MovieClip member index.

#include "uimovie/memberindex_local.h"

class VyxValue;
class VyxCIH;
class QelStringC;

// The MovieClip member index: 1-22 the properties (SWF property numbers plus one), 23 extern,
// 24-29 the global functions, 100-127 the methods, 200-217 the event members.
struct SpriteMembersIndex {
  static const VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};

// The member's value on a defined holder, or null to let the interpreter go on to the holder's
// own members.
VyxValue* VyxMovieClipMemberLookup(VyxCIH* holder, const QelStringC* name);
// 1 when the write was taken as a MovieClip property (on a defined sprite, movie, button or text
// field), else 0.
int VyxMovieClipMemberSet(VyxCIH* holder, const QelStringC* name, VyxValue* value);
