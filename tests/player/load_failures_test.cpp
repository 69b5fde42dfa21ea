// Scripts and saves that do not load, in the games of the 640 x 480 and the
// 320 x 240 builds driven frame by frame on the fake clock: a new game's
// script the pack holds empty or does not hold, a jump to a script it does
// not hold, each after a rule picture's box or not; and saves that pass the
// slot check but do not load, through the load screen and the pop-up menu's
// load and quick-load items.  Each is told in a message box of its own; the
// game then goes on as before and a save file stays as it was.
#include <gtest/gtest.h>
#include <velmi_device.h>
#include <velmi_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/le_bytes.h"
#include "player/app/game_app.h"
#include "player/app/menu_commands.h"
#include "player/core/display.h"
#include "player/core/font_list.h"
#include "player/core/menu_ids.h"
#include "player/scenario/game_mode.h"
#include "tests/player/box_words.h"
#include "tests/player/rbp_builder.h"
#include "tests/story/assemble.h"

namespace {

struct Screen {
  const char* name;
  PlayerBuild build;
  int width, height;
  const char* pack;
  const char* size;  // as the boxes name it in the converter's option
};

const Screen kScreens[] = {{"ce42", PlayerBuild::Ce42, 640, 480, "grpack_v.mlz", "640x480"},
                           {"ce30", PlayerBuild::Ce30, 320, 240, "grpack.mlz", "320x240"}};

constexpr char kNewGameScript[] = "AdvData\\mes\\fst_1216_a1_cmn.mes";
constexpr char kRulePicture[] = "AdvData\\grp\\SYSTEM\\eff.rbp";

std::string Shown(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The pictures of the title, the message window and the save screens, small
// and flat.
std::vector<std::pair<std::string, Bytes>> ScreenPictures() {
  std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
  for (const char* n : {"saveandload_chip00", "common_save_chip00", "common_load_chip00", "charactericom", "save_BG00",
                        "save_BG01", "load_BG00", "load_BG01"})
    entries.push_back({std::string("AdvData\\grp\\system\\") + n + ".rbp",
                       MakeRbp565(16, 16, std::vector<uint16_t>(256, 0x39E7), 16, 16)});
  return entries;
}

class LoadFailures : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    screen = kScreens[GetParam()];
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(true);
    SetPlayerBuild(screen.build);
    SetCanvasWidth(800);
    SetCanvasHeight(600);
    SetScreenWidth(screen.width);
    SetScreenHeight(screen.height);
    VelmiClockUseFake(1000);
    dir = MakeTempDir("loadfail");
    ASSERT_FALSE(dir.empty());
    packPath = dir + "/" + screen.pack;
  }
  void TearDown() override {
    app.reset();
    VelmiClockUseReal();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
  }
  // A new game object on a pack of these entries, its saves in dir/save.
  void StartApp(const std::vector<std::pair<std::string, Bytes>>& entries) {
    ASSERT_TRUE(WritePack(packPath, entries, true));
    std::filesystem::create_directories(dir + "/save");
    app.reset();
    app = std::make_unique<CGameApp>();
    std::string pack = packPath, save = dir + "/save/";
    std::replace(pack.begin(), pack.end(), '/', '\\');
    std::replace(save.begin(), save.end(), '/', '\\');
    std::strcpy(app->picturePackPath, pack.c_str());
    std::strcpy(app->scriptPackPath, pack.c_str());
    std::strcpy(app->savePath, save.c_str());
    app->fontList = new FontList;
    std::strcpy(app->fontList->names[0], "Alpha");
    app->fontList->count = 1;
    BuildMenuTree(app.get());
    boxesBefore = VelmiDeviceMessageBoxes().size();
  }
  void Frame(DWORD ms = 16) {
    VelmiClockAdvance(ms);
    app->DispatchMode();
  }
  void Press(int key) {
    app->input.count[key] = 1;
    Frame();
  }
  // The title run to its menu and its first item, the new game, chosen; then
  // frames until the story runs and a second more.
  void NewGameFromTheTitle() {
    app->gameMode = MODE_TITLE;
    app->phase = 0;
    for (int i = 0; i < 40 && app->phase != 11; ++i) Frame(500);
    ASSERT_EQ(app->phase, 11);
    Press(IN_KEY_C);
    ASSERT_EQ(app->phase, 12);
    Press(IN_DOWN);
    Press(IN_KEY_C);
    for (int i = 0; i < 100 && app->gameMode != MODE_STORY; ++i) Frame(100);
    ASSERT_EQ(app->gameMode, MODE_STORY);
    for (int i = 0; i < 60; ++i) Frame();
  }
  // The boxes shown since the game object was made.
  std::vector<std::string> Boxes() const {
    const std::vector<std::string> all = VelmiDeviceMessageBoxes();
    return {all.begin() + std::min(boxesBefore, all.size()), all.end()};
  }
  // The whole text of a box of pack data: headline, entry, pack, and how to
  // convert again with this build's screen size.
  std::string DataBox(const std::string& headline, const std::string& entryLabel, const std::string& entry,
                      const std::string& packLabel) const {
    return "Error: " + headline + "\n" + entryLabel + Shown(entry) + "\n" + packLabel + packPath + "\n" +
           box_words::kRemakeBefore + screen.size + box_words::kRemakeAfter;
  }

