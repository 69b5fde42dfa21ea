// The game's saves: the snapshot, writing with the fake clock's local time
// and the held thumbnail, the scene label, writes the disk refuses and how
// they are told, the save and load menu items and the auto-save ring.
#include <gtest/gtest.h>
#include <unistd.h>
#include <velmi_device.h>
#include <velmi_platform.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "player/app/game_app.h"
#include "player/app/menu_commands.h"
#include "player/core/display.h"
#include "player/core/menu_ids.h"
#include "player/core/picture.h"
#include "player/core/screen.h"
#include "player/menu/popup_menu.h"
#include "player/scenario/save_image.h"
#include "player/scenario/story.h"
#include "player/scenario/story_tables.h"
#include "player/scenario/system_image.h"
#include "tests/player/box_words.h"
#include "tests/player/rbp_builder.h"
#include "tests/player/save_game_fixture.h"
#include "tests/support/disk_flushes.h"
#include "formats/le_bytes.h"

namespace {

using namespace save_game;

uint32_t U32(const Bytes& b, size_t at) { return GetLe32(&b[at]); }

TEST_F(SaveGame, WrittenSaveHoldsTheSnapshotTimeAndThumbnail) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  app->story.pc = 77;  // the live state moves on: the save keeps the snapshot
  VelmiClockAdvance(3500);
  ASSERT_EQ(app->WriteSaveFile(4), 1);
  Bytes f = File(5);
  ASSERT_EQ(f.size(), 26688u + 54 + 128 * 96 * 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[8])), "2004-05-06 07:08:13");
  // No scene table row: month 0 and an empty title.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[28])), "-\x81H\x8c\x8e\x81H\x93\xfa[]-");
  EXPECT_EQ(U32(f, 92), 3u);
  EXPECT_EQ(U32(f, 96), 40u);
  EXPECT_EQ(U32(f, 100), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[106])), kScript);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[138])), "v_0001");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[202])), "who");
  EXPECT_EQ(GetLe16(&f[234 + 2 * 12799]), (12799 * 3) & 0xFFFF);
  EXPECT_EQ(U32(f, 25840), 3u);
  EXPECT_EQ(U32(f, 25868), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[25880])), "ch_a");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[26044])), "bg\\bg01");
  EXPECT_EQ(U32(f, 26092), 1u);
  EXPECT_EQ(U32(f, 4), 26688u);
  EXPECT_EQ(U32(f, 26688 + 18), 128u);
  EXPECT_EQ(U32(f, 26688 + 22), 96u);
  EXPECT_EQ(f[26688 + 54] | f[26688 + 55] << 8, 0x07E0);
  EXPECT_EQ(app->saveSlots.used[4], 1);
  EXPECT_EQ(app->saveSlots.newest, 4);
  // Every save writes system.dat too.
  EXPECT_EQ(ReadFileBytes(dir + "/system.dat").size(), 105476u + 24);

  // The thumbnail held since the quick option menu opened wins over the back
  // buffer; it stays held until the menu closes.
  app->CaptureThumbnail();
  for (uint32_t i = 0; i < 640 * 480; ++i) app->screen->GetPixels()[i] = 0xF800;
  ASSERT_EQ(app->WriteSaveFile(5), 1);
  Bytes g = File(6);
  ASSERT_GT(g.size(), 26688u + 56);
  EXPECT_EQ(g[26688 + 54] | g[26688 + 55] << 8, 0x07E0);
  EXPECT_NE(app->saveSlots.thumbnail, nullptr);
  app->FreeThumbnail();
  EXPECT_EQ(app->saveSlots.thumbnail, nullptr);
  ASSERT_EQ(app->WriteSaveFile(6), 1);
  Bytes h = File(7);
  EXPECT_EQ(h[26688 + 54] | h[26688 + 55] << 8, 0xF800);

  // The slot's thumbnail reads back into a picture slot.
  ASSERT_EQ(app->LoadSlotThumbnail(200, 6), 1);
  ASSERT_NE(app->pictures[200], nullptr);
  EXPECT_EQ(app->pictures[200]->width, 128u);
  EXPECT_EQ(app->pictures[200]->GetPixels()[0], 0xF800);
  EXPECT_EQ(app->LoadSlotThumbnail(201, 30), 0);
  EXPECT_EQ(app->pictures[201], nullptr);
}

