// The game's system data: the seen lists, read flags and persistent
// variables kept in system.dat across a restart, and the event-picture rule
// that darkens the listed backgrounds.
#include <gtest/gtest.h>

#include <memory>

#include "player/app/game_app.h"
#include "player/core/picture.h"
#include "player/scenario/story_tables.h"
#include "player/scenario/system_image.h"
#include "tests/player/save_game_fixture.h"

namespace {

using namespace save_game;

TEST_F(SaveGame, SystemDataSurvivesARestart) {
  EXPECT_EQ(AddSeenName(app.get(), kSeenListA, "bg01"), 1);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListA, "BG01"), 0);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListB, "bg01"), 1);
  EXPECT_NE(SetReadFlag(app.get(), kScript, 300), nullptr);
  EXPECT_EQ(SetReadFlag(app.get(), kScript, 512), nullptr);
  g_ScriptVariables[12800] = 5;
  g_ScriptVariables[65535] = -7;
  g_ScriptVariables[12799] = 9;  // saved with each game, not here
  app->WriteSystemData();
  Bytes first = ReadFileBytes(dir + "/system.dat");

  app.reset();  // construction clears every variable
  app = NewApp();
  EXPECT_EQ(TestReadFlag(app.get(), kScript, 300), 0);
  app->ReadSystemData();
  EXPECT_EQ(g_ScriptVariables[12800], 5);
  EXPECT_EQ(g_ScriptVariables[65535], -7);
  EXPECT_EQ(g_ScriptVariables[12799], 0);
  EXPECT_NE(TestReadFlag(app.get(), kScript, 300), 0);
  EXPECT_EQ(TestReadFlag(app.get(), kScript, 299), 0);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListA, "bg01"), 0);
  EXPECT_EQ(AddSeenName(app.get(), kSeenListB, "bg02"), 1);
  app->WriteSystemData();
  Bytes second = ReadFileBytes(dir + "/system.dat");
  EXPECT_EQ(second.size(), first.size() + 5);

  // A missing file is an empty history; a damaged one is read up to the damage.
  auto fresh = NewApp();
  std::strcpy(fresh->savePath, (folder + "none\\").c_str());
  fresh->ReadSystemData();
  EXPECT_EQ(fresh->systemData.block->nodeCount, 0u);
  second.resize(second.size() - 10);
  ASSERT_TRUE(WriteFileBytes(dir + "/system.dat", second));
  fresh.reset();
  fresh = NewApp();
  fresh->ReadSystemData();
  EXPECT_EQ(fresh->systemData.block->nodeCount, 3u);
  EXPECT_EQ(TestReadFlag(fresh.get(), kScript, 300), 0);
}

TEST_F(SaveGame, EventPictureRuleDarkensListedBackgrounds) {
  const struct {
    int mode, dispFree;
    bool listed;
    uint16_t pixel;  // after the rule, from white
    int word;
  } cases[] = {
      {MODE_STORY, 1, true, PackRgb565(0xF8 * 64 >> 8, 0xFC * 64 >> 8, 0xF8 * 64 >> 8), 1},
      {MODE_STORY, 2, true, 0x0000, 1},
      {MODE_STORY, 0, true, 0xFFFF, 0},
      {MODE_STORY, 3, true, 0xFFFF, 0},
      {MODE_STORY, 1, false, 0xFFFF, 0},
      {MODE_CG, 1, true, 0xFFFF, 0},
  };
  for (const auto& c : cases) {
    app->gameMode = c.mode;
    app->settings.dispFreeMode = c.dispFree;
    std::strcpy(app->stage.backgroundName, c.listed ? g_EventPictureNames[0] : "bg\bg01");
    app->systemData.eventPicture = 7;
    auto* picture = new CPicture;
    ASSERT_EQ(CPicture::CreateBlank(picture, 4, 4, 0xFF, 2), 1);
    delete app->pictures[kSlotBackground];
    app->pictures[kSlotBackground] = picture;
    app->ApplyEventPictureRule();
    EXPECT_EQ(picture->GetPixels()[5], c.pixel) << c.mode << " " << c.dispFree << " " << c.listed;
    EXPECT_EQ(app->systemData.eventPicture, c.word) << c.mode << " " << c.dispFree << " " << c.listed;
    picture->FreePixels();
  }
  delete app->pictures[kSlotBackground];
  app->pictures[kSlotBackground] = nullptr;
  app->ApplyEventPictureRule();  // no picture: nothing to darken
  EXPECT_EQ(app->systemData.eventPicture, 0);
}

TEST(EventPictures, NamesCompareAsShiftJis) {
  const char* const list[] = {"bg\\iv_ak01a", "bg\\iv_ak02b", ""};
  EXPECT_EQ(IsEventPictureName(list, "bg\\iv_ak01a"), 1);
  EXPECT_EQ(IsEventPictureName(list, "BG\\IV_AK02B"), 1);
  EXPECT_EQ(IsEventPictureName(list, "bg\\iv_ak03a"), 0);
  EXPECT_EQ(IsEventPictureName(list, ""), 0);
  EXPECT_EQ(IsEventPictureName(nullptr, "bg\\iv_ak01a"), 0);
}

}  // namespace
