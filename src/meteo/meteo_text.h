// Text output shared by the precipitation files of this folder: formatted
// copies to the console and the summary file.
#pragma once

#include <cstdio>

// Prints to the console and, once it is open, to the run's summary file.
void echo_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Writes to an open stream; nothing when it is null.
void file_text(std::FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
