// The present of one whole frame to the player's window on an X server, as
// the device does it at each refresh: the 16-bit frame turned into a
// streaming RGB565 texture, the window cleared, the texture drawn scaled to
// the window, and the frame presented.  Ours is SDL's software renderer on
// the window surface (MIT-SHM, no OpenGL), the player's renderer; the named
// peer is SDL's OpenGL renderer, which the player used before, side by side
// in one run.  The window sizes: a 320x240 screen in its doubled window,
// a 640x480 screen in its own, and the 640x480 screen in windows a desktop
// user may size it to.  Needs DISPLAY (run it on an Xvfb).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

enum Renderer { kSoftware, kOpenGl };

// RGB565 widened to XRGB8888, its top bits repeated below.
inline uint32_t Wide(uint16_t p) {
  const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

int RendererIndex(const char* name) {
  SDL_RendererInfo info;
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i)
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) return i;
  return -1;
}

// Frames of a screen `screenW` x `screenH` presented in a window
// `windowW` x `windowH`; the time is a frame's, on the wall clock, and
// slowest_ms the slowest frame's.
void Present(benchmark::State& state, Renderer kind, int screenW, int screenH, int windowW, int windowH) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  SDL_Window* window = SDL_CreateWindow("present", 0, 0, windowW, windowH,
                                        SDL_WINDOW_RESIZABLE | (kind == kOpenGl ? SDL_WINDOW_OPENGL : 0));
  const int index = RendererIndex(kind == kSoftware ? "software" : "opengl");
  SDL_Renderer* renderer = window && index >= 0 ? SDL_CreateRenderer(window, index, 0) : nullptr;
  SDL_Texture* texture = nullptr;
  if (renderer) {
    SDL_RenderSetLogicalSize(renderer, screenW, screenH);
    texture = SDL_CreateTexture(renderer, kind == kSoftware ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565,
                                SDL_TEXTUREACCESS_STREAMING, screenW, screenH);
  }
  if (!texture) {
    state.SkipWithError(SDL_GetError());
  } else {
    // The device's frame buffer is portrait: the screen as held is turned.
    std::vector<uint16_t> frame(size_t(screenW) * screenH);
    std::mt19937 rng(5);
    for (uint16_t& p : frame) p = uint16_t(rng());
    const int fw = screenH, fh = screenW;
    double slowest = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      void* pixels;
      int pitch;
      SDL_LockTexture(texture, nullptr, &pixels, &pitch);
      for (int y = 0; y < screenH; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(y) * pitch;
        if (kind == kSoftware) {
          uint32_t* wide = reinterpret_cast<uint32_t*>(row);
          for (int x = 0; x < screenW; ++x) wide[x] = Wide(frame[size_t(fh - 1 - x) * fw + y]);
        } else {
          uint16_t* narrow = reinterpret_cast<uint16_t*>(row);
          for (int x = 0; x < screenW; ++x) narrow[x] = frame[size_t(fh - 1 - x) * fw + y];
        }
      }
      SDL_UnlockTexture(texture);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      slowest = std::max(slowest,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_ms"] = slowest;
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Ours(benchmark::State& state) {
  Present(state, kSoftware, int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
}
void PeerOpenGl(benchmark::State& state) {
  Present(state, kOpenGl, int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
}

// screen width, height; window width, height.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"screenW", "screenH", "windowW", "windowH"});
  b->Args({320, 240, 640, 480});
  b->Args({640, 480, 640, 480});
  b->Args({640, 480, 1280, 960});
  b->Args({640, 480, 1920, 1080});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(Ours)->Apply(Sizes);
BENCHMARK(PeerOpenGl)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