TEST_F(SaveGame, NarrowScreenLabelHasNoDate) {
  app.reset();
  SetScreenWidth(320);
  SetScreenHeight(240);
  app = NewApp();
  Play(app.get(), 0);
  app->SnapshotSaveState();
  ASSERT_EQ(app->WriteSaveFile(0), 1);
  Bytes f = File(1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[28])), "--");
  EXPECT_EQ(U32(f, 26688 + 18), 64u);  // 160 x 120 canvas units at 320 x 240
  EXPECT_EQ(U32(f, 26688 + 22), 48u);

  // The same file loads on a 640 x 480 configuration, thumbnail and all.
  app.reset();
  SetScreenWidth(640);
  SetScreenHeight(480);
  app = NewApp();
  int used[15], newest = -1;
  FillSaveMenus(app->menu, kMenuLoadFirst, kMenuSaveFirst, app->savePath, 1, used, &newest);
  EXPECT_EQ(newest, 0);
  EXPECT_NE(Item(kMenuLoadFirst)->flags & kMenuHasPicture, 0u);
  EXPECT_EQ(app->RestoreSaveFile(0), 1);
  EXPECT_EQ(app->story.pc, 40u);
}

TEST_F(SaveGame, LabelNamesTheSceneOfTheTable) {
  const SceneRecord* row = nullptr;
  for (const SceneRecord* r = g_SceneTable; r->month >= 0 && !row; ++r)
    if (r->month > 0 && r->title[0]) row = r;
  ASSERT_NE(row, nullptr);
  Play(app.get(), 0);
  std::memcpy(app->story.scriptName, row->scriptName, sizeof row->scriptName);
  app->SnapshotSaveState();
  char expect[64];
  std::snprintf(expect, sizeof expect, "-%d\x8c\x8e%d\x93\xfa[%.32s]-", row->month, row->day, row->title);
  EXPECT_STREQ(app->saveState.label, expect);
}

TEST_F(SaveGame, FailedWriteKeepsFileFlagsAndMenus) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  ASSERT_EQ(app->WriteSaveFile(2), 1);
  Bytes before = File(3);
  std::string labelBefore = Item(kMenuLoadFirst + 2)->label;
  ASSERT_EQ(mkdir((dir + "/save002.dat.tmp").c_str(), 0700), 0);  // blocks the write of slot 1
  ASSERT_EQ(mkdir((dir + "/save003.dat.tmp").c_str(), 0700), 0);  // and of slot 2
  VelmiClockAdvance(5000);
  EXPECT_EQ(app->WriteSaveFile(1), 0);
  EXPECT_EQ(app->saveSlots.used[1], 0);
  EXPECT_EQ(app->saveSlots.newest, 2);
  EXPECT_FALSE(FileExists((folder + "save002.dat").c_str()));
  app->story.pc = 9;
  app->SnapshotSaveState();
  EXPECT_EQ(app->WriteSaveFile(2), 0);
  EXPECT_EQ(File(3), before);
  EXPECT_EQ(std::string(Item(kMenuLoadFirst + 2)->label), labelBefore);
  for (int slot : {-1, 48, 499, 503}) EXPECT_EQ(app->WriteSaveFile(slot), 0) << slot;
}

