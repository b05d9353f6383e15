// The entry point: the command line decides between the calendar, a picture of it, the store
// listing, the usage text and the version.

#include <cstdio>

#include "app/Program.h"

int main(int argc, char** argv) { return RunCommandLine(argc, argv, stdout, stderr); }
