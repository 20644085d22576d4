#ifndef TESK_RUN_H
#define TESK_RUN_H
// One whole run of the command line; returns the exit status.
int runTesk(int argc, char** argv);
#endif
