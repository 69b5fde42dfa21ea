// The fixture of the tests of the game's save and system-data topics
// (SaveGame): a game object on a headless device and the fake clock, with a
// save folder, a pack of a one-word script and a stage's pictures, and a
// live game with a value in every word a save holds.
#pragma once

#include <gtest/gtest.h>
#include <velmi_device.h>
#include <velmi_platform.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/app/game_app.h"
#include "player/app/menu_commands.h"
#include "player/core/display.h"
#include "player/core/font_list.h"
#include "player/core/screen.h"
#include "player/menu/popup_menu.h"
#include "tests/player/rbp_builder.h"

namespace save_game {

inline constexpr char kScript[] = "a0506_01";
inline constexpr uint32_t kCodeLength = 100;
inline constexpr uint32_t kMessageAt[] = {40, 60, kCodeLength - 2};

class SaveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(true);
    SetCanvasWidth(800);
    SetCanvasHeight(600);
    SetScreenWidth(640);
    SetScreenHeight(480);
    VelmiClockUseFake(1000);
    SYSTEMTIME start{2004, 5, 4, 6, 7, 8, 10, 0};
    VelmiClockSetLocalTime(&start);
    dir = MakeTempDir("savegame");
    ASSERT_FALSE(dir.empty());
    folder = dir + "/";
    for (char& c : folder)
      if (c == '/') c = '\\';
    // A script of one word and 100 bytes of code: OP_END but for messages
    // of no text at 40, 60 and 98, the places its saves are taken at.
    Bytes script = {1, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    script.resize(8 + kCodeLength, 0);
    for (uint32_t at : kMessageAt) script[8 + at] = 75;  // OP_MESSAGE ""
    // Pictures for a stage of a background, two characters and a layer, and
    // the message window's.
    std::vector<std::pair<std::string, Bytes>> entries = TitleSystemPictures();
    entries.push_back({std::string("AdvData\\mes\\") + kScript + ".mes", script});
    const std::vector<uint16_t> flat(8 * 6, 0x1234);
    for (const char* name : {"bg\\bg01", "ch\\a", "ch\\b", "ch\\b_ly", "system\\yuki01"})
      entries.push_back({std::string("AdvData\\GRP\\") + name + ".rbp", MakeRbp565(8, 6, flat, 10, 8)});
    ASSERT_TRUE(WritePack(dir + "/grpack_v.mlz", entries, false));
    app = NewApp();
  }
  void TearDown() override {
    app.reset();
    VelmiClockUseReal();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
  }
  std::unique_ptr<CGameApp> NewApp() {
    auto a = std::make_unique<CGameApp>();
    std::strcpy(a->savePath, folder.c_str());
    std::strcpy(a->picturePackPath, (folder + "grpack_v.mlz").c_str());
    a->fontList = new FontList;
    std::strcpy(a->fontList->names[0], "Alpha");
    a->fontList->count = 1;
    BuildMenuTree(a.get());
    return a;
  }
  // A new device and game object, in a new game with a snapshot to save.
  void RestartInAGame() {
    app.reset();
    VelmiDeviceReset();
    VelmiDeviceSetHeadless(true);
    app = NewApp();
    app->NewGame();
    Play(app.get(), 0);
    app->SnapshotSaveState();
  }
  // A live game with a value in every word the block holds.
  void Play(CGameApp* a, int seed) {
    std::strcpy(a->story.scriptName, kScript);
    std::strcpy(a->story.speakerName, "who");
    std::strcpy(a->sound.voiceName, "v_0001");
    a->story.pc = 40 + seed;
    a->story.frameCounter = 5 + seed;
    a->story.moveKind = uint16_t(2 + seed);
    a->story.readBlock = 17 + seed;
    a->story.conditionFlag = 1;
    for (int i = 0; i < kScriptVariables; ++i) g_ScriptVariables[i] = int16_t(i * 3 + seed);
    a->weather.kind = 3;
    a->weather.strength = 12 + seed;
    a->message.windowShown = 1;
    a->message.pageCursorShown = 1;
    a->sound.currentTrack = 4;
    a->sound.trackMode = 0;
    a->sound.currentEffect = 9;
    a->sound.effectLoop = 0;
    a->stage.characters[0] = {1, "ch_a", "ly_a", -100, 20, -90, 30 + seed};
    a->stage.characters[1] = {0, "", "", 0, 0, 7, 8};
    std::strcpy(a->stage.backgroundName, "bg\\bg01");
    a->stage.backgroundX = -40;
    a->stage.backgroundY = 12;
    a->story.choice = {};
    a->story.choice.optionCount = 2;
    a->story.choice.chosen = 1;
    std::strcpy(a->story.choice.texts[0], "yes");
    std::strcpy(a->story.choice.labels[1], "L2");
    a->settings.saveMascotIcon = 3;
    for (uint32_t i = 0; i < a->screen->GetWidth() * a->screen->GetHeight(); ++i) a->screen->GetPixels()[i] = 0x07E0;
  }
  Bytes File(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "/save%03d.dat", number);
    return ReadFileBytes(dir + name);
  }
  const MenuItem* Item(int id) { return app->menu->FindMenuItem(nullptr, id); }

  std::string dir, folder;
  std::unique_ptr<CGameApp> app;
};

}  // namespace save_game
