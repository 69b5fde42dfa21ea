// What LeakSanitizer is told to leave out of its report at exit in a build
// with the sanitizer: memory the system libraries keep for the life of the
// process, which a program cannot free.  Each program returns its list from
// __lsan_default_suppressions, so that its exit status means in such a build
// what it means in a release build.
#pragma once

// LeakSanitizer's own options of each program, returned from
// __lsan_default_options: the list of suppressions used is not printed at
// exit.  It would stand on the error stream of every run on a display, where
// a user reads the program's own lines.
inline constexpr char kLeakSanitizerOptions[] = "print_suppressions=0";

// SDL's x11 video opens a D-Bus connection (also when it fails to reach the
// display); libdbus keeps a buffer of it.
inline constexpr char kSdlLeakSuppressions[] = "leak:libdbus-1.so\n";

// Caches that GTK and the libraries under it keep.
inline constexpr char kGtkLeakSuppressions[] =
    "leak:libfontconfig.so\n"
    "leak:libdbus-1.so\n"
    "leak:libglib-2.0.so\n"
    "leak:libgobject-2.0.so\n"
    "leak:libgio-2.0.so\n"
    "leak:libgtk-3.so\n"
    "leak:libgdk-3.so\n"
    "leak:libpango-1.0.so\n"
    "leak:libpangoft2-1.0.so\n"
    "leak:libcairo.so\n"
    "leak:libatk-bridge-2.0.so\n";
