// The story interpreter: one frame of the current script per call through
// the opcode table (story_opcodes.cpp), timed waits, transitions and the
// change of script.  Choices are in story_choice.cpp.
#include "player/scenario/story.h"

#include "common/sjis.h"
#include "player/app/game_app.h"
#include "player/core/display.h"
#include "player/core/input.h"
#include "player/scenario/script_file.h"

namespace {

// Transitions with id 0, 1, 2 and 13 each last 1000 ms; only id 14 with parameter 5 uses its own
// 2000 ms.
constexpr int kTransitionMs = 1000;

}  // namespace

// On the first frame of the instruction (frameCounter 0) this only records the start time and
// returns 0. On later frames it returns 1 once tenths × 100 ms have passed, e.g. 25 tenths gives
// 2500 ms. Waits of 256 tenths or more, and skippable ones, also end early on a tap, C, right,
// left or running skip.
int CGameApp::WaitTenths(int tenths, int skippable) {
  if (story.frameCounter == 0) {
    story.waitStart = NowMs();
    return 0;
  }
  if (NowMs() - story.waitStart >= DWORD(tenths) * 100u) return 1;
  if (tenths >= 256 || skippable) {
    const int skip =
        input.tap || input.count[IN_KEY_C] || input.count[IN_RIGHT] || settings.skipRunning || input.count[IN_LEFT];
    if (skip) {
      // The tap and the C and right counts are cleared so that the press that ended the wait does
      // not also advance the next instruction.
      input.tap = 0;
      input.count[IN_KEY_C] = input.count[IN_RIGHT] = 0;
      return 1;
    }
  }
  return 0;
}

int CGameApp::RunTransition(uint16_t operand, int* windowJustHidden) {
  *windowJustHidden = 0;
  // The low byte picks the effect and the high byte is its parameter, e.g. operand 0x0503 gives id
  // 3 with parameter 5, a white flash of kind 5.
  const int id = operand & 0xFF;
  const int parameter = operand >> 8;
  // Only the first frame closes a shown message window; later frames of the same transition only
  // step the effect, which returns 1 when it has finished.
  const int first = story.frameCounter == 0;
  switch (id) {
    case 0:
    case 1:
      if (first && message.windowShown) g_StoryCalls.showMessageWindow(this, 0);
      return g_StoryCalls.crossFade(this, kTransitionMs);
    case 2:
      if (first && message.windowShown) {
        g_StoryCalls.showMessageWindow(this, 0);
        *windowJustHidden = !message.windowShown;
        if (*windowJustHidden) return 0;
      }
      return g_StoryCalls.fadeFromBlack(this, kTransitionMs);
    case 3:
      return g_StoryCalls.whiteFlash(this, parameter);
    case 4:
      return g_StoryCalls.shakeScreen(this, 0, 2);
    case 6:
      return g_StoryCalls.shakeScreen(this, 1, 2);
    case 13:
      if (first && message.windowShown) g_StoryCalls.showMessageWindow(this, 0);
      return g_StoryCalls.maskWipe(this, parameter, kTransitionMs);
    case 14:
      if (first && message.windowShown) g_StoryCalls.showMessageWindow(this, 0);
      return parameter == 5 ? g_StoryCalls.ruleTransition(this, 2, 2000) : 1;
    default:
      return 1;
  }
}

// Handlers run one after another while they answer STEP_CONTINUE. After kMaxContinuesPerFrame of
// them the step is forced to a yield, so a frame always ends. The method returns 1 on every path.
int CGameApp::RunStory() {
  for (int continues = 0;; ++continues) {
    const uint32_t pc = story.pc;
    const uint32_t loads = story.loadCount;
    int step = STEP_YIELD;
    if (continues < kMaxContinuesPerFrame) {
      const int op = script.Opcode(pc);
      const OpcodeHandler handler = op < 0 ? nullptr : g_OpcodeHandlers[op];
      // Opcodes without an effect, and instructions that run past the end of
      // the code, stop the story where it stands.
      if (handler && script.InstructionLength(pc) != 0) step = handler(this);
    }
    if (step == STEP_RETURN) return 1;
    // Comparing loadCount as well as pc resets the count when a new script loads, because a fresh
    // script starts at pc 0 and may share the old pc. The reset is what lets the next handler see
    // its first frame.
    if (story.pc == pc && story.loadCount == loads) {
      // The counter saturates so that an instruction waiting a very long time never wraps back to
      // 0 and repeats its first-frame work.
      if (story.frameCounter < INT32_MAX) ++story.frameCounter;
    } else {
      story.frameCounter = 0;
    }
    if (step == STEP_YIELD) {
      // Particles advance once per yielded frame, and only when weather is running in sacra mode.
      if (weather.kind > 0 && settings.sacraMode) g_StoryCalls.stepParticles(this);
      return 1;
    }
  }
}

uint32_t CGameApp::NextInstruction(uint32_t position) { return script.NextInstruction(position); }

// A missing target answers the code size. There the story stands still as on OP_END.
uint32_t FindJumpTarget(CGameApp* app, int targetId, uint32_t start) {
  uint32_t pos = 0;
  return app->script.FindJumpTarget(uint8_t(targetId), start, &pos) ? pos : app->script.CodeSize();
}

uint32_t CGameApp::FindLabel(const char* name) {
  uint32_t pos = 0;
  return script.FindLabel(name, &pos) ? pos : script.CodeSize();
}

// The name is cut to 31 bytes plus terminator and kept in story.scriptName. Its part after the
// last backslash goes into seen list B. seenBefore is 1 when it was already listed.
int CGameApp::LoadScript(const char* name) {
  char scriptName[32];
  CopySjisBounded(scriptName, sizeof scriptName, name);
  CopySjisBounded(story.scriptName, sizeof story.scriptName, scriptName);
  const char* slash = SjisFindLastChar(scriptName, '\\');
  const char* base = slash ? slash + 1 : scriptName;
  // AddSeenName answers 0 when the name was there already.
  const int seenBefore = g_StoryCalls.addSeenName(this, kSeenListB, base) == 0;
  g_StoryCalls.stopChannel(this, kChannelEffect);
  sound.currentEffect = -1;
  sound.effectLoop = 0;
  script.Free();
  // Raising loadCount makes RunStory reset frameCounter even though pc is back at 0.
  ++story.loadCount;
  story.pc = 0;
  story.frameCounter = 0;
  // The entry name is built from the prefix, the script name and ".mes", e.g. "sc01" becomes
  // "AdvData\mes\sc01.mes".
  char entry[64] = "AdvData\\mes\\";
  if (StrLength(entry) + StrLength(scriptName) + 4 < sizeof entry) {
    StrAppend(entry, scriptName);
    StrAppend(entry, ".mes");
    DWORD size = 0;
    BYTE* bytes = g_StoryCalls.readScript(this, entry, &size);
    if (bytes && script.Adopt(bytes, size)) {
      // Both variables are set only after a successful load, so the new script can read whether it
      // was seen before and the text-cut setting.
      g_ScriptVariables[kVarScriptSeen] = int16_t(seenBefore);
      g_ScriptVariables[kVarTextCut] = int16_t(settings.textCutMode ? 1 : 0);
      return 1;
    }
    g_StoryCalls.scriptNotLoaded(this, entry);
  }
  // No code: the story stands still as on OP_END.
  return 0;
}
