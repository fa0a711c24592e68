// Program entry: hands the command line to the full start-up, event loop and shutdown.
#include "app/controller/ProgramEntry.h"

int main(int argc, char** argv) { return nimbral::runNimbral(argc, argv); }
