// The yes/no panel over another screen: save, load, return to the title and
// quit questions.
#include <cstring>
#include <memory>

#include "player/app/game_app.h"
#include "player/core/display.h"
#include "player/core/screen.h"
#include "player/core/text_window.h"
#include "player/media/sound_mixer.h"
#include "player/screens/save_rows.h"
#include "player/screens/screen_common.h"

namespace {

// Shows a yes/no panel over the current screen and acts on the answer. OpenConfirm stores the
// mode, phase and message-window state to return to, keeps the question code and builds the
// panel's sprites. RunConfirm then runs each frame: it moves the cursor by keys or taps and calls
// Answer when a choice is taken. Answer writes a save, checks a save before the load fade, leaves
// for the title or quits. CloseConfirm removes the panel's sprites and pictures, restores the
// window and, when asked, the stored mode and phase.
struct ConfirmQuestion {
  int32_t code;
  const char* text;  // Shift-JIS
};
const ConfirmQuestion kQuestions[] = {
    {120, "\x83\x5a\x81\x5b\x83\x75\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"},  // セーブしますか？
    {125, "\x83\x8d\x81\x5b\x83\x68\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"},  // ロードしますか？
    {1, "\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x82\xa9\x81\x48"},                    // 戻りますか？
    {10, "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"},           // 終了しますか？
};

constexpr int kConfirmPriority = 1;
constexpr int kChipPicture = 210;
constexpr int kTextPicture = 211;
const ChipLayout kPanel = {319, kChipPicture, 208, 0, 248, 128, 276, 236, kConfirmPriority};
// Yes (0) and no (1).
const ItemCells kButtons[2] = {
    {310, kChipPicture, 0, 0, 104, 32, 0, 33, 104, 31},
    {311, kChipPicture, 104, 0, 104, 32, 104, 33, 104, 31},
};
const int16_t kButtonX[2] = {296, 400};
constexpr int kButtonY = 315;
// Later boxes win: no is tested after yes.
const HitBox kButtonBoxes[2] = {{296, 315, 104, 32, 0}, {400, 315, 104, 32, 1}};
constexpr int kTextSprite = 312;
constexpr int kTextSize = 28;
constexpr int kTextY = 266;

// A code missing from the table gives an empty text, so nothing is drawn and the text chip is zero
// pixels wide.
const char* QuestionText(int code) {
  for (const ConfirmQuestion& q : kQuestions)
    if (q.code == code) return q.text;
  return "";
}

// Only the quit answer passes false, because it sets its own mode and phase afterwards.
void CloseConfirm(CGameApp* app, bool returnToCaller) {
  RemoveSprites(app, 319, 319);
  RemoveSprites(app, 310, 312);
  app->FreePictureSlot(kChipPicture);
  app->FreePictureSlot(kTextPicture);
  ConfirmState& c = app->confirm;
  RestoreMessageWindow(app, c.windowWasShown);
  if (returnToCaller) {
    app->gameMode = c.returnMode;
    app->phase = c.returnPhase;
  }
}

// Return to the title or load: the stage goes and a rule transition fades.
void LeaveForScene(CGameApp* app, int rule, int mode) {
  if (app->mixer) app->mixer->StopAll();
  app->DeleteAllSprites();
  app->FreeAllPictureSlots();
  app->ReleaseTextWindow();
  app->BeginRuleTransition(rule);
  app->saveLoad.loadStart = NowMs();
  app->gameMode = mode;
}

// Cursor 1 closes back to the caller. Any value other than 0, such as kCursorNone, does nothing
// and leaves the panel open.
void Answer(CGameApp* app) {
  ConfirmState& c = app->confirm;
  if (c.cursor == 1) {
    CloseConfirm(app, true);
    return;
  }
  if (c.cursor != 0) return;
  switch (c.question) {
    case 120:
      TellSaveResult(app, app->WriteSaveFile(SaveRowOf(c.saveTargetPage, c.saveTargetRow).slot));
      // The save screen is rebuilt on the target page before closing, so the row just written
      // shows its new contents.
      app->BuildSaveLoadScreen(c.saveTargetPage);
      CloseConfirm(app, true);
      break;
    case 1:
      LeaveForScene(app, 1, MODE_BACK_TO_TITLE);
      break;
    case 125: {
      // A save that will not load is refused here, before the fade: its box
      // comes at once and the load screen stays, its cursor on that row.
      // One that loads is restored once the fade has finished.
      std::unique_ptr<SaveStateBlock> block(new SaveStateBlock);
      if (app->ReadLoadableSave(RowSlot(app, c.saveTargetPage, c.saveTargetRow), block.get()))
        LeaveForScene(app, 2, MODE_LOAD);
      else
        CloseConfirm(app, true);
      break;
    }
    case 10:
      CloseConfirm(app, false);
      if (app->screen && app->screen->IsMoviePlaying()) app->screen->StopMovie(app->mixer);
      if (app->mixer) app->mixer->StopAll();
      // Posting only queues the close. Setting both the mode and the phase to MODE_QUIT keeps the
      // caller's screen from resuming, since CloseConfirm was told not to restore them.
      if (app->hwnd) PostMessageW(app->hwnd, WM_CLOSE, 0, 0);
      app->gameMode = MODE_QUIT;
      app->phase = MODE_QUIT;
      break;
    default:
      CloseConfirm(app, true);
      break;
  }
}

}  // namespace

