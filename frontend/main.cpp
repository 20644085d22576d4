/*
 * Passes the command line to runTesk and exits with its result.
 */
#include "run.h"

int main(int argc, char** argv) { return runTesk(argc, argv); }