// Without a snapshot there is no game to save: at the title, between a new
// game and its first message, after leaving a game.  Every way of asking
// (the pop-up menu's item, the quick-save button's ring, the call itself)
// leaves a real save of the slot and system.dat as they were, and tells
// nothing.
TEST_F(SaveGame, NothingIsSavedWithoutASnapshot) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  ASSERT_EQ(app->WriteSaveFile(0), kSaveWritten);
  const Bytes real = File(1);
  const Bytes history = ReadFileBytes(dir + "/system.dat");
  enum When { kTitle, kNewGame, kLeft };
  const struct {
    When when;
    const char* what;
  } cases[] = {{kTitle, "at the title"}, {kNewGame, "before the first message"}, {kLeft, "after leaving a game"}};
  for (const auto& c : cases) {
    app = NewApp();
    if (c.when != kTitle) app->NewGame();
    if (c.when == kLeft) {
      Play(app.get(), 1);
      app->SnapshotSaveState();
      app->LeaveGame();
    }
    VelmiClockAdvance(2000);
    EXPECT_EQ(app->WriteSaveFile(0), kSaveNothingToSave) << c.what;
    HandleMenuCommand(app.get(), nullptr, kMenuSaveFirst, 0);
    EXPECT_EQ(AutoSave(app.get()), kSaveNothingToSave) << c.what;
    EXPECT_EQ(File(1), real) << c.what;
    EXPECT_TRUE(File(501).empty()) << c.what;
    EXPECT_EQ(ReadFileBytes(dir + "/system.dat"), history) << c.what;
    EXPECT_TRUE(VelmiDeviceMessageBoxes().empty()) << c.what;
  }
}

// A save the disk refuses is told in a message box naming the file and the
// reason, and the older file stays whole; a save followed by a system.dat
// that could not be written says that in its own words.  Each way of saving
// tells it: the pop-up menu's item and the message window's quick-save
// button (the save question: the screen tests).
TEST_F(SaveGame, RefusedWritesAreToldAndKeepTheOlderFile) {
  // The test hooks fail a write as a full disk does and a flush as a
  // failing disk does.  A save of kUnconfirmed is renamed, but the flush of
  // its folder fails.
  enum Blocker {
    kDiskFull,
    kFolderInTheWay,
    kSystemDataInTheWay,
    kNoFlush,
    kSystemDataNoFlush,
    kNameIsFolder,
    kUnconfirmed
  };
  const struct {
    Blocker blocker;
    bool quickSave;  // the message window's button, else the menu item of slot 0
    int result;
    const std::string* headline;
    const std::string* reason;
  } cases[] = {
      {kDiskFull, false, kSaveFailed, &box_words::kNotSaved, &box_words::kDiskFull},
      {kFolderInTheWay, false, kSaveFailed, &box_words::kNotSaved, &box_words::kFolderAtName},
      {kNameIsFolder, false, kSaveFailed, &box_words::kNotSaved, &box_words::kFolderAtName},
      {kSystemDataInTheWay, false, kSaveSystemDataFailed, &box_words::kSavedButNotSystemData,
       &box_words::kFolderAtName},
      {kUnconfirmed, false, kSaveUnconfirmed, &box_words::kSavedUnconfirmed, &box_words::kDiskFailed},
      {kUnconfirmed, true, kSaveUnconfirmed, &box_words::kSavedUnconfirmed, &box_words::kDiskFailed},
      {kDiskFull, true, kSaveFailed, &box_words::kNotSaved, &box_words::kDiskFull},
      {kSystemDataInTheWay, true, kSaveSystemDataFailed, &box_words::kSavedButNotSystemData, &box_words::kFolderAtName},
      {kNoFlush, false, kSaveFailed, &box_words::kNotSaved, &box_words::kDiskFailed},
      {kSystemDataNoFlush, true, kSaveSystemDataFailed, &box_words::kSavedButNotSystemData, &box_words::kDiskFailed},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.blocker) + (c.quickSave ? " quick save" : " menu");
    for (const char* name : {"save001.dat", "save501.dat", "system.dat"}) {
      std::filesystem::remove(dir + "/" + name);
      std::filesystem::remove(dir + "/" + name + ".tmp");
    }
    RestartInAGame();
    const int file = c.quickSave ? 501 : 1;
    ASSERT_EQ(app->WriteSaveFile(file - 1), kSaveWritten) << what;
    app->saveSlots.newestAuto = -1;  // the ring writes save501.dat again
    const Bytes before = File(file);
    const int slotItem = c.quickSave ? kMenuAutoSaveFirst : kMenuLoadFirst;
    const std::string labelBefore = Item(slotItem) ? Item(slotItem)->label : "";
    char name[32];
    std::snprintf(name, sizeof name, "save%03d.dat", file);
    const bool systemData = c.blocker == kSystemDataInTheWay || c.blocker == kSystemDataNoFlush;
    const std::string failed = systemData ? "system.dat" : name;
    const std::string tmp = dir + "/" + failed + (c.blocker == kNameIsFolder ? "" : ".tmp");
    // A failed write removes its temporary file: the blocker is set again.
    auto block = [&] {
      if (c.blocker == kUnconfirmed) {
        VelmiFailFolderFlush(0);
        return true;
      }
      if (c.blocker == kNameIsFolder) std::filesystem::remove(tmp);
      if (c.blocker == kDiskFull) {
        VelmiFailWriteFile(0);
        return true;
      }
      // The save is written before system.dat.
      if (c.blocker == kNoFlush || c.blocker == kSystemDataNoFlush) {
        VelmiFailFlushFileBuffers(c.blocker == kNoFlush ? 0 : 1);
        return true;
      }
      return mkdir(tmp.c_str(), 0700) == 0 || errno == EEXIST;
    };
    ASSERT_TRUE(block()) << what;
    app->story.pc = 9;
    app->SnapshotSaveState();
    VelmiClockAdvance(5000);
    if (c.quickSave) {
      app->message.highlightedButton = 4;
      app->input.count[IN_KEY_C] = 1;
      EXPECT_EQ(app->HitSideButton(), 4) << what;
    } else {
      HandleMenuCommand(app.get(), nullptr, kMenuSaveFirst, 0);
    }
    const std::vector<std::string> boxes = VelmiDeviceMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << what;
    EXPECT_EQ(boxes[0].rfind("Error: " + *c.headline, 0), 0u) << what << ": " << boxes[0];
    // The box names the file with '/' between its folders; a folder that
    // stands at its temporary name is named there.
    const bool inTheWay = c.blocker == kFolderInTheWay || c.blocker == kSystemDataInTheWay;
    EXPECT_NE(boxes[0].find("\n" + (inTheWay ? tmp : dir + "/" + failed) + "\n" + *c.reason), std::string::npos)
        << what << ": " << boxes[0];
    if (c.blocker == kNameIsFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(tmp)) << what;
    } else if (c.result == kSaveFailed) {
      EXPECT_EQ(File(file), before) << what;  // the older file, whole
    } else {
      EXPECT_EQ(U32(File(file), 96), 9u) << what;  // the save itself was written
    }
    if (c.result == kSaveUnconfirmed) {
      // The slot shows the new save, written 5 s after the older one.
      ASSERT_NE(Item(slotItem), nullptr) << what;
      EXPECT_NE(std::string(Item(slotItem)->label), labelBefore) << what;
    }
    // The call's own result tells the two failures apart.
    ASSERT_TRUE(block()) << what;
    EXPECT_EQ(app->WriteSaveFile(file - 1), c.result) << what;
    VelmiFailFolderFlush(-1);
    VelmiFailFlushFileBuffers(-1);
    VelmiFailWriteFile(-1);
    std::filesystem::remove(tmp);
  }
}

