#pragma once
// The interpreter's services that are not actions (this module's own): the URL text codec, the
// loading of URL-encoded variables from the game, the bridge of "FSCommand:" URLs to the game,
// clip paths and string concatenation.

#include "uimovie/qelstring.h"

class VyxValue;
class VyxCIH;

enum NameStringType : int { kNameSlashPath = 0, kNameDotPath = 1 };

// Letters and digits stay; every other byte becomes '%' and two upper-case hexadecimal digits.
void _escape(QelStringC& text);
// '+' becomes a blank and '%' with two characters the byte they give in hexadecimal (nothing for
// 0); a '%' with fewer than two characters after it is copied as it is.
void _unEscape(QelStringC& text);
// The value of two hexadecimal characters, read as far as they are hexadecimal digits.
char _escape2Char(char high, char low);

// A new string value: b's text followed by a's.
VyxValue* _concatAsStrings(VyxValue* a, VyxValue* b);

// Asks the game for the variables of `url` (slot 13; slot 14 for a null url) and sets every
// named pair of the reply on `target`; the reply is freed through slot 1. False when there was
// no reply (a request nobody serves).
bool loadVariables(VyxValue* target, VyxValue* scope, const QelStringC* url);
// Decodes the pair at `p` up to the next '&' (split at its last '='); the position of the next
// pair, or null when there is no '=' (decoding stops).
const char* urlDecode(const char* p, QelStringC& name, QelStringC& value);

// 1 when `url` begins with "FSCommand:" (letter case as written).
int isFSCommand(const char* url);
// Hands the command after the prefix and its arguments to the game (slot 12); returns 1.
int doFSCommand(const char* url, const char* arguments);

// The path of a clip in slash or dot form, appended to `out`.
void _getNameString(VyxCIH* instance, QelStringC& out, NameStringType type);
