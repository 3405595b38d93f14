#pragma once

// The program: writes the banner, then translates standard input to
// standard output until the input ends. Returns the exit status.
int run_filter();
