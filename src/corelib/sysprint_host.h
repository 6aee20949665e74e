#pragma once
// Host control of SysPrintMsg, for the host program's options and tests; game code never
// calls it. It is the platform's one verbosity switch, which also governs the debug report.

void SysPrintMsgSetVerbose(bool verbose);
bool SysPrintMsgIsVerbose();
