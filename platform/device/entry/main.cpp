// main() of a program built for one device generation (VELMI_DEVICE_GENERATION).
#include <velmi_device.h>
#include <velmi_leak_suppressions.h>
#include <velmi_standard_streams.h>

extern "C" const char* __lsan_default_suppressions() { return kSdlLeakSuppressions; }
extern "C" const char* __lsan_default_options() { return kLeakSanitizerOptions; }

int main(int argc, char** argv) {
  VelmiOpenClosedStandardStreams();
  return VelmiDeviceRunProgram(VELMI_DEVICE_GENERATION, argc, argv);
}
