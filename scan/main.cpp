/*
 * Passes the command line to runScan and returns its exit status.
 */
#include "scan_run.h"
int main(int argc, char** argv) { return scan::runScan(argc, argv); }
