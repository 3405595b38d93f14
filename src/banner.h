// The title and usage text written to standard error at start.
#pragma once

inline constexpr char banner[] =
    "\n\n"
    "Quarrendel 'Quorvan Style' text translator V1.0"
    "\n\n"
    "Usage: VERLIX [< input.txt [[> output.txt]]"
    "\n\n"
    "If input.txt is omitted input is from the keyboard until you enter Ctrl-Z."
    "\n"
    "Output is to the screen, or output.txt if specified"
    "\n\n";