// The save file and system.dat each written, not written (a folder stands
// under the name written first) or written without the disk's confirmation
// (its folder flush fails): one box names every file not written or not
// confirmed with its path and reason, those not written first, the save
// first among equals.  The slot shows a save that was written, confirmed or
// not; a save not written leaves the slot, its file and system.dat as they
// were (system.dat is written again when the window closes).
TEST_F(SaveGame, SaveAndSystemDataFailuresAreToldTogether) {
  const std::string save = dir + "/save001.dat", system = dir + "/system.dat";
  enum Outcome { kOk, kNotWritten, kUnconfirmed };
  // A box section: headline, file and reason.
  auto section = [](const std::string& headline, const std::string& file, const std::string& reason) {
    return headline + "\n" + file + "\n" + reason;
  };
  // A file not written is stopped by a folder at its temporary name, which
  // the box names.
  const std::string saveNotWritten = section(box_words::kNotSaved, save + ".tmp", box_words::kFolderAtName);
  const std::string saveNotConfirmed = section(box_words::kSavedUnconfirmed, save, box_words::kDiskFailed);
  const std::string systemNotConfirmed = section(box_words::kSystemDataUnconfirmed, system, box_words::kDiskFailed);
  const std::string systemNotWritten =
      section(box_words::kSavedButNotSystemData, system + ".tmp", box_words::kFolderAtName);
  const struct {
    Outcome save, system;
    int result;
    std::string box;  // after "Error: "; empty: no box
  } cases[] = {
      {kOk, kOk, kSaveWritten, ""},
      {kOk, kNotWritten, kSaveSystemDataFailed, systemNotWritten},
      {kOk, kUnconfirmed, kSaveUnconfirmed, systemNotConfirmed},
      {kUnconfirmed, kOk, kSaveUnconfirmed, saveNotConfirmed},
      {kUnconfirmed, kNotWritten, kSaveSystemDataFailed, systemNotWritten + "\n\n" + saveNotConfirmed},
      {kUnconfirmed, kUnconfirmed, kSaveUnconfirmed, saveNotConfirmed + "\n\n" + systemNotConfirmed},
      {kNotWritten, kOk, kSaveFailed, saveNotWritten},
      {kNotWritten, kNotWritten, kSaveFailed, saveNotWritten},
      {kNotWritten, kUnconfirmed, kSaveFailed, saveNotWritten},
  };
  for (const auto& c : cases) {
    const std::string what = "save " + std::to_string(c.save) + ", system.dat " + std::to_string(c.system);
    for (const std::string& name : {save, system}) {
      std::filesystem::remove_all(name);
      std::filesystem::remove_all(name + ".tmp");
    }
    RestartInAGame();
    ASSERT_EQ(app->WriteSaveFile(0), kSaveWritten) << what;
    const Bytes before = File(1), systemBefore = ReadFileBytes(system);
    const std::string labelBefore = Item(kMenuLoadFirst)->label;
    // The blockers: a folder under the temporary name; the folder flush of
    // each rename that is to fail, the save's coming first when it is made.
    if (c.save == kNotWritten) {
      ASSERT_TRUE(std::filesystem::create_directory(save + ".tmp")) << what;
    }
    if (c.system == kNotWritten) {
      ASSERT_TRUE(std::filesystem::create_directory(system + ".tmp")) << what;
    }
    // Only a save that is made and confirmed has a flush before the failing ones.
    const int firstFailing = c.save == kOk ? 1 : 0;
    const int failing = (c.save == kUnconfirmed) + (c.system == kUnconfirmed);
    if (failing) VelmiFailFolderFlushes(firstFailing, failing);
    app->story.pc = 9;
    ++g_ScriptVariables[kPersistentVariableFirst];  // kept in system.dat
    app->SnapshotSaveState();
    VelmiClockAdvance(5000);
    const int result = app->WriteSaveFile(0);
    TellSaveResult(app.get(), result);
    VelmiFailFolderFlush(-1);
    EXPECT_EQ(result, c.result) << what;
    const std::vector<std::string> boxes = VelmiDeviceMessageBoxes();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty()) << what;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << what;
      EXPECT_EQ(boxes[0], "Error: " + c.box) << what;
    }
    if (c.save == kNotWritten) {
      EXPECT_EQ(File(1), before) << what;
      EXPECT_EQ(std::string(Item(kMenuLoadFirst)->label), labelBefore) << what;
    } else {
      EXPECT_EQ(U32(File(1), 96), 9u) << what;
      // Written 5 s after the older save.
      EXPECT_NE(std::string(Item(kMenuLoadFirst)->label), labelBefore) << what;
    }
    const bool systemWritten = c.save != kNotWritten && c.system != kNotWritten;
    EXPECT_EQ(ReadFileBytes(system) != systemBefore, systemWritten) << what;
  }
}

