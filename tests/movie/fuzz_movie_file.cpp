// Arbitrary bytes as a movie file: the stream reader (without its thread)
// hands out frames only from inside its halves, and the decoder takes them.
#include <cstdint>
#include <cstdio>
#include <string>


#include "player/core/movie_decoder.h"
#include "player/media/stream_reader.h"
#include "tests/support/fuzz_scratch.h"

// This is a volatile global, so the byte sum is really stored and the frame reads are kept.
volatile uint32_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzScratchFolder dir("movie");
  static std::string file = dir.path() + "/x.jmv";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  StreamReader reader(file.c_str(), 4096);
  if (!reader.IsOpen()) return 0;
  const MovieFileHeader& h = reader.Header();
  // The decoder is kept across inputs and reset by InitMovieDecoder on each one.
  static BlockDecoder state;
  InitMovieDecoder(&state);
  state.expectedWidth = h.width;
  state.expectedHeight = h.height;
  uint32_t sum = 0;
  // The step of 1 + i % 3 visits frames 0, 1, 3, 4, 6, 7, and so on, never past 63 or past
  // frameCount.
  for (DWORD i = 0; i < h.frameCount && i < 64; i += 1 + i % 3) {
    DWORD frameSize = 0;
    const BYTE* frame = reader.GetFrame(i, &frameSize);
    if (frame) {
      // Summing every byte reads the whole span that GetFrame handed out.
      for (DWORD k = 0; k < frameSize; ++k) sum += frame[k];
      state.input = frame;
      state.inputLength = frameSize;
      state.output = nullptr;
      if (ParseJbp1Header(&state) && DecodeMovieFrame(&state)) sum += state.output[0];
      // Any output the decoder allocated is freed, whether the decode succeeded or not.
      if (state.output) LocalFree(state.output);
      state.output = nullptr;
    }
    // Each GetFrame call is paired with ReleaseFrame, even when it gave no frame.
    reader.ReleaseFrame();
  }
  g_sink = sum;
  return 0;
}
