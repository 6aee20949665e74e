// Holds only what the holders call so far.
#include "uimovie/vyxmovieclip.h"

VyxValue* VyxMovieClipMemberLookup(VyxCIH*, const QelStringC*) { return nullptr; }
int VyxMovieClipMemberSet(VyxCIH*, const QelStringC*, VyxValue*) { return 0; }