// A save and the system.dat written after it are each on the disk before
// their names replace the older files, and each rename before the save ends.
TEST_F(SaveGame, SavesReachTheDiskBeforeTheirNames) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  const std::string folder = std::filesystem::path(dir).filename().string();
  vtest::DiskFlushLog log;
  ASSERT_EQ(app->WriteSaveFile(0), kSaveWritten);
  const std::vector<std::string> expected = {
      "flush save001.dat.tmp", "move save001.dat.tmp save001.dat", "folder " + folder,
      "flush system.dat.tmp",  "move system.dat.tmp system.dat",   "folder " + folder};
  EXPECT_EQ(log.Lines(), expected);
}

TEST_F(SaveGame, MenusListSlotsInOrderWithTheNewestChecked) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  const int order[] = {7, 0, 14, 3};  // written in this order, 2 s apart
  for (int slot : order) {
    VelmiClockAdvance(2000);
    ASSERT_EQ(app->WriteSaveFile(slot), 1);
  }
  ASSERT_EQ(app->WriteSaveFile(20), 1);  // beyond the menu: no item changes
  for (int k = 0; k < 15; ++k) {
    bool used = k == 7 || k == 0 || k == 14 || k == 3;
    const MenuItem* load = Item(kMenuLoadFirst + k);
    const MenuItem* save = Item(kMenuSaveFirst + k);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(app->saveSlots.used[k], used ? 1 : 0) << k;
    EXPECT_EQ((load->flags & kMenuEnabled) != 0, used) << k;
    EXPECT_NE(save->flags & kMenuEnabled, 0u) << k;
    EXPECT_EQ((load->flags & kMenuChecked) != 0, k == 3) << k;
    EXPECT_EQ((save->flags & kMenuChecked) != 0, k == 3) << k;
    EXPECT_EQ((load->flags & kMenuHasPicture) != 0, used) << k;
    if (used)
      EXPECT_EQ(std::string(load->label).substr(0, 11), "2004-05-06 ") << k;
    else
      EXPECT_STREQ(load->label, kTextUndefinedSlot) << k;
    EXPECT_STREQ(save->label, load->label) << k;
  }
  EXPECT_EQ(app->saveSlots.newest, 3);

  // A fresh start finds the same from the files.
  auto again = NewApp();
  int used[15], newest = -2;
  EXPECT_EQ(FillSaveMenus(again->menu, kMenuLoadFirst, kMenuSaveFirst, again->savePath, 1, used, &newest), 3);
  EXPECT_EQ(newest, 3);
  EXPECT_STREQ(again->menu->FindMenuItem(nullptr, kMenuLoadFirst + 7)->label, Item(kMenuLoadFirst + 7)->label);
  // Outside a game the two submenus are disabled and nothing is read.
  newest = -2;
  EXPECT_EQ(FillSaveMenus(again->menu, kMenuLoadFirst, kMenuSaveFirst, again->savePath, 0, used, &newest), -1);
  EXPECT_EQ(newest, -1);
  EXPECT_EQ(again->menu->root->items[0].flags & kMenuEnabled, 0u);
  EXPECT_EQ(again->menu->root->items[1].flags & kMenuEnabled, 0u);
}

