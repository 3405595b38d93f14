// The title and usage text written to standard error at start, in the
// bytes it is written as (each line end CR LF).
#pragma once

inline constexpr char banner[] =
    "\r\n\r\n"
    "Quarrendel 'Quorvan Style' text translator V1.0"
    "\r\n\r\n"
    "Usage: VERLIX [< input.txt [[> output.txt]]"
    "\r\n\r\n"
    "If input.txt is omitted input is from the keyboard until you enter Ctrl-Z."
    "\r\n"
    "Output is to the screen, or output.txt if specified"
    "\r\n\r\n";
