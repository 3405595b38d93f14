// Lets Ctrl-Z reach the program as an end-of-input mark when it reads the
// keyboard, and puts the terminal back as it was on every way out.
#pragma once

namespace platform {
// If standard input is a terminal and the program is in the foreground,
// turns off the terminal's suspend character and arranges for the settings
// to be restored should a signal end the program. Does nothing otherwise.
void take_keyboard();

// Restores the terminal's settings exactly, if take_keyboard changed them.
void release_keyboard();
}  // namespace platform