  Screen screen;
  std::string dir, packPath;
  std::unique_ptr<CGameApp> app;
  size_t boxesBefore = 0;
};

// A script that gives no code stops the story where it stands, told once a
// run in the box of its case; a rule picture's box before it (the game went
// on after it) holds none of them back.
TEST_P(LoadFailures, ScriptsThatGiveNoCodeAreToldByTheirCase) {
  enum Listing { kWithCode, kEmpty, kDamaged, kNotListed };
  const Bytes damagedScript = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2};                           // more words than bytes
  const Bytes damagedRule = MakeRbp565(16, 16, std::vector<uint16_t>(256, 0), 16, 16);  // not a rule picture's type
  const std::string absent = "AdvData\\mes\\absent.mes";
  const std::string kEmptyScript =
      DataBox(box_words::kScriptEmpty, box_words::kEmptyScriptLabel, kNewGameScript, box_words::kDamagedPackLabel);
  const std::string kMissingScript = DataBox(box_words::kScriptNotInPack, box_words::kMissingScriptLabel,
                                             kNewGameScript, box_words::kSearchedPackLabel);
  const std::string kMissingJump =
      DataBox(box_words::kScriptNotInPack, box_words::kMissingScriptLabel, absent, box_words::kSearchedPackLabel);
  const std::string kDamagedScript =
      DataBox(box_words::kDataDamaged, box_words::kDamagedEntryLabel, kNewGameScript, box_words::kDamagedPackLabel);
  const std::string kEmptyRule =
      DataBox(box_words::kRuleDamaged, box_words::kUnconvertedPictureLabel, kRulePicture, box_words::kDamagedPackLabel);
  const std::string kDamagedRule =
      DataBox(box_words::kRuleDamaged, box_words::kDamagedEntryLabel, kRulePicture, box_words::kDamagedPackLabel);
  const struct {
    const char* what;
    Listing script;  // the new game's script
    std::string text;
    Listing rule;  // the transition's rule picture
    std::vector<std::string> boxes;
  } cases[] = {
      {"the new game's script held empty", kEmpty, "", kNotListed, {kEmptyScript}},
      {"the new game's script not held", kNotListed, "", kNotListed, {kMissingScript}},
      {"a jump to a script not held",
       kWithCode,
       "OP_READ_BLOCK 0\nOP_JUMP_SCRIPT \"absent\"\nOP_END\n",
       kNotListed,
       {kMissingJump}},
      {"a rule picture held empty, then a script not held", kNotListed, "", kEmpty, {kEmptyRule, kMissingScript}},
      {"a damaged rule picture, then a damaged script", kDamaged, "", kDamaged, {kDamagedRule, kDamagedScript}},
      {"a damaged rule picture, then a jump to a script not held",
       kWithCode,
       "OP_JUMP_SCRIPT \"absent\"\n",
       kDamaged,
       {kDamagedRule, kMissingJump}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, Bytes>> entries = ScreenPictures();
    if (c.script == kWithCode) entries.push_back({kNewGameScript, Assemble(c.text)});
    if (c.script == kEmpty) entries.push_back({kNewGameScript, {}});
    if (c.script == kDamaged) entries.push_back({kNewGameScript, damagedScript});
    if (c.rule == kEmpty) entries.push_back({kRulePicture, {}});
    if (c.rule == kDamaged) entries.push_back({kRulePicture, damagedRule});
    ASSERT_NO_FATAL_FAILURE(StartApp(entries));
    ASSERT_NO_FATAL_FAILURE(NewGameFromTheTitle());
    EXPECT_EQ(Boxes(), c.boxes);
    // The story stands still on no code; nothing ends the run.
    EXPECT_EQ(app->gameMode, MODE_STORY);
    EXPECT_EQ(app->errorWord, 0u);
    EXPECT_EQ(app->script.CodeSize(), 0u);
    // The pop-up menu leads back to the title; a new game from there tells
    // nothing again in this run.
    HandleMenuCommand(app.get(), nullptr, kMenuBackToTitle, 0);
    EXPECT_EQ(app->gameMode, MODE_TITLE);
    ASSERT_NO_FATAL_FAILURE(NewGameFromTheTitle());
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(app->gameMode, MODE_STORY);
  }
}

