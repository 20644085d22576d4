// The fixed texts of the command line: version and usage.
#ifndef TESK_TEXTS_H
#define TESK_TEXTS_H

#include <string>

#include "keywordtext.h"

// "1.13z (2006/03/09 12:00:00)"
std::string versionText();

// Writes the usage text to standard error.
void usage();

// Writes the version text and the copyright line to standard output.
void printVersion();

#endif
