// A pipe whose reader has gone (the program after it in a pipeline has
// ended, say) takes no more output. Like a filter on other systems, where
// the system ends such a writer, the program then stops at once and
// quietly: the reader wants no more and needs no message.
#pragma once

namespace platform {
// Whether a write failed only because nobody reads the output any more.
bool reader_gone(int error);

// Puts back what start changed and ends the process, from any thread, with
// status 1: not all of the output was written, which the status says.
[[noreturn]] void end_quietly();
}  // namespace platform