// A save that passes the slot check (its magic) but does not load is told
// in a box naming the slot, its file and why, by each of the three callers:
// the load screen at the answer to its question, before the fade, and stays
// with its cursor on the row; the pop-up menu's items leave the running game
// as it was.  The file stays byte for byte.
TEST_P(LoadFailures, SavesThatDoNotLoadAreToldByEveryCaller) {
  const Bytes code = Assemble("OP_SPEAKER \"Ann\"\nOP_MESSAGE \"Firstpage.\"\nOP_WAIT_PAGE 0\nOP_END\n");
  std::vector<std::pair<std::string, Bytes>> entries = ScreenPictures();
  entries.push_back({kNewGameScript, code});
  entries.push_back({"AdvData\\mes\\other.mes", code});
  ASSERT_NO_FATAL_FAILURE(StartApp(entries));
  // A save made by the game at its first page.
  app->NewGame();
  ASSERT_EQ(app->LoadScript("fst_1216_a1_cmn"), 1);
  for (int i = 0; i < 60; ++i) Frame();
  ASSERT_EQ(app->WriteSaveFile(0), 1);
  const Bytes good = ReadFileBytes(dir + "/save/save001.dat");
  ASSERT_GT(good.size(), 26688u);
  const uint32_t codeLength = uint32_t(code.size()) - 4 * (uint32_t(code[0]) + 1);
  // Saved at the first page's message, after the speaker's instruction.
  const uint32_t savedPc = GetLe32(good.data() + 96);
  ASSERT_GT(savedPc, 0u);

  enum Caller { kLoadScreen, kMenuLoad, kQuickLoad };
  const struct {
    const char* what;
    Caller caller;
    const char* file;
    std::string slot;  // as the box names it
  } callers[] = {
      {"the load screen", kLoadScreen, "save001.dat", box_words::kSaveSlotLabel + "1"},
      {"the menu's load item", kMenuLoad, "save001.dat", box_words::kSaveSlotLabel + "1"},
      {"the menu's quick-load item", kQuickLoad, "save501.dat", box_words::kAutoSaveSlotLabel + "1"},
  };
  const struct {
    const char* what;
    size_t at;  // where the bytes go into the game's save
    Bytes bytes;
    bool gone;           // the file is removed once offered
    std::string reason;  // the box's lines after the file's; empty: it loads
  } saves[] = {
      {"as the game wrote it", 0, {}, false, ""},
      {"its script not in the pack",
       106,
       {'z', 'z', 0},
       false,
       box_words::kSaveScriptUnreadable + "\n" + box_words::kSaveScriptLabel + "AdvData/mes/zz.mes\n" +
           box_words::kSearchedPackLabel + packPath},
      {"its script name not ended", 106, Bytes(32, 's'), false, box_words::kSaveDamaged},
      {"its position past its script",
       96,
       {uint8_t(codeLength), uint8_t(codeLength >> 8), 0, 0},
       false,
       box_words::kSaveDamaged},
      {"its position one byte into its message", 96, {uint8_t(savedPc + 1), 0, 0, 0}, false, box_words::kSaveDamaged},
      {"its position at its script's start, no snapshot there", 96, {0, 0, 0, 0}, false, box_words::kSaveDamaged},
      {"five choices", 26088, {5, 0, 0, 0}, false, box_words::kSaveDamaged},
      // A thumbnail that is not there: the save loads without it.
      {"its thumbnail offset 0", 4, {0, 0, 0, 0}, false, ""},
      {"its thumbnail offset 0xFFFFFFFF", 4, {0xFF, 0xFF, 0xFF, 0xFF}, false, ""},
      {"its file gone once offered", 0, {}, true, box_words::kSaveUnreadable},
  };
  for (const auto& caller : callers) {
    for (const auto& save : saves) {
      SCOPED_TRACE(std::string(caller.what) + ", " + save.what);
      Bytes bytes = good;
      std::copy(save.bytes.begin(), save.bytes.end(), bytes.begin() + ptrdiff_t(save.at));
      ASSERT_NO_FATAL_FAILURE(StartApp(entries));
      const std::string file = dir + "/save/" + caller.file;
      ASSERT_TRUE(WriteFileBytes(file, bytes));
      // Another game runs.
      app->NewGame();
      ASSERT_EQ(app->LoadScript("other"), 1);
      for (int i = 0; i < 60; ++i) Frame();
      const uint32_t pc = app->story.pc;
      if (caller.caller == kLoadScreen) {
        // Left for the title, whose load screen offers the slot on its
        // third row; yes to the question, then the fade.
        app->LeaveGame();
        app->phase = 12;
        app->OpenSaveLoad(1);
        for (int i = 0; i < 5 && app->saveLoad.cursor != 2; ++i) Press(IN_DOWN);
        ASSERT_EQ(app->saveLoad.cursor, 2);
        Press(IN_KEY_C);
        ASSERT_EQ(app->gameMode, MODE_CONFIRM);
        Press(IN_DOWN);
        if (save.gone) std::filesystem::remove(file);
        Press(IN_KEY_C);
        if (save.reason.empty()) {
          ASSERT_EQ(app->gameMode, MODE_LOAD);
          for (int i = 0; i < 100 && app->gameMode == MODE_LOAD; ++i) Frame(100);
        } else {
          // Refused in the frame of the answer, before any fade: the box is
          // there and no transition was begun.
          EXPECT_EQ(Boxes().size(), 1u);
          EXPECT_EQ(app->transition, nullptr);
        }
      } else {
        if (save.gone) std::filesystem::remove(file);
        HandleMenuCommand(app.get(), nullptr, caller.caller == kMenuLoad ? kMenuLoadFirst : kMenuAutoSaveFirst, 0);
      }
      if (save.reason.empty()) {
        EXPECT_EQ(app->gameMode, MODE_STORY);
        EXPECT_STREQ(app->story.scriptName, "fst_1216_a1_cmn");
        EXPECT_TRUE(Boxes().empty());
        continue;
      }
      if (caller.caller == kLoadScreen) {
        // The load screen stays, its cursor on the row, and runs on.
        EXPECT_EQ(app->gameMode, MODE_SAVE_LOAD);
        EXPECT_EQ(app->saveLoad.cursor, 2);
        Frame();
        EXPECT_EQ(app->gameMode, MODE_SAVE_LOAD);
        EXPECT_EQ(app->transition, nullptr);
      } else {
        EXPECT_EQ(app->gameMode, MODE_STORY);
        EXPECT_STREQ(app->story.scriptName, "other");
        EXPECT_EQ(app->story.pc, pc);
        Frame();
        EXPECT_EQ(app->gameMode, MODE_STORY);
      }
      const std::vector<std::string> want = {"Error: " + box_words::kSaveNotLoaded + "\n" + caller.slot + ": " + file +
                                             "\n" + save.reason};
      EXPECT_EQ(Boxes(), want);
      EXPECT_EQ(ReadFileBytes(file), save.gone ? Bytes{} : bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, LoadFailures, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kScreens[i.param].name); });

}  // namespace
