// Holds only what the holders call so far.
#pragma once
// The MovieClip members of a holder: its properties (_x, _alpha ...) and methods (gotoAndPlay
// ...), which a holder's member lookup and set hand to.

class VyxValue;
class VyxCIH;
class QelStringC;

// The member's value, or null to let the interpreter go on to the holder's own members.
VyxValue* VyxMovieClipMemberLookup(VyxCIH* holder, const QelStringC* name);
// 1 when the write was taken as a MovieClip property, else 0.
int VyxMovieClipMemberSet(VyxCIH* holder, const QelStringC* name, VyxValue* value);
