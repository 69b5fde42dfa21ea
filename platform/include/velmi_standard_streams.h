// The standard streams a program is started without.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no pipe or file the program makes takes a standard stream's number.  The
// first call in main, before anything is opened.
void VelmiOpenClosedStandardStreams();
