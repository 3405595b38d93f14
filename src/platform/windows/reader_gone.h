// A pipe whose reader has gone (the program after it in a pipeline has
// ended, say) takes no more output. On other systems the system ends such a
// writer at once and quietly; here the failed write is reported as any
// other, the run ends with status 1 (not all of the output was written),
// and standard error is not written after it: the reader wants no more and
// needs no message.
#pragma once

namespace platform {
// Whether a write failed only because nobody reads the output any more.
bool reader_gone(int error);
}  // namespace platform
