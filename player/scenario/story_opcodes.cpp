// The story's opcode handlers, each one frame of one instruction, and the
// interpreter's table of them.
#include <array>

#include "common/sjis.h"
#include "player/app/game_app.h"
#include "player/scenario/script_file.h"
#include "player/scenario/story.h"
#include "player/scenario/story_tables.h"

namespace {

// The duration of the cross-fade a character gets when no background or transition follows it.
constexpr int kCharacterFadeMs = 350;
const char kHeroName[] = "\x83\x51\x83\x43\x83\x8D\x83\x93";  // ゲイロン

// ---- Reading the current instruction ---------------------------------------

const CScriptFile& Script(CGameApp* app) { return app->script; }
// These helpers read operands of the instruction at the current pc; Next gives the position after
// it.
uint32_t Pc(CGameApp* app) { return app->story.pc; }
uint32_t Next(CGameApp* app) { return app->script.NextInstruction(app->story.pc); }
// True on the first call for this instruction since pc last moved or a script was loaded.
int FirstFrame(CGameApp* app) { return app->story.frameCounter == 0; }
uint8_t Byte(CGameApp* app, uint32_t i) { return Script(app).ByteAt(Pc(app), i); }
uint16_t Word(CGameApp* app, uint32_t k) { return Script(app).WordAt(Pc(app), k); }
int16_t SignedWord(CGameApp* app, uint32_t k) { return Script(app).SignedWordAt(Pc(app), k); }
const char* String(CGameApp* app) { return Script(app).StringAt(Pc(app)); }
int OpcodeAt(CGameApp* app, uint32_t pos) { return Script(app).Opcode(pos); }

// The story stops where nothing can be run: PC at the end of the code, where
// every frame yields as on OP_END.
void StopStory(CGameApp* app) { app->story.pc = app->script.CodeSize(); }

int WindowShown(CGameApp* app) { return app->message.windowShown; }

// Closes the window for an instruction that runs with it closed: 1 when it
// closed, and the instruction then returns at once, to run in the next frame.
int CloseWindowFirst(CGameApp* app) {
  g_StoryCalls.showMessageWindow(app, 0);
  return !WindowShown(app);
}

// ---- Variables ------------------------------------------------------------

// Variable number bank x 256 + index in 32 bits; above 65,535 it names none.
int VariableNumber(uint32_t bank, uint32_t index, uint32_t* number) {
  // For example, bank 1 with index 3 gives variable 259, used only when it is below
  // kScriptVariables.
  const uint32_t n = bank * 256u + index;
  if (n >= uint32_t(kScriptVariables)) return 0;
  *number = n;
  return 1;
}

// The operand of OP_VAR_OP and OP_VAR_CMP: the constant c (not sign-extended)
// for modes 0-15, variable c from mode 16 on.
int32_t VarOperand(uint16_t c, uint16_t mode) { return mode >= 16 ? int32_t(g_ScriptVariables[c]) : int32_t(c); }

// ---- Opcode handlers ------------------------------------------------------

int OpEnd(CGameApp*) { return STEP_YIELD; }

// Moves to the next instruction and lets RunStory run it in the same frame; most handlers end with
// it.
int OpNop(CGameApp* app) {
  app->story.pc = Next(app);
  return STEP_CONTINUE;
}

int OpJumpIfFalse(CGameApp* app) {
  // conditionFlag is the last result of OpVarCmp; a nonzero flag falls through to the next
  // instruction.
  if (app->story.conditionFlag != 0) return OpNop(app);
  app->story.pc = FindJumpTarget(app, Byte(app, 1), Pc(app));  // a miss stops the story
  return STEP_CONTINUE;
}

// The block that was current is marked read before readBlock takes the operand. Swapping the two
// steps would mark the new block instead.
int OpReadBlock(CGameApp* app) {
  g_StoryCalls.setReadFlag(app, app->story.scriptName, app->story.readBlock);
  app->story.readBlock = Word(app, 0);
  return OpNop(app);
}

int OpSetMoveKind(CGameApp* app) {
  app->story.moveKind = Word(app, 0);
  return OpNop(app);
}

int OpPlaySe(CGameApp* app) {
  g_StoryCalls.playSe(app, Byte(app, 1), Byte(app, 2) != 0);
  return OpNop(app);
}

int OpPlayBgm(CGameApp* app) {
  g_StoryCalls.playBgm(app, Word(app, 0));
  return OpNop(app);
}

// Holds pc and yields each frame until the page wait reports done.
int OpWaitPage(CGameApp* app) {
  if (g_StoryCalls.waitTextPage(app)) app->story.pc = Next(app);
  return STEP_YIELD;
}

// Starts a new choice group. listFlag 1 keeps OpSpeaker from showing names until RunChoice clears
// it when an option is taken.
int OpClearChoices(CGameApp* app) {
  ChoiceGroup& c = app->story.choice;
  c.listFlag = 1;
  c.optionCount = 0;
  for (auto& label : c.labels) label[0] = 0;
  return OpNop(app);
}

// The message on show stays on show while choosing and is saved with the
// list, so it joins the list before the snapshot; a choice restored from a
// save has no message on show and keeps the saved one.
void RememberChoiceMessage(CGameApp* app) {
  ChoiceGroup& c = app->story.choice;
  if (!app->message.text[0]) return;
  CopySjisBounded(c.message, sizeof c.message, app->message.text);
  CopySjisBounded(c.speaker, sizeof c.speaker, app->message.speaker);
}

// The first frame stores the message and takes the save snapshot before RunChoice lays out the
// list. After an option is taken, a chosen index out of range or a missing label stops the story.
// Every frame yields.
int OpChoice(CGameApp* app) {
  if (FirstFrame(app)) {
    RememberChoiceMessage(app);
    g_StoryCalls.snapshotSaveState(app);
  }
  if (app->RunChoice()) {
    const ChoiceGroup& c = app->story.choice;
    uint32_t pos = 0;
    if (c.chosen >= 0 && c.chosen < kChoiceOptions && Script(app).FindLabel(c.labels[c.chosen], &pos))
      app->story.pc = pos;
    else
      StopStory(app);
  }
  return STEP_YIELD;
}

int OpTransition(CGameApp* app) {
  int hidden = 0;
  // pc advances only once RunTransition reports the effect finished.
  if (app->RunTransition(Word(app, 0), &hidden)) app->story.pc = Next(app);
  return hidden ? STEP_RETURN : STEP_YIELD;
}

// Stopping the music also stops any weather particles.
int OpStopBgm(CGameApp* app) {
  g_StoryCalls.stopChannel(app, kChannelMusic);
  app->sound.currentTrack = -1;
  app->sound.trackMode = 0;
  g_StoryCalls.stopParticles(app);
  return OpNop(app);
}

// Not skippable, so only waits of 256 tenths or more can be cut short.
int OpWait(CGameApp* app) {
  if (app->WaitTenths(Word(app, 0), 0)) app->story.pc = Next(app);
  return STEP_YIELD;
}

int OpMove(CGameApp* app) {
  if (FirstFrame(app)) g_StoryCalls.stopParticles(app);
  // A nonzero operand or a moveKind above 1 passes straight on.
  if (Word(app, 0) != 0 || app->story.moveKind > 1) return OpNop(app);
  if (WindowShown(app)) g_StoryCalls.showMessageWindow(app, 0);
  g_StoryCalls.snapshotSaveState(app);
  app->phase = 0;
  // Kind 0 enters map mode with pc past this instruction, and past one directly following
  // OP_PLAY_BGM. Kind 1 builds the alarm screen and leaves pc here.
  if (app->story.moveKind == 0) {
    app->gameMode = MODE_MAP;
    app->story.pc = Next(app);
    if (OpcodeAt(app, app->story.pc) == OP_PLAY_BGM && Script(app).InstructionLength(app->story.pc))
      app->story.pc = Next(app);
    // STEP_RETURN skips RunStory's own counter update, so the reset is made here.
    app->story.frameCounter = 0;  // the story resumes on a new instruction
  } else {
    g_StoryCalls.buildAlarmScreen(app);
    app->gameMode = MODE_ALARM;
  }
  return STEP_RETURN;
}

int OpEnding(CGameApp* app) {
  // For example, word 0x020C gives kind 12 with variant 2, the roll. Kind 10 runs slide set which,
  // and any other kind passes.
  const int kind = Word(app, 0) & 0xFF;
  const int which = Word(app, 0) >> 8;
  if (kind != 10 && kind != 12) return OpNop(app);
  if (WindowShown(app)) g_StoryCalls.showMessageWindow(app, 0);
  const int done = kind == 10 ? g_StoryCalls.runEndingSlides(app, which) : g_StoryCalls.runEndingRoll(app, which);
  if (done) app->story.pc = Next(app);
  return STEP_YIELD;
}

int OpRandom(CGameApp* app) {
  const uint16_t n = Word(app, 0);
  // A zero operand leaves the variable unchanged, since taking the remainder by it is not
  // possible.
  if (n != 0) g_ScriptVariables[kVarRandom] = int16_t(CeRand() % n);
  return OpNop(app);
}

int OpWeather(CGameApp* app) {
  const int kind = Byte(app, 1);
  const int strength = Byte(app, 2);
  const int sacra = app->settings.sacraMode != 0;
  // Strength byte s becomes (5 − s) × 4, e.g. 2 gives 12; only kinds 1 and 3 to 6 set it.
  if (kind == 1 || (kind >= 3 && kind <= 6)) app->weather.strength = (5 - strength) * 4;
  if (kind == 1 || kind == 3) {
    if (sacra)
      g_StoryCalls.startParticles(app, kind, 32, kind == 1 ? 180 : 150, 256, app->weather.strength);
    else
      app->weather.kind = 1;
  } else if (kind >= 4 && kind <= 6) {
    // In sacra mode kinds 4 to 6 start particles only when weather.kind is 0. Without sacra mode
    // they just set weather.kind to 1.
    if (sacra && app->weather.kind == 0)
      g_StoryCalls.startParticles(app, kind, 32, 180, 256, app->weather.strength);
    else if (!sacra)
      app->weather.kind = 1;
  } else {
    // Kinds 0, 2 and above 6 stop the particles.
    g_StoryCalls.stopParticles(app);
  }
  return OpNop(app);
}

// Copies the instruction's string operand into a name buffer of the given
// capacity (a picture, layer, voice, script or movie name, a choice label),
// cut at a whole Shift-JIS character when it is longer.
void CopyName(CGameApp* app, char* dst, size_t capacity) { CopySjisBounded(dst, capacity, String(app)); }

int OpBackground(CGameApp* app) {
  if (WindowShown(app)) {
    const uint32_t next = Next(app);
    const int op = OpcodeAt(app, next);
    // The window is closed first when the next instruction is a transition, a character, a layer
    // or character positions, or a background move followed by a transition.
    const int closes = op == OP_TRANSITION || op == OP_CHARACTER || op == OP_CHARACTER_LAYER ||
                       op == OP_CHARACTER_POS ||
                       (op == OP_BACKGROUND_MOVE && OpcodeAt(app, Script(app).NextInstruction(next)) == OP_TRANSITION);
    // STEP_RETURN keeps frameCounter at 0, so the next frame runs this background again as a first
    // frame with the window closed.
    if (closes && CloseWindowFirst(app)) return STEP_RETURN;
  }
  char name[32];
  CopyName(app, name, sizeof name);
  g_StoryCalls.showBackground(app, name);
  return OpNop(app);
}

int OpScrollBackground(CGameApp* app) {
  char name[128];
  CopyName(app, name, sizeof name);
  g_StoryCalls.showScrollBackground(app, name);
  return OpNop(app);
}

// The cross-fade of a character that has no transition of its own after it.
int FadeCharacter(CGameApp* app) {
  // Yields until the 350 ms fade reports done, then advances.
  if (g_StoryCalls.crossFade(app, kCharacterFadeMs)) app->story.pc = Next(app);
  return STEP_YIELD;
}

// Word 0 of the instruction at pos. For a transition, 2 means id 2 (fade from black) with
// parameter 0.
int TransitionWord(CGameApp* app, uint32_t pos) { return Script(app).WordAt(pos, 0); }

int OpCharacter(CGameApp* app) {
  const CScriptFile& s = Script(app);
  const uint32_t next = Next(app);
  const int nextOp = OpcodeAt(app, next);
  // A following fade from black skips this character: pc moves to the transition without the
  // character being shown.
  if (nextOp == OP_TRANSITION && TransitionWord(app, next) == 2) {
    app->story.pc = next;
    return STEP_CONTINUE;
  }
  if (nextOp == OP_CHARACTER2 && s.InstructionLength(next)) {
    const uint32_t after = s.NextInstruction(next);
    const int afterOp = OpcodeAt(app, after);
    // Likewise, a second character followed by a fade from black skips both characters.
    if (afterOp == OP_TRANSITION && TransitionWord(app, after) == 2) {
      app->story.pc = after;
      return STEP_CONTINUE;
    }
    if (afterOp == OP_BACKGROUND && WindowShown(app) && CloseWindowFirst(app)) return STEP_RETURN;
  }
  // Showing only on the first frame keeps the character from being redrawn while FadeCharacter
  // yields over several frames.
  if (FirstFrame(app)) {
    char name[32];
    CopyName(app, name, sizeof name);
    g_StoryCalls.showCharacter(app, 0, name);
  }
  // When a second character, background or transition follows, its effect covers this one, so the
  // story moves on in the same frame without a fade.
  if (nextOp == OP_CHARACTER2 || nextOp == OP_BACKGROUND || nextOp == OP_TRANSITION) {
    app->story.pc = next;
    return STEP_CONTINUE;
  }
  return FadeCharacter(app);
}

int OpCharacter2(CGameApp* app) {
  const uint32_t next = Next(app);
  const int nextOp = OpcodeAt(app, next);
  // The window is closed first when a transition with id 0, 1 or 2 or a background follows.
  if (WindowShown(app) &&
      ((nextOp == OP_TRANSITION && (TransitionWord(app, next) & 0xFF) < 3) || nextOp == OP_BACKGROUND) &&
      CloseWindowFirst(app))
    return STEP_RETURN;
  if (FirstFrame(app)) {
    char name[32];
    CopyName(app, name, sizeof name);
    g_StoryCalls.showCharacter(app, 1, name);
  }
  if (nextOp == OP_BACKGROUND || nextOp == OP_TRANSITION) {
    app->story.pc = next;
    return STEP_CONTINUE;
  }
  return FadeCharacter(app);
}

int OpCharacterLayer(CGameApp* app) {
  char name[32];
  CopyName(app, name, sizeof name);
  g_StoryCalls.showLayer(app, 0, name);
  const uint32_t next = Next(app);
  app->story.pc = next;
  // A directly following OP_CHARACTER2 is taken here as layer 1 and skipped, instead of running as
  // a character.
  if (OpcodeAt(app, next) == OP_CHARACTER2 && Script(app).InstructionLength(next)) {
    CopySjisBounded(name, sizeof name, Script(app).StringAt(next));
    g_StoryCalls.showLayer(app, 1, name);
    app->story.pc = Script(app).NextInstruction(next);
  }
  return STEP_CONTINUE;
}

int OpVoice(CGameApp* app) {
  char name[64];
  CopyName(app, name, sizeof name);
  g_StoryCalls.playVoice(app, name, 0);
  return OpNop(app);
}

// OP_JUMP_SCRIPT: the replacement chain of MANA_FULL_CUT, the read flag of
// the current block, then the special names or the next script.
void ChangeScript(CGameApp* app, char* name, size_t capacity) {
  // Pairs are tried in table order on the name as it is changed in place. A chain A→B then B→C
  // yields C, and each replaced name is added to seen list B.
  if (app->settings.mannerFullCut) {
    for (const ScriptReplacement& pair : g_ScriptReplacements) {
      if (SjisEqual(pair.from, name)) {
        g_StoryCalls.addSeenName(app, kSeenListB, name);
        CopySjisBounded(name, capacity, pair.to);
      }
    }
  }
  // The current block is marked read before the script is left, whichever branch follows.
  g_StoryCalls.setReadFlag(app, app->story.scriptName, app->story.readBlock);
  if (SjisEqual(name, "title_main")) {
    // title_main leaves the game, and SC_END leaves it for scene replay. Either kimo name starts
    // the mini game with its kind in a variable, and any other name loads that script.
    app->LeaveGame();
  } else if (SjisEqual(name, "SC_END")) {
    app->LeaveGame();
    app->gameMode = MODE_SCENE_REPLAY;
    app->phase = 0;
  } else if (SjisEqual(name, "kimo_lup") || SjisEqual(name, "kimo_brs")) {
    // The mini game covers the screen with its own pictures: the message
    // window closes, as before the map, until the next message opens it; a
    // save made before then keeps it closed.
    if (WindowShown(app)) g_StoryCalls.showMessageWindow(app, 0);
    app->saveState.windowShown = 0;
    g_ScriptVariables[kVarMiniGameKind] = SjisEqual(name, "kimo_brs") ? 1 : 0;
    app->gameMode = MODE_MINIGAME;
    app->phase = 0;
  } else {
    app->LoadScript(name);
  }
}

int OpJumpScript(CGameApp* app) {
  char name[32];
  CopyName(app, name, sizeof name);
  ChangeScript(app, name, sizeof name);
  // Yields so that a newly loaded script starts in the next frame with pc 0 and frameCounter 0.
  return STEP_YIELD;
}

int OpMovie(CGameApp* app) {
  char name[64];
  CopyName(app, name, sizeof name);
  // pc moves past the movie before it starts, so the story resumes after it.
  app->story.pc = Next(app);
  g_StoryCalls.playMovie(app, name);
  return STEP_YIELD;
}

int OpGotoLabel(CGameApp* app) {
  uint32_t pos = 0;
  if (Script(app).FindLabel(String(app), &pos))
    app->story.pc = pos;
  else
    StopStory(app);
  return STEP_CONTINUE;
}

int OpChoiceLabel(CGameApp* app) {
  ChoiceGroup& c = app->story.choice;
  // The label goes into slot optionCount, and OpChoiceText then raises that count. Each option's
  // label instruction must therefore come before its text instruction. Options beyond
  // kChoiceOptions are ignored.
  if (c.optionCount >= 0 && c.optionCount < kChoiceOptions) CopyName(app, c.labels[c.optionCount], sizeof c.labels[0]);
  return OpNop(app);
}

// OP_SPEAKER and OP_MESSAGE open the message window first, in a frame of
// its own that is not counted (a window that stays closed does not hold
// the story).
int OpensWindow(CGameApp* app) {
  if (FirstFrame(app) && !WindowShown(app)) {
    g_StoryCalls.showMessageWindow(app, 1);
    // Answers whether the window opened. If it stays closed, the handler goes on in this same
    // frame.
    return WindowShown(app);
  }
  return 0;
}

int OpSpeaker(CGameApp* app) {
  if (OpensWindow(app)) return STEP_RETURN;
  char name[32];
  // An instruction of length 4 whose byte 1 is kSpeakerHeroByte uses the fixed hero name; any
  // other decodes its string operand.
  if (Script(app).InstructionLength(Pc(app)) == 4 && Byte(app, 1) == kSpeakerHeroByte)
    CopySjisBounded(name, sizeof name, kHeroName);
  else
    DecodeText(name, sizeof name, String(app), 0);
  // The name is always stored but shown only while no choice list is being built.
  CopySjisBounded(app->story.speakerName, sizeof app->story.speakerName, name);
  app->story.pc = Next(app);
  if (!app->story.choice.listFlag) g_StoryCalls.setSpeakerName(app, name);
  return STEP_CONTINUE;
}

int OpMessage(CGameApp* app) {
  if (OpensWindow(app)) return STEP_RETURN;
  char text[256];
  CopyShiftedText(text, sizeof text, String(app));
  // Yields each frame until the text display reports done, then advances.
  if (g_StoryCalls.showMessageText(app, text)) app->story.pc = Next(app);
  return STEP_YIELD;
}

int OpChoiceText(CGameApp* app) {
  ChoiceGroup& c = app->story.choice;
  if (c.optionCount >= 0 && c.optionCount < kChoiceOptions) {
    // Decodes the text into the next free option and counts it; options beyond kChoiceOptions are
    // dropped.
    DecodeText(c.texts[c.optionCount], sizeof c.texts[0], String(app), 0);
    ++c.optionCount;
  }
  return OpNop(app);
}

int OpScrollTo(CGameApp* app) {
  StageState& st = app->stage;
  // Scroll is measured from the origin set by OpViewport, e.g. origin 100 and operand 160 give
  // scrollX 60.
  st.scrollX = SignedWord(app, 0) - st.originX;
  st.scrollY = SignedWord(app, 1) - st.originY;
  g_StoryCalls.applyViewport(app);
  return OpNop(app);
}

int OpViewport(CGameApp* app) {
  StageState& st = app->stage;
  st.viewportX = SignedWord(app, 0);
  st.viewportY = SignedWord(app, 1);
  st.originX = SignedWord(app, 2);
  st.originY = SignedWord(app, 3);
  return OpNop(app);
}

int OpVarOp(CGameApp* app) {
  const uint16_t mode = Word(app, 3);
  uint32_t n = 0;
  if (VariableNumber(Word(app, 0), Word(app, 1), &n)) {
    const int64_t target = g_ScriptVariables[n];
    const int64_t operand = VarOperand(Word(app, 2), mode);
    int64_t result = target;
    // The low four bits pick the operation: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (by
    // zero gives 0). Other modes leave the variable as it is.
    switch (mode & 15) {
      case 0:
        result = operand;
        break;
      case 1:
        result = target + operand;
        break;
      case 2:
        result = target - operand;
        break;
      case 3:
        result = target * operand;
        break;
      case 4:
        result = operand == 0 ? 0 : target / operand;
        break;
      default:
        break;
    }
    // The 64-bit result keeps only its low 16 bits, e.g. 30000 + 10000 = 40000 is stored as
    // −25536.
    g_ScriptVariables[n] = int16_t(uint16_t(uint64_t(result) & 0xFFFF));
  }
  return OpNop(app);
}

int OpVarCopy(CGameApp* app) {
  uint32_t to = 0, from = 0;
  // Nothing is copied unless both variable numbers are valid.
  if (VariableNumber(Word(app, 0), Word(app, 1), &to) && VariableNumber(Word(app, 2), Word(app, 3), &from))
    g_ScriptVariables[to] = g_ScriptVariables[from];
  return OpNop(app);
}

int OpVarCmp(CGameApp* app) {
  const uint16_t mode = Word(app, 3);
  uint32_t n = 0;
  if (VariableNumber(Word(app, 0), Word(app, 1), &n)) {
    const int32_t target = g_ScriptVariables[n];
    // A constant is compared unsigned, e.g. a variable holding −1 is not equal to the constant
    // 0xFFFF (65535).
    const int32_t operand = VarOperand(Word(app, 2), mode);
    int result = -1;
    switch (mode & 15) {
      case 0:
        result = target == operand;
        break;
      case 1:
        result = target != operand;
        break;
      case 2:
        result = target > operand;
        break;
      case 3:
        result = target < operand;
        break;
      case 4:
        result = target >= operand;
        break;
      case 5:
        result = target <= operand;
        break;
      default:
        break;
    }
    // Modes 6 to 15 leave conditionFlag unchanged.
    if (result >= 0) app->story.conditionFlag = result;
  }
  return OpNop(app);
}

int OpBackgroundMove(CGameApp* app) {
  const int mode = Word(app, 2);
  // Mode 0 closes the window on the first frame and returns, so the move starts next frame as a
  // first frame.
  if (FirstFrame(app) && WindowShown(app) && mode == 0 && CloseWindowFirst(app)) return STEP_RETURN;
  if (g_StoryCalls.moveBackground(app, SignedWord(app, 0), SignedWord(app, 1), mode)) app->story.pc = Next(app);
  // With mode 1 it returns STEP_CONTINUE, so RunStory calls again within the same frame until the
  // move reports done or the per-frame limit is reached.
  return mode == 1 ? STEP_CONTINUE : STEP_YIELD;
}

int OpCharacterPos(CGameApp* app) {
  CharacterSlot* c = app->stage.characters;
  // Sets the home positions of character slots 0 and 1 from the four operand words.
  c[0].homeX = SignedWord(app, 0);
  c[0].homeY = SignedWord(app, 1);
  c[1].homeX = SignedWord(app, 2);
  c[1].homeY = SignedWord(app, 3);
  return OpNop(app);
}

int OpCharacterMove(CGameApp* app) {
  const int slot = Word(app, 2);
  // Only character slots 0 and 1 exist; another slot number glides nothing.
  if (slot > 1 || g_StoryCalls.moveCharacter(app, slot, SignedWord(app, 0), SignedWord(app, 1)))
    app->story.pc = Next(app);
  // Yields each frame until the glide reports done.
  return STEP_YIELD;
}

// One opcode number with its handler, the input to the table built below.
struct OpcodeRow {
  uint8_t opcode;
  OpcodeHandler handler;
};

// Every opcode that has a length.  Opcodes 10, 19, 78 and 79 have lengths
// but no effect: the story stops on them as on OP_END.
constexpr OpcodeRow kOpcodeRows[] = {
    {OP_END, OpEnd},
    {OP_JUMP_IF_FALSE, OpJumpIfFalse},
    {OP_READ_BLOCK, OpReadBlock},
    {OP_SET_MOVE_KIND, OpSetMoveKind},
    {OP_PLAY_SE, OpPlaySe},
    {OP_PLAY_BGM, OpPlayBgm},
    {OP_WAIT_PAGE, OpWaitPage},
    {OP_CLEAR_CHOICES, OpClearChoices},
    {OP_CHOICE, OpChoice},
    {10, OpEnd},
    {OP_TRANSITION, OpTransition},
    {OP_STOP_BGM, OpStopBgm},
    {OP_WAIT, OpWait},
    {19, OpEnd},
    {21, OpNop},
    {OP_MOVE, OpMove},
    {26, OpNop},
    {OP_ENDING, OpEnding},
    {OP_TARGET, OpNop},
    {33, OpNop},
    {OP_RANDOM, OpRandom},
    {OP_WEATHER, OpWeather},
    {OP_BACKGROUND, OpBackground},
    {OP_SCROLL_BACKGROUND, OpScrollBackground},
    {47, OpNop},
    {48, OpNop},
    {OP_LABEL, OpNop},
    {OP_CHARACTER, OpCharacter},
    {OP_CHARACTER_LAYER, OpCharacterLayer},
    {OP_VOICE, OpVoice},
    {OP_JUMP_SCRIPT, OpJumpScript},
    {OP_MOVIE, OpMovie},
    {OP_GOTO_LABEL, OpGotoLabel},
    {59, OpNop},
    {60, OpNop},
    {OP_CHOICE_LABEL, OpChoiceLabel},
    {OP_CHARACTER2, OpCharacter2},
    {OP_SPEAKER, OpSpeaker},
    {OP_MESSAGE, OpMessage},
    {OP_CHOICE_TEXT, OpChoiceText},
    {78, OpEnd},
    {79, OpEnd},
    {OP_SCROLL_TO, OpScrollTo},
    {OP_VIEWPORT, OpViewport},
    {OP_VAR_OP, OpVarOp},
    {OP_VAR_COPY, OpVarCopy},
    {90, OpNop},
    {OP_VAR_CMP, OpVarCmp},
    {OP_BACKGROUND_MOVE, OpBackgroundMove},
    {OP_CHARACTER_POS, OpCharacterPos},
    {OP_CHARACTER_MOVE, OpCharacterMove},
    {99, OpNop},
};

// Built at compile time: opcodes without a row stay null, and RunStory yields on a null handler. A
// later row for the same opcode replaces an earlier one.
constexpr std::array<OpcodeHandler, 256> BuildOpcodeTable() {
  std::array<OpcodeHandler, 256> t{};
  for (const OpcodeRow& r : kOpcodeRows) t[r.opcode] = r.handler;
  return t;
}

}  // namespace

// Indexed by opcode byte; RunStory looks up the handler for the opcode at pc.
std::array<OpcodeHandler, 256> g_OpcodeHandlers = BuildOpcodeTable();
