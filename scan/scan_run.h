#ifndef TESK_SCAN_RUN_H
#define TESK_SCAN_RUN_H
namespace scan {
// One whole run of tesk-scan; returns the exit status.
int runScan(int argc, char** argv);
}
#endif
