#include "uimovie/vyx.h"

VyxUserFunctions gVyxFuncs;

namespace {
int nSwfVersion = 0;
}

int VyxGetSwfVersion() { return nSwfVersion; }
void VyxSetSwfVersion(int version) { nSwfVersion = version; }
