#pragma once
// Internals of the core memory manager: the per-class locks and its debug print.

#include <cstdarg>
#include <cstdint>

// One lock per class id; the owner may take it again.
void MEMI_createlock(uint32_t id);
void MEMI_destroylock(uint32_t id);
void MEMI_lock(uint32_t id);
void MEMI_unlock(uint32_t id);

void MEMI_vreport(const char* fmt, va_list ap);
