#pragma once
// Host control of SysPrintMsg, for the host program's options and tests; game code never
// calls it. It is the platform's one verbosity switch, which also governs the debug report.

#include <string>

void SysPrintMsgSetVerbose(bool verbose);
bool SysPrintMsgIsVerbose();
// The text of the last SysPrintError without its line ends; empty when there was none.
std::string SysPrintLastError();
// Marks the errors reported so far as seen; SysPrintFirstErrorSinceMark is then the first
// error reported after the mark ("" when none was).
void SysPrintMarkErrors();
std::string SysPrintFirstErrorSinceMark();
// Called with the text of every SysPrintError (without its line ends), under the print's lock:
// the host program sorts the errors of its run by when they came. None by default.
using SysPrintErrorObserver = void (*)(const char* text);
void SysPrintSetErrorObserver(SysPrintErrorObserver observer);
