// The game's restore of a save: a load that is refused changes nothing of
// the running game; a restore resumes the snapshot with only its deliberate
// changes, field for field of the state block.
#include <gtest/gtest.h>
#include <velmi_platform.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/app/game_app.h"
#include "player/scenario/story.h"
#include "tests/player/rbp_builder.h"
#include "tests/player/save_game_fixture.h"

namespace {

using namespace save_game;

// The words of the game a refused load must leave alone.
struct Live {
  StoryState story;
  StageState stage;
  SoundRequestState sound;
  MessageState message;
  int32_t weatherKind, weatherStrength, mode, phase;
  std::vector<int16_t> vars;
  std::vector<uint8_t> block;
  explicit Live(const CGameApp& a)
      : story(a.story),
        stage(a.stage),
        sound(a.sound),
        message(a.message),
        weatherKind(a.weather.kind),
        weatherStrength(a.weather.strength),
        mode(a.gameMode),
        phase(a.phase),
        vars(g_ScriptVariables, g_ScriptVariables + kScriptVariables),
        block(reinterpret_cast<const uint8_t*>(&a.saveState),
              reinterpret_cast<const uint8_t*>(&a.saveState) + sizeof a.saveState) {}
  bool operator==(const Live& o) const {
    return std::memcmp(&story, &o.story, sizeof story) == 0 && std::memcmp(&stage, &o.stage, sizeof stage) == 0 &&
           std::memcmp(&sound, &o.sound, sizeof sound) == 0 && std::memcmp(&message, &o.message, sizeof message) == 0 &&
           weatherKind == o.weatherKind && weatherStrength == o.weatherStrength && mode == o.mode && phase == o.phase &&
           vars == o.vars && block == o.block;
  }
};

TEST_F(SaveGame, RefusedLoadsChangeNothing) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  ASSERT_EQ(app->WriteSaveFile(0), 1);
  const Bytes good = File(1);
  struct Case {
    const char* what;
    size_t at;  // where to put bytes (or cut when bytes is empty)
    Bytes bytes;
  };
  const Case cases[] = {
      {"short", 26687, {}},
      {"magic", 0, {'X'}},
      {"unterminated script name", 106, Bytes(32, 's')},
      {"unterminated choice text", 26112, Bytes(48, 't')},
      {"five options", 26088, {5, 0, 0, 0}},
      {"chosen index 4", 26092, {4, 0, 0, 0}},
      {"weather kind 7", 25840, {7, 0, 0, 0}},
      {"script not in the pack", 106, {'z'}},
      {"pc past the code", 96, {kCodeLength, 0, 0, 0}},
      {"pc far past the code", 96, {0, 0, 0, 0x80}},
      // Not the start of an instruction that takes the snapshot.
      {"pc one byte into a message", 96, {41, 0, 0, 0}},
      {"pc one byte before a message", 96, {39, 0, 0, 0}},
      {"pc at the script's start", 96, {0, 0, 0, 0}},
      {"pc at the last byte of the code", 96, {kCodeLength - 1, 0, 0, 0}},
  };
  Play(app.get(), 1);  // the running game differs from the save
  app->gameMode = 80;
  app->phase = 4;
  app->SnapshotSaveState();
  const Live before(*app);
  for (const Case& c : cases) {
    Bytes f = good;
    if (c.bytes.empty())
      f.resize(c.at);
    else
      std::memcpy(f.data() + c.at, c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(WriteFileBytes(dir + "/save002.dat", f));
    EXPECT_EQ(app->RestoreSaveFile(1), 0) << c.what;
    EXPECT_TRUE(Live(*app) == before) << c.what;
  }
  EXPECT_EQ(app->RestoreSaveFile(9), 0);  // no file
  EXPECT_EQ(app->RestoreSaveFile(-1), 0);
  EXPECT_TRUE(Live(*app) == before);
  // A message that ends the code is a valid place to resume.
  Bytes f = good;
  f[96] = kCodeLength - 2;
  ASSERT_TRUE(WriteFileBytes(dir + "/save002.dat", f));
  EXPECT_EQ(app->RestoreSaveFile(1), 1);
}

TEST_F(SaveGame, RestoreResumesTheSnapshotWithItsDeliberateChanges) {
  Play(app.get(), 0);
  app->SnapshotSaveState();
  ASSERT_EQ(app->WriteSaveFile(0), 1);
  const SaveStateBlock saved = app->saveState;  // with its time and icon
  Play(app.get(), 1);
  app->gameMode = MODE_TITLE;
  app->phase = 7;
  app->CaptureThumbnail();
  app->settings.sacraMode = 0;
  std::strcpy(app->story.scriptName, "other");
  ASSERT_EQ(app->RestoreSaveFile(0), 1);
  EXPECT_STREQ(app->story.scriptName, kScript);  // loaded again

  EXPECT_EQ(app->gameMode, MODE_STORY);
  EXPECT_EQ(app->phase, 0);
  EXPECT_EQ(app->story.pc, saved.pc);
  EXPECT_EQ(app->story.moveKind, saved.moveKind);
  EXPECT_EQ(app->story.conditionFlag, saved.conditionFlag);
  EXPECT_EQ(app->story.readBlock, saved.readBlock);
  EXPECT_EQ(app->story.frameCounter, 0);  // the saved instruction runs again from its start
  EXPECT_EQ(app->message.pageCursorShown, saved.pageCursorShown);
  EXPECT_EQ(std::memcmp(&app->story.choice, &saved.choice, sizeof saved.choice), 0);
  EXPECT_EQ(app->stage.characters[0].homeX, saved.characters[0].homeX);
  EXPECT_EQ(app->stage.characters[0].homeY, saved.characters[0].homeY);
  EXPECT_EQ(app->stage.characters[1].homeY, 8);
  // Weather off: only the words come back.
  EXPECT_EQ(app->weather.kind, 3);
  EXPECT_EQ(app->weather.strength, saved.weatherStrength);
  // Banks 0-49 come from the save; banks 50-255 are the player's history.
  for (int i = 0; i < kScriptVariables; ++i)
    ASSERT_EQ(g_ScriptVariables[i], int16_t(i * 3 + (i < kGameVariables ? 0 : 1))) << i;
  EXPECT_EQ(app->saveSlots.thumbnail, nullptr);
  EXPECT_EQ(std::memcmp(&app->saveState, &saved, sizeof saved), 0);
  // A non-looping effect is not replayed: its word stays cleared.
  EXPECT_EQ(app->sound.currentEffect, -1);

  // Weather allowed: the saved snow starts again, with the wind of the other
  // kinds (180) instead of the snow's own 150.
  app->settings.sacraMode = 1;
  app->weather.kind = 1;  // weather of the running game stops first
  ASSERT_EQ(app->RestoreSaveFile(0), 1);
  EXPECT_EQ(app->weather.kind, 3);
  EXPECT_EQ(app->weather.strength, saved.weatherStrength);
  EXPECT_EQ(app->weather.windDirection, 180);
  EXPECT_EQ(app->weather.maximum, 32);
}

// One field of the block: its name and where it lies.
struct BlockField {
  const char* name;
  size_t at, size;
};

#define FIELD(member) \
  BlockField { #member, offsetof(SaveStateBlock, member), sizeof(SaveStateBlock::member) }
#define CHARACTER(k, member)                                                                                \
  BlockField {                                                                                              \
    "characters[" #k "]." #member,                                                                          \
        offsetof(SaveStateBlock, characters) + k * sizeof(CharacterSlot) + offsetof(CharacterSlot, member), \
        sizeof(CharacterSlot::member)                                                                       \
  }
#define CHOICE(member)                                                                                               \
  BlockField {                                                                                                       \
    "choice." #member, offsetof(SaveStateBlock, choice) + offsetof(ChoiceGroup, member), sizeof(ChoiceGroup::member) \
  }

const BlockField kBlockFields[] = {
    FIELD(magic),           FIELD(thumbnailOffset), FIELD(time),
    FIELD(label),           FIELD(saveIcon),        FIELD(pc),
    FIELD(frameCounter),    FIELD(moveKind),        FIELD(scriptName),
    FIELD(voiceName),       FIELD(speakerName),     FIELD(variables),
    FIELD(reserved),        FIELD(readBlock),       FIELD(weatherKind),
    FIELD(weatherStrength), FIELD(conditionFlag),   FIELD(windowShown),
    FIELD(pageCursorShown), FIELD(currentTrack),    FIELD(trackMode),
    FIELD(currentEffect),   FIELD(effectLoop),      CHARACTER(0, shown),
    CHARACTER(0, name),     CHARACTER(0, layer),    CHARACTER(0, x),
    CHARACTER(0, y),        CHARACTER(0, homeX),    CHARACTER(0, homeY),
    CHARACTER(1, shown),    CHARACTER(1, name),     CHARACTER(1, layer),
    CHARACTER(1, x),        CHARACTER(1, y),        CHARACTER(1, homeX),
    CHARACTER(1, homeY),    FIELD(backgroundName),  FIELD(backgroundX),
    FIELD(backgroundY),     CHOICE(listFlag),       CHOICE(optionCount),
    CHOICE(chosen),         CHOICE(layout),         CHOICE(texts),
    CHOICE(labels),         CHOICE(message),        CHOICE(speaker),
};

#undef FIELD
#undef CHARACTER
#undef CHOICE

// The bytes of one field of the block.
Bytes FieldBytes(const SaveStateBlock& b, const BlockField& f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&b) + f.at;
  return Bytes(p, p + f.size);
}

// Builds a rich game: a script running at a message with speaker and voice,
// a background moved off its origin, two tinted characters (one with a layer),
// music played once, an effect, snow, variables, a pending choice and the
// message window with its page cursor.
void BuildRichGame(CGameApp* a, int effectLoop) {
  std::strcpy(a->scriptPackPath, a->picturePackPath);  // the story reads its scripts too
  ASSERT_EQ(a->LoadScript(kScript), 1);
  a->settings.sacraMode = 1;
  a->settings.saveMascotIcon = 2;
  a->story.pc = 60;
  a->story.frameCounter = 14;  // part-way through the message
  a->story.moveKind = 3;
  a->story.readBlock = 21;
  a->story.conditionFlag = 1;
  for (int i = 0; i < kGameVariables; ++i) g_ScriptVariables[i] = int16_t(i * 7 - 3000);
  a->ShowBackground("bg\\bg01");
  ASSERT_EQ(a->MoveBackground(-30, 14, 1), 1);
  a->stage.characters[0].homeX = -120;
  a->stage.characters[0].homeY = 10;
  a->stage.characters[1].homeX = 150;
  a->stage.characters[1].homeY = -6;
  a->ShowLayer(1, "ch\\b_ly");
  a->ShowCharacter(0, "ch\\a@");
  a->ShowCharacter(1, "ch\\b*");
  ASSERT_NE(a->pictures[kSlotCharacter], nullptr);
  ASSERT_NE(a->pictures[kSlotLayer + 1], nullptr);
  a->PlayBgm(0x0200 | 12);  // once
  PlaySe(a, 33, effectLoop);
  a->StartParticles(3, 32, 150, 256, 9);  // snow with its own wind
  a->BuildMessageWindow();
  a->ShowMessageWindow(1);
  SetSpeakerName(a, "speaker");
  PlayVoice(a, "v_0102", 0);
  a->message.pageCursorShown = 1;
  a->story.choice.listFlag = 1;
  a->story.choice.optionCount = 3;
  a->story.choice.chosen = 2;
  for (int i = 0; i < 4; ++i) a->story.choice.layout[i] = 10 * (i + 1);
  for (int i = 0; i < 3; ++i) {
    std::snprintf(a->story.choice.texts[i], sizeof a->story.choice.texts[i], "option %d", i);
    std::snprintf(a->story.choice.labels[i], sizeof a->story.choice.labels[i], "L%d", i);
  }
  std::strcpy(a->story.choice.message, "which one?");
  std::strcpy(a->story.choice.speaker, "speaker");
}

TEST_F(SaveGame, RoundTripsEveryFieldWithOnlyTheDeliberateChanges) {
  // The table covers the whole block, field after field.
  size_t end = 0;
  for (const BlockField& f : kBlockFields) {
    EXPECT_EQ(f.at, end) << f.name;
    end = f.at + f.size;
  }
  ASSERT_EQ(end, size_t(kSaveStateSize));

  const struct {
    int slot;  // -1: the next file of the auto-save ring
    int file;
    int effectLoop;
  } cases[] = {
      {0, 1, 1}, {47, 48, 0}, {-1, 501, 0}, {-1, 502, 1}, {-1, 503, 0},
  };
  for (const auto& c : cases) {
    const std::string what = "file " + std::to_string(c.file) + (c.effectLoop ? ", looping effect" : ", effect once");
    app = NewApp();
    if (c.slot < 0)
      FillAutoSaveMenu(app->menu, kMenuAutoSaveFirst, app->savePath, app->saveSlots.autoUsed,
                       &app->saveSlots.newestAuto);
    ASSERT_NO_FATAL_FAILURE(BuildRichGame(app.get(), c.effectLoop)) << what;
    ASSERT_EQ(app->weather.kind, 3) << what;
    ASSERT_EQ(app->weather.windDirection, 150) << what;
    ASSERT_EQ(app->sound.trackMode, 0) << what;
    app->SnapshotSaveState();
    VelmiClockAdvance(2000);
    ASSERT_EQ(c.slot < 0 ? AutoSave(app.get()) : app->WriteSaveFile(c.slot), 1) << what;
    const SaveStateBlock saved = app->saveState;
    ASSERT_EQ(File(c.file).size(), kSaveStateSize + 54 + 128 * 96 * 2) << what;

    app.reset();
    app = NewApp();  // construction clears every variable
    app->settings.sacraMode = 1;
    std::strcpy(app->scriptPackPath, app->picturePackPath);
    ASSERT_EQ(app->RestoreSaveFile(c.slot < 0 ? c.file - 1 : c.slot), 1) << what;
    EXPECT_EQ(app->weather.windDirection, 180) << what;
    EXPECT_EQ(app->weather.kind, 3) << what;
    ASSERT_NE(app->pictures[kSlotBackground], nullptr) << what;
    ASSERT_NE(app->pictures[kSlotCharacter + 1], nullptr) << what;
    ASSERT_NE(app->pictures[kSlotLayer + 1], nullptr) << what;
    app->SnapshotSaveState();
    const SaveStateBlock restored = app->saveState;

    // The restore's deliberate changes; every other field comes back as saved.
    SaveStateBlock expected = saved;
    expected.frameCounter = 0;
    expected.trackMode = 1;
    if (!c.effectLoop) {
      expected.currentEffect = -1;
      expected.effectLoop = 0;
    }
    for (const BlockField& f : kBlockFields)
      EXPECT_EQ(FieldBytes(restored, f), FieldBytes(expected, f)) << what << ": " << f.name;
    // The saved game is the rich one built above.
    EXPECT_EQ(saved.frameCounter, 14) << what;
    EXPECT_EQ(saved.currentEffect, 33) << what;
    EXPECT_EQ(saved.weatherKind, 3) << what;
    EXPECT_EQ(saved.windowShown, 1) << what;
    EXPECT_EQ(saved.backgroundX, -30) << what;
    EXPECT_STREQ(saved.characters[0].name, "ch\\a@") << what;
    EXPECT_STREQ(saved.characters[1].layer, "ch\\b_ly") << what;
    EXPECT_STREQ(saved.voiceName, "v_0102") << what;
    EXPECT_STREQ(saved.speakerName, "speaker") << what;
    app.reset();
  }
}

}  // namespace
