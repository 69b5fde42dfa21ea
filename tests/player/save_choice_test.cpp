// A story choice played frame by frame from assembled scripts, saved and
// resumed through the pop-up menu's items, and its keys.
#include <gtest/gtest.h>
#include <velmi_platform.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/app/game_app.h"
#include "player/core/text_window.h"
#include "player/scenario/story.h"
#include "tests/player/rbp_builder.h"
#include "tests/player/save_game_fixture.h"
#include "tests/story/assemble.h"

namespace {

using namespace save_game;

// Stories played frame by frame from assembled scripts, saved and loaded
// through the pop-up menu's items.
class StoryChoiceGame : public SaveGame {
 protected:
  void SetUp() override {
    SaveGame::SetUp();
    std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
    // Two pages (the second asks the question), then a choice of two.
    entries.push_back({"AdvData\\mes\\asking.mes", Assemble(R"(OP_SPEAKER "Ann"
OP_MESSAGE "Firstpage."
OP_WAIT_PAGE 0
OP_SPEAKER "Bob"
OP_MESSAGE "Whichway?"
OP_WAIT_PAGE 0
OP_CLEAR_CHOICES 0
OP_CHOICE_LABEL "left"
OP_CHOICE_TEXT "Left"
OP_CHOICE_LABEL "right"
OP_CHOICE_TEXT "Right"
OP_CHOICE 0
OP_LABEL "left"
OP_VAR_OP 0 1 1 0
OP_END
OP_LABEL "right"
OP_VAR_OP 0 1 2 0
OP_END
)")});
    // A message, a choice and a move to the map: every kind of instruction
    // a save is taken at.
    entries.push_back({"AdvData\\mes\\points.mes", Assemble(R"(OP_SPEAKER "Ann"
OP_MESSAGE "Page."
OP_WAIT_PAGE 0
OP_CLEAR_CHOICES 0
OP_CHOICE_LABEL "go"
OP_CHOICE_TEXT "Go"
OP_CHOICE 0
OP_LABEL "go"
OP_SET_MOVE_KIND 0
OP_MOVE 0
OP_END
)")});
    // Another game's page.
    entries.push_back({"AdvData\\mes\\elsewhere.mes", Assemble(R"(OP_SPEAKER "Zed"
OP_MESSAGE "Otherpage."
OP_WAIT_PAGE 0
OP_END
)")});
    // A choice of three with no question.
    entries.push_back({"AdvData\\mes\\three.mes", Assemble(R"(OP_CLEAR_CHOICES 0
OP_CHOICE_LABEL "a"
OP_CHOICE_TEXT "One"
OP_CHOICE_LABEL "b"
OP_CHOICE_TEXT "Two"
OP_CHOICE_LABEL "c"
OP_CHOICE_TEXT "Three"
OP_CHOICE 0
OP_LABEL "a"
OP_VAR_OP 0 1 1 0
OP_END
OP_LABEL "b"
OP_VAR_OP 0 1 2 0
OP_END
OP_LABEL "c"
OP_VAR_OP 0 1 3 0
OP_END
)")});
    ASSERT_TRUE(WritePack(dir + "/grpack_v.mlz", entries, false));
    app = StoryApp();
  }
  std::unique_ptr<CGameApp> StoryApp() {
    auto a = NewApp();
    std::strcpy(a->scriptPackPath, a->picturePackPath);
    return a;
  }
  void Frame() {
    VelmiClockAdvance(16);
    app->DispatchMode();
  }
  // A new game on the script, as the title starts one.
  void Begin(const char* script) {
    app->NewGame();
    ASSERT_EQ(app->LoadScript(script), 1);
  }
  // The story waits on an instruction of this opcode.
  bool WaitsOn(int opcode) const {
    return app->gameMode == MODE_STORY && app->script.Opcode(app->story.pc) == opcode && app->story.frameCounter > 0;
  }
  bool AtChoice() const { return WaitsOn(OP_CHOICE); }
  // Frames without keys until the page is typed out and waits.
  void PlayToPageWait() {
    for (int i = 0; i < 100 && !WaitsOn(OP_WAIT_PAGE); ++i) Frame();
    ASSERT_TRUE(WaitsOn(OP_WAIT_PAGE));
  }
  // Pages ended with KEY_C until the story waits at its choice.
  void PlayToChoice() {
    for (int i = 0; i < 100 && !AtChoice(); ++i) {
      app->input.count[IN_KEY_C] = 1;
      Frame();
    }
    ASSERT_TRUE(AtChoice());
    app->input.count[IN_KEY_C] = 0;
  }
  // The characters laid out in the message window, and how many of them are
  // on the name plate (in its colour, 0xF0FFD0 kept as 0x00BBGGRR).
  std::string Shown(int* nameChars) const {
    std::string text;
    *nameChars = 0;
    const CTextWindow* w = app->textWindow;
    for (int i = 0; w && i < w->count && i < kTextRecords; ++i) {
      const TextCharRecord& r = w->records[i];
      if (!r.inUse) continue;
      text += char(r.character & 0xFF);
      if (r.character > 0xFF) text += char(r.character >> 8);
      if (r.colour == 0xD0FFF0u) ++*nameChars;
    }
    return text;
  }
};

// A save at a choice holds the question shown with it; loading it shows the
// same choice with that question and one name, in a fresh start and after
// another game's page.
TEST_F(StoryChoiceGame, SaveAtAChoiceResumesWithItsQuestion) {
  Begin("asking");
  PlayToChoice();
  int names = 0;
  EXPECT_EQ(Shown(&names), "BobWhichway?");
  HandleMenuCommand(app.get(), nullptr, kMenuSaveFirst, 0);
  ASSERT_GT(File(1).size(), size_t(kSaveStateSize));
  EXPECT_STREQ(app->saveState.choice.message, "Whichway?");
  EXPECT_STREQ(app->saveState.choice.speaker, "Bob");

  const struct {
    const char* what;
    bool otherPageFirst;
  } cases[] = {{"fresh start", false}, {"after another game's page", true}};
  for (const auto& c : cases) {
    app = StoryApp();
    if (c.otherPageFirst) {
      Begin("elsewhere");
      PlayToPageWait();
      ASSERT_EQ(Shown(&names), "ZedOtherpage.") << c.what;
    }
    HandleMenuCommand(app.get(), nullptr, kMenuLoadFirst, 0);
    ASSERT_EQ(app->gameMode, MODE_STORY) << c.what;
    ASSERT_STREQ(app->story.scriptName, "asking") << c.what;
    Frame();
    EXPECT_TRUE(AtChoice()) << c.what;
    EXPECT_EQ(Shown(&names), "BobWhichway?") << c.what;
    EXPECT_EQ(names, 3) << c.what;
    EXPECT_NE(app->sprites[480], nullptr) << c.what;  // the first option's plate
    EXPECT_NE(app->sprites[482], nullptr) << c.what;
    // The resumed choice is saved with its question again.
    HandleMenuCommand(app.get(), nullptr, kMenuSaveFirst + 1, 0);
    EXPECT_STREQ(app->saveState.choice.message, "Whichway?") << c.what;
    // And it is taken as before.
    app->input.count[IN_DOWN] = 1;
    Frame();
    app->input.count[IN_KEY_C] = 1;
    Frame();
    Frame();
    EXPECT_EQ(g_ScriptVariables[1], 1) << c.what;
  }

  // A game left for the title leaves no message behind for the next game's
  // choice without a question.
  Begin("elsewhere");
  PlayToPageWait();
  app->LeaveGame();
  Begin("three");
  Frame();
  ASSERT_TRUE(AtChoice());
  EXPECT_EQ(Shown(&names), "");
  EXPECT_STREQ(app->story.choice.message, "");
}

// A save taken at each kind of instruction that takes the snapshot (a
// message, a choice, a move to the map) loads in a fresh start, at the
// instruction it was taken at.
TEST_F(StoryChoiceGame, ASaveAtEveryKindOfSnapshotLoads) {
  Begin("points");
  const int kinds[] = {OP_MESSAGE, OP_CHOICE, OP_MOVE};
  uint32_t savedPc[3] = {};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(kinds[k]);
    // Pages end with KEY_C; at the choice DOWN highlights its option and
    // KEY_C takes it; no key on the instruction saved at.
    for (int i = 0; i < 200 && app->script.Opcode(app->saveState.pc) != kinds[k]; ++i) {
      const bool choose = k == 2 && AtChoice();
      app->input.count[IN_DOWN] = choose && g_ChoiceHighlight == kNoChoiceOption ? 1 : 0;
      app->input.count[IN_KEY_C] = WaitsOn(OP_WAIT_PAGE) || (choose && g_ChoiceHighlight != kNoChoiceOption) ? 1 : 0;
      Frame();
    }
    app->input.count[IN_DOWN] = app->input.count[IN_KEY_C] = 0;
    ASSERT_EQ(app->script.Opcode(app->saveState.pc), kinds[k]);
    if (kinds[k] == OP_MOVE) EXPECT_EQ(app->gameMode, MODE_MAP);
    savedPc[k] = app->saveState.pc;
    ASSERT_EQ(app->WriteSaveFile(k), 1);
  }
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(kinds[k]);
    app = StoryApp();
    ASSERT_EQ(app->RestoreSaveFile(k), 1);
    EXPECT_STREQ(app->story.scriptName, "points");
    EXPECT_EQ(app->story.pc, savedPc[k]);
    EXPECT_EQ(app->script.Opcode(app->story.pc), kinds[k]);
  }
}

// A direction key held at a choice moves the highlight once, however many
// frames it is held; the next press moves it again.
TEST_F(StoryChoiceGame, HeldDirectionKeyStepsTheChoiceOnce) {
  for (int held = 1; held <= 4; ++held) {
    for (int key : {IN_DOWN, IN_UP}) {
      SCOPED_TRACE(std::to_string(held) + (key == IN_DOWN ? " frames of DOWN" : " frames of UP"));
      Begin("three");
      Frame();
      ASSERT_TRUE(AtChoice());
      app->input.count[key] = 1;  // held: the count stays until the key is released
      for (int f = 0; f < held; ++f) Frame();
      const int first = key == IN_DOWN ? 0 : 2;
      EXPECT_EQ(g_ChoiceHighlight, first);
      app->input.count[key] = 0;  // released
      Frame();
      EXPECT_EQ(g_ChoiceHighlight, first);
      app->input.count[IN_KEY_C] = 1;
      Frame();
      Frame();
      EXPECT_EQ(g_ScriptVariables[1], first + 1);
    }
  }
  // Two presses, two steps.
  Begin("three");
  Frame();
  for (int press = 0; press < 2; ++press) {
    app->input.count[IN_DOWN] = 1;
    Frame();
    Frame();
    app->input.count[IN_DOWN] = 0;
  }
  EXPECT_EQ(g_ChoiceHighlight, 1);
}

}  // namespace
