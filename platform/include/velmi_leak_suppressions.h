// What LeakSanitizer is told to leave out of its report at exit in a build
// with the sanitizer: memory the system libraries keep for the life of the
// process, which a program cannot free.  Each program returns its list from
// __lsan_default_suppressions, so that its exit status means in such a build
// what it means in a release build.
#pragma once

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
