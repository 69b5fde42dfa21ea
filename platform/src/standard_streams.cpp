// Descriptors 0, 1 and 2 that a program is started without (a service, a
// script's `>&-`) are taken by /dev/null before the program opens anything:
// otherwise its first pipe or file would take their numbers, and a line
// meant for the error stream would be written into that pipe or file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <velmi_standard_streams.h>

void VelmiOpenClosedStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number: `stream` itself, those below it
    // being open already.
    int opened;
    do {
      opened = open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != stream) {
      dup2(opened, stream);
      close(opened);
    }
  }
}