void CGameApp::OpenConfirm(int question) {
  ConfirmState& c = confirm;
  EnterScreen(this, MODE_CONFIRM, &c.returnMode, &c.returnPhase, &c.windowWasShown);
  c.question = question;
  // No button is highlighted until the cursor is moved or a button is tapped.
  c.cursor = kCursorNone;
  BuildConfirmDialog();
}

void CGameApp::BuildConfirmDialog() {
  // Any earlier panel sprites are removed first, so calling this again does not stack a second
  // panel.
  RemoveSprites(this, 319, 319);
  RemoveSprites(this, 310, 312);
  LoadPictureSlot(kChipPicture, "AdvData\\grp\\system\\yn_chip00", 1);
  MakeChip(this, kPanel);
  for (int i = 0; i < 2; ++i)
    MakeChip(this, kButtons[i].sprite, kChipPicture, kButtons[i].sx, kButtons[i].sy, kButtons[i].w, kButtons[i].h,
             kButtonX[i], kButtonY, kConfirmPriority);
  const char* text = QuestionText(confirm.question);
  // Assumes two bytes per character. For example, a 16-byte text makes 8 × 28 = 224 pixels, placed
  // at x = 400 − 112 = 288.
  const int width = int(std::strlen(text) / 2) * kTextSize;
  FreePictureSlot(kTextPicture);
  CreateAlphaPicture(kTextPicture, 640, 64);
  // Without a text window or the picture, the chip still shows, but its picture is left blank.
  if (textWindow && pictures[kTextPicture])
    textWindow->DrawString(pictures[kTextPicture], text, kTextSize, 0, 0xFFFFFF, 0, 0, 2, 1);
  MakeChip(this, kTextSprite, kTextPicture, 0, 0, width, kTextSize, 400 - width / 2, kTextY, kConfirmPriority);
}

int CGameApp::RunConfirm() {
  ConfirmState& c = confirm;
  InputState* in = &input;
  // A fresh IN_KEY_A press closes back to the caller before the cursor is looked at.
  if (TakeFreshPress(in, IN_KEY_A)) {
    in->count[IN_RIGHT] = 0;
    CloseConfirm(this, true);
    return 1;
  }
  const int start = c.cursor;
  int cursor = start;
  cursor = MoveCursorByKeys(in, cursor, 2);
  // A tap overrides the key movement: the cursor becomes the box under the tap, or kCursorNone
  // when the tap misses both buttons.
  if (in->tap) cursor = PickHitBox(this, kButtonBoxes, 2, kCursorNone);
  if (cursor != c.cursor) {
    SwapHighlight(this, kButtons, 2, c.cursor, cursor);
    c.cursor = cursor;
  }
  // A choice answers only if the cursor stayed put this frame, so a tap that moves the highlight
  // does not also answer.
  if (TakeChoice(in) && c.cursor == start) Answer(this);
  // Answer may have left the confirm mode, in which case the weather is not stepped.
  if (gameMode == MODE_CONFIRM) StepOverlayWeather(this);
  return 1;
}
