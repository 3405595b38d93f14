// The program: the banner, then standard input translated to standard
// output until the input ends. Returns the exit status.
#pragma once

int run_filter();
