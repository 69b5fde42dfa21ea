// How long a test waits for a program it started, or a server, to show
// itself or to end.  It guards against a hang and never measures anything:
// a sanitizer build's program beside a whole parallel test run on a loaded
// machine starts and ends many times slower than alone, so the guard is
// long, and a test that passes never waits for it.
#pragma once

namespace vtest {

inline constexpr int kPatienceSeconds = 240;

}  // namespace vtest
