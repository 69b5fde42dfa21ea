// Fuzz target: JpegRead from memory, processor kind pinned to 6 through the
// registry store.  The first byte picks the read (whole, scaled, thumbnail,
// region, interrupted) and the picture layout; the rest is the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg/jpeglib_api.h"
#include "tests/support/fuzz_scratch.h"

// Runs once before any input: it writes a registry file into a scratch folder that lasts for the
// whole process and points VELMI_REGISTRY at that file, so every JpegRead sees USECPU set to 6.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static FuzzScratchFolder dir("jpeg-read");
  const std::string path = dir.path() + "/registry.txt";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs("[HKEY_LOCAL_MACHINE\\Software\\Portable Codecs\\CodecSuite\\JpegLib]\nUSECPU=dword:6\n", f);
    std::fclose(f);
  }
  setenv("VELMI_REGISTRY", path.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input needs the mode byte and at least one stream byte, and the stream is copied into a
  // vector of exactly size-1 bytes.
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> jpeg(data + 1, data + size);
  JpegJob job;
  if (JpegInit(&job) != 0) {
    JpegFree(&job);
    return 0;
  }
  job.jpegBuffer = jpeg.data();
  job.jpegBufferSize = (int32_t)jpeg.size();
  static const int32_t reads[8] = {3, 15, 17, 19, 21, 3, 3, 7};
  // The low three bits pick the read code; slots 5 and 6 reuse code 3, but further down they also
  // turn on the region and the stop request.
  const int32_t io = reads[mode & 7];
  if (JpegRead(&job, io == 21 ? 21 : 1) == 0 && io != 21) {
    // The output size rounds up: a picture 1000 wide read with code 17 gets scale 4, so w = 1003 /
    // 4 = 250.
    const int scale = io == 15 ? 2 : io == 17 ? 4 : io == 19 ? 8 : 1;
    const int32_t w = (job.jpegWidth + scale - 1) / scale, h = (job.jpegHeight + scale - 1) / scale;
    // Outputs larger than 1 << 18 (262144) pixels, and empty ones, are skipped.
    if ((int64_t)w * h <= (1 << 18) && w > 0 && h > 0) {
      static const int32_t layouts[4][2] = {{1, 3}, {2, 3}, {5, 4}, {4, 1}};
      const int32_t* l = layouts[(mode >> 3) & 3];
      // Bits 3-4 pick a layout; the layout whose first value is 4 is applied only to one-channel
      // streams, and otherwise the job keeps the values it already has.
      if (job.jpegChannels == 1 || l[0] != 4) {
        job.dibColor = l[0];
        job.dibChannels = l[1];
      }
      if ((mode >> 5) & 1) job.dibHeight = -1;
      std::vector<uint8_t> px((size_t)w * h * job.dibChannels + 7);
      job.dibPixels = px.data();
      job.dibWidth = w;
      job.dibHeight = job.dibHeight < 0 ? -h : h;
      job.dibRowPadding = 0;
      job.props.dec.smoothing = (mode >> 6) & 1;
      if ((mode & 7) == 5) {
        job.props.dec.roi[0] = w / 3;
        job.props.dec.roi[1] = h / 4;
        job.props.dec.roi[2] = w - w / 5;
        job.props.dec.roi[3] = h - h / 3;
        job.dibWidth = job.props.dec.roi[2] - job.props.dec.roi[0];
        job.dibHeight = job.props.dec.roi[3] - job.props.dec.roi[1];
      }
      // Status 1 asks for another call, and the guard ends the loop after 100000 calls.
      int guard = 0;
      JpegStatus st;
      do {
        job.props.stopRequest = ((mode & 7) == 6 || (mode >> 7)) ? 1 : 0;
        st = JpegRead(&job, io);
      } while (st == 1 && ++guard < 100000);
    }
  } else if (io == 21) {
    std::vector<uint8_t> px(256 * 256 * 3);
    job.dibPixels = px.data();
    job.dibWidth = 256;
    job.dibHeight = 256;
    JpegRead(&job, 21);
  }
  JpegFree(&job);
  return 0;
}
