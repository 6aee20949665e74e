#pragma once
// Writing the graphics library's profile tree to a file on the development host (under the
// host link's directory, in its "profile" folder).

// Set to ask for one profile file at the next end-of-frame wait; cleared when written.
extern bool write_profile;

// Writes the profile when asked for (called from the end-of-frame wait).
void should_write();
// Writes "profile/<yymmddhhmmss>.txt" when the host link is on and a profile tree exists.
void write_gc_profile();
// One formatted line into the profile file being written.
void Output(const char* format, ...) __attribute__((format(printf, 1, 2)));