TEST_F(SaveGame, AutoSaveRingKeepsTheLastThree) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  const int expected[] = {501, 502, 503, 501, 502};
  for (int i = 0; i < 5; ++i) {
    VelmiClockAdvance(2000);
    app->story.pc = uint32_t(i);
    app->SnapshotSaveState();
    ASSERT_EQ(AutoSave(app.get()), 1) << i;
    EXPECT_EQ(U32(File(expected[i]), 96), uint32_t(i)) << i;
    EXPECT_EQ(app->saveSlots.newestAuto, (expected[i] - 501)) << i;
  }
  for (int k = 0; k < 3; ++k) {
    const MenuItem* item = Item(kMenuAutoSaveFirst + k);
    EXPECT_NE(item->flags & kMenuEnabled, 0u) << k;
    EXPECT_EQ((item->flags & kMenuChecked) != 0, k == 1) << k;
  }
  // After a restart the ring goes on after the newest file, not at 501.
  auto again = NewApp();
  FillAutoSaveMenu(again->menu, kMenuAutoSaveFirst, again->savePath, again->saveSlots.autoUsed,
                   &again->saveSlots.newestAuto);
  EXPECT_EQ(again->saveSlots.newestAuto, 1);
  Play(again.get(), 0);
  again->story.pc = 99;
  again->SnapshotSaveState();
  VelmiClockAdvance(2000);
  ASSERT_EQ(AutoSave(again.get()), 1);
  EXPECT_EQ(U32(File(503), 96), 99u);
}

}  // namespace
