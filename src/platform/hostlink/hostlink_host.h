#pragma once
// Host-side control of the host link: the host program's --hostdir option.

// Points the link at a host directory; null or a directory that cannot be opened turns it
// off (false). Files open under an earlier directory stay open.
bool PCHostSetDirectory(const char* dir);
