#include "run_filter.h"

// The program takes no arguments and reads no environment.
int main() { return run_filter(); }
