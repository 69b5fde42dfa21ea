// The save and load screen: ten pages of five save rows, the save-icon
// chooser and the questions on the way, and the load once the fade is over.
#include <cstring>

#include "common/format.h"
#include "player/app/game_app.h"
#include "player/core/picture.h"
#include "player/core/text_window.h"
#include "player/screens/save_rows.h"
#include "player/screens/screen_common.h"

namespace {

// Cursor values past the five rows (0-4): MoveDown wraps modulo 8 through 0-7, and kButtons is
// indexed by cursor minus kPrevious.
constexpr int kPrevious = 5, kNext = 6, kBack = 7;
constexpr int kBackground = 220, kFrames = 221, kButtonsPicture = 222, kIcons = 223, kTextLayer = 224;
// Thumbnail picture slots 225-229 follow the text layer, so BuildSaveLoadScreen frees all of them
// with one range from kTextLayer.
constexpr int kFirstThumbnail = 225;
constexpr int kPriority = 4, kBackgroundPriority = 5;
constexpr int kThumbnailSprite = 240, kDateSprite = 241, kTextSprite = 250;
// Icon sprites 220-224 and frame sprites 255-259, one per row, all inside the 200-299 range that
// BuildSaveLoadScreen removes.
constexpr int kFirstIconSprite = 220, kFirstFrameSprite = 255;
// Row r sits at y = 97 + 85 * r, so row 4 is at 437; frame cells are 72 pixels high in the chip
// picture.
constexpr int kRowX = 444, kRowY = 97, kRowStep = 85, kRowWidth = 288, kRowHeight = 72;
constexpr int kFrameHighlightX = 288;
// Each row's date is drawn into the text layer below y 600, out of the 800x600 part that
// kTextSprite shows, one 18-pixel strip per row (row 4 at 672). ChangeHighlight copies that strip
// onto the screen.
constexpr int kDateLayerY = 600, kDateStep = 18;
constexpr int kIconCount = 16;

// Background by direction (save, load) and page (0, 1-9).
const char* const kBackgroundNames[2][2] = {
    {"AdvData\\grp\\system\\save_BG00", "AdvData\\grp\\system\\save_BG01"},
    {"AdvData\\grp\\system\\load_BG00", "AdvData\\grp\\system\\load_BG01"},
};
const char* const kButtonPictures[2] = {"AdvData\\grp\\system\\common_save_chip00",
                                        "AdvData\\grp\\system\\common_load_chip00"};

// The page counter's fixed part: "/10".
const ChipLayout kCounter[3] = {
    {201, kButtonsPicture, 160, 120, 16, 24, 252, 422, kPriority},
    {202, kButtonsPicture, 16, 120, 16, 24, 268, 422, kPriority},
    {203, kButtonsPicture, 0, 120, 16, 24, 284, 422, kPriority},
};
constexpr int kTensSprite = 204, kUnitsSprite = 205, kTensX = 220, kUnitsX = 236, kDigitY = 422;

// Previous page, next page and back, with their highlighted cells.
const ItemCells kButtons[3] = {
    {207, kButtonsPicture, 112, 0, 72, 40, 112, 40, 72, 40},
    {208, kButtonsPicture, 184, 0, 72, 40, 184, 40, 72, 40},
    {206, kButtonsPicture, 0, 1, 112, 32, 0, 33, 112, 32},
};
const int16_t kButtonPosition[3][2] = {{172, 437}, {280, 437}, {234, 532}};
// The back button is first drawn from row 0 of its cell.
constexpr int kBackFirstY = 0;
// The last field is the cursor value a tap on the box selects.
const HitBox kButtonBoxes[3] = {{172, 437, 72, 40, kPrevious}, {280, 437, 72, 40, kNext}, {234, 532, 112, 32, kBack}};

// Direction values: 1 loads and 0 saves. OpenSaveLoad turns any other value into 0.
constexpr int kLoading = 1;

}  // namespace

// Numbered rows map to page * 5 + row - 2, so page 1 row 0 is slot 3. Page 0's auto row is offset
// into the auto-save slots, or -1 when there is none.
int RowSlot(const CGameApp* app, int page, int row) {
  const SaveRow r = SaveRowOf(page, row);
  switch (r.kind) {
    case SaveRowKind::kNewestAuto:
      return app->saveSlots.newestAuto < 0 ? -1 : kFirstAutoSaveSlot + app->saveSlots.newestAuto;
    case SaveRowKind::kNewest:
      return app->saveSlots.newest;
    case SaveRowKind::kNumbered:
      break;
  }
  return r.slot;
}

namespace {

// Frame cell of a row, shown and after the highlight left it.
int FrameCell(int page, int row, int direction) {
  switch (SaveRowOf(page, row).kind) {
    case SaveRowKind::kNewestAuto:
      return 0;
    case SaveRowKind::kNewest:
      return direction == kLoading ? 3 : 1;
    case SaveRowKind::kNumbered:
      break;
  }
  return 2;
}
// When saving, every row falls back to cell 2 once the highlight leaves it.
int LeftFrameCell(int page, int row, int direction) {
  if (direction != kLoading) return 2;
  return FrameCell(page, row, direction);
}

// The first row that can be saved into: the newest rows cannot.
int LowestSaveRow(const SaveLoadState& s) {
  int row = 0;
  while (SaveRowOf(s.page, row).kind != SaveRowKind::kNumbered) ++row;
  return row;
}

bool AnyRowUsed(const SaveLoadState& s) {
  for (int r = 0; r < kSavePageRows; ++r)
    if (s.rowUsed[r]) return true;
  return false;
}

// Copies a text field of a save file, which need not be terminated.
void CopyField(char* out, const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  std::memcpy(out, field, n);
  out[n] = 0;
}

// Reads row r's save: thumbnail into its picture slot, icon sprite and texts.
int ShowSaveRow(CGameApp* app, int row, int slot) {
  if (slot < 0) return 0;
  char fileName[32];
  FormatStringN(fileName, sizeof fileName, "save%z3.dat", slot + 1);
  CPicture header;
  char scriptName[33] = {};
  uint32_t icon = 0, stamp = 0;
  const int read = ReadSaveHeader(&header, fileName, app->savePath, scriptName, sizeof scriptName, &icon, &stamp);
  // Only the values read out of the header are used. The row's thumbnail is loaded again, on its
  // own, into the row's picture slot.
  header.FreePixels();
  if (!read) return 0;
  app->LoadSlotThumbnail(kFirstThumbnail + row, slot);
  const int y = kRowY + kRowStep * row;
  // Icons are 56-pixel cells in one strip at y 313; icon 3 starts at x 168. Values of 16 or more
  // get no icon sprite.
  if (icon < kIconCount)
    MakeChip(app, kFirstIconSprite + row, kIcons, 56 * int(icon), 313, 56, 56, 456, y + 7, kPriority);
  const SceneRecord* scene = LookupSceneRecord(scriptName);
  char title[33] = {};
  if (scene) CopyField(title, scene->title, sizeof scene->title);
  char time[64];
  // The stamp packs the year since 2000 in bits 25-31, the month in 21-24, the day in 16-20, the
  // hour in 11-15 and the minute in 5-10.
  FormatStringN(time, sizeof time, "%z4\x94\x4e%d2\x8c\x8e%d2\x93\xfa %d2\x8e\x9e%d2\x95\xaa",  // 年 月 日 時 分
                2000 + int(stamp >> 25), int((stamp >> 21) & 0xF), int((stamp >> 16) & 0x1F), int((stamp >> 11) & 0x1F),
                int((stamp >> 5) & 0x3F));
  char date[32];
  // A scene with month 0, or a script with no scene record, gets the placeholder date.
  if (scene && scene->month != 0)
    FormatStringN(date, sizeof date, "%z2\x8c\x8e%z2\x93\xfa", int(scene->month), int(scene->day));
  else
    FormatStringN(date, sizeof date, "\x81\x48\x8c\x8e\x81\x48\x93\xfa");  // ？月？日
  CPicture* layer = app->pictures[kTextLayer];
  // Without a text window or layer the texts are skipped, yet the row still counts as used.
  if (app->textWindow && layer) {
    app->textWindow->DrawStringAltFont(layer, title, 16, 0, 0xFFFFFF, 518, 105 + kRowStep * row, 0, 1, 2);
    app->textWindow->DrawStringAltFont(layer, time, 18, 0, 0xFFFFFF, 518, 146 + kRowStep * row, 0, 1, 2);
    app->textWindow->DrawStringAltFont(layer, date, 18, 0, 0xFFFFFF, 0, kDateLayerY + kDateStep * row, 0, 1, 2);
  }
  return 1;
}

void SetFrameCell(CGameApp* app, int row, int cell, int highlighted) {
  SetChipSource(app, kFirstFrameSprite + row, kFrames, highlighted ? kFrameHighlightX : 0, 72 * cell + 1, kRowWidth,
                kRowHeight);
}

// from and to are cursor values. Rows get their frame cell back, and the thumbnail and date
// sprites are shared, so they are removed or rebuilt. Buttons swap highlight cells. Any value
// outside 0-7 changes nothing.
void ChangeHighlight(CGameApp* app, int from, int to) {
  SaveLoadState& s = app->saveLoad;
  if (from >= 0 && from < kSavePageRows) {
    SetFrameCell(app, from, LeftFrameCell(s.page, from, s.direction), 0);
    RemoveSprites(app, kThumbnailSprite, kDateSprite);
  }
  if (from >= kPrevious && from <= kBack) SwapHighlight(app, kButtons, 3, from - kPrevious, -1);
  if (to >= 0 && to < kSavePageRows) {
    SetFrameCell(app, to, FrameCell(s.page, to, s.direction), 1);
    // An empty row gets a highlighted frame but no thumbnail or date.
    if (s.rowUsed[to]) {
      MakeChip(app, kThumbnailSprite, kFirstThumbnail + to, 0, 0, 160, 120, 216, 256, kPriority);
      MakeChip(app, kDateSprite, kTextLayer, 0, kDateLayerY + kDateStep * to, 96, 18, 260, 376, kPriority);
    }
  }
  if (to >= kPrevious && to <= kBack) SwapHighlight(app, kButtons, 3, -1, to - kPrevious);
}

// When saving, moving up from the lowest savable row or from no cursor goes to back, and from
// previous (5) it goes to row 4. When loading, empty rows are skipped, and passing row 0 lands on
// back.
int MoveUp(const SaveLoadState& s, int c) {
  if (s.direction != kLoading) return (c == kCursorNone || c == LowestSaveRow(s)) ? kBack : c - 1;
  if (!AnyRowUsed(s)) return (c == kNext || c == kBack) ? c - 1 : kBack;
  do {
    if (c == kCursorNone || c == 0) return kBack;
    --c;
  } while (c < kSavePageRows && !s.rowUsed[c]);
  return c;
}

// The count wraps from back (7) to row 0. When saving on page 0 that 0 is raised to row 2. When
// loading with no used rows, anything below previous becomes previous. The skip loop always ends,
// because the buttons 5-7 stop it.
int MoveDown(const SaveLoadState& s, int c) {
  if (s.direction != kLoading) {
    c = c == kCursorNone ? 0 : (c + 1) % 8;
    return c < LowestSaveRow(s) ? LowestSaveRow(s) : c;
  }
  if (!AnyRowUsed(s)) {
    c = c == kCursorNone ? kPrevious : (c + 1) % 8;
    return c < kPrevious ? kPrevious : c;
  }
  do {
    c = c == kCursorNone ? 0 : (c + 1) % 8;
  } while (c < kSavePageRows && !s.rowUsed[c]);
  return c;
}

// Goes back to the mode, phase and window state that EnterScreen stored when the screen opened.
void CloseSaveLoad(CGameApp* app) {
  const SaveLoadState& s = app->saveLoad;
  CloseFullScreen(app, 229, s.returnMode, s.returnPhase, s.windowWasShown);
}

// A save goes on to the icon chooser with the row remembered. A load keeps only page and row, so
// RunLoadSelected works out the slot again once the question is answered.
void ChooseRow(CGameApp* app, int row) {
  SaveLoadState& s = app->saveLoad;
  if (s.direction != kLoading) {
    s.chosenRow = row;
    app->OpenSaveIconScreen();
    return;
  }
  app->confirm.saveTargetPage = s.page;
  app->confirm.saveTargetRow = row;
  app->OpenConfirm(125);
}

}  // namespace

// The chip pictures are loaded before BuildSaveLoadScreen, because its sprites are cut from them.
void CGameApp::OpenSaveLoad(int direction) {
  SaveLoadState& s = saveLoad;
  EnterScreen(this, MODE_SAVE_LOAD, &s.returnMode, &s.returnPhase, &s.windowWasShown);
  s.page = 0;
  s.cursor = kCursorNone;
  s.direction = direction == kLoading ? kLoading : 0;
  LoadPictureSlot(kFrames, "AdvData\\grp\\system\\saveandload_chip00", 1);
  LoadPictureSlot(kButtonsPicture, kButtonPictures[s.direction], 1);
  LoadPictureSlot(kIcons, "AdvData\\grp\\system\\charactericom", 1);
  BuildSaveLoadScreen(0);
  DisableSaveLoadMenus(this);
}

void CGameApp::BuildSaveLoadScreen(int page) {
  SaveLoadState& s = saveLoad;
  s.cursor = kCursorNone;
  for (int32_t& used : s.rowUsed) used = 0;
  // A page out of 0-9 falls back to page 0.
  s.page = page < 0 || page >= kSavePages ? 0 : page;
  RemoveSprites(this, 200, 299);
  FreePictureSlot(kBackground);
  FreePictureSlots(this, kTextLayer, 229);
  LoadPictureSlot(kBackground, kBackgroundNames[s.direction][s.page == 0 ? 0 : 1], 0);
  CreateAlphaPicture(kTextLayer, 800, 720);
  MakeChip(this, 200, kBackground, 0, 0, 800, 600, 0, 0, kBackgroundPriority);
  MakeChip(this, kTextSprite, kTextLayer, 0, 0, 800, 600, 0, 0, kPriority);
  for (const ChipLayout& c : kCounter) MakeChip(this, c);
  // The page counter shows page + 1, with digit d cut at x = 16 * d + 1. Page 9 shows a tens 1 (x
  // 17) and a units 0 (x 1); other pages get no tens sprite.
  const int shown = s.page + 1;
  if (shown >= 10)
    MakeChip(this, kTensSprite, kButtonsPicture, 16 * (shown / 10) + 1, 120, 16, 24, kTensX, kDigitY, kPriority);
  MakeChip(this, kUnitsSprite, kButtonsPicture, 16 * (shown % 10) + 1, 120, 16, 24, kUnitsX, kDigitY, kPriority);
  for (int i = 0; i < 3; ++i) {
    const ItemCells& b = kButtons[i];
    MakeChip(this, b.sprite, b.picture, b.sx, i == 2 ? kBackFirstY : b.sy, b.w, b.h, kButtonPosition[i][0],
             kButtonPosition[i][1], kPriority);
  }
  for (int r = 0; r < kSavePageRows; ++r)
    MakeChip(this, kFirstFrameSprite + r, kFrames, 0, 72 * FrameCell(s.page, r, s.direction) + 1, kRowWidth, kRowHeight,
             kRowX, kRowY + kRowStep * r, kPriority);
  // rowUsed ends up set only for rows whose header was read. On page 0 while saving, rows 0-1 are
  // drawn but stay unused, so they cannot be chosen.
  for (int r = 0; r < kSavePageRows; ++r) {
    const int used = ShowSaveRow(this, r, RowSlot(this, s.page, r));
    // Page 0's newest rows are shown when saving but cannot be chosen.
    if (used && (s.direction == kLoading || r >= LowestSaveRow(s))) s.rowUsed[r] = 1;
  }
}

int CGameApp::RunSaveLoad() {
  SaveLoadState& s = saveLoad;
  InputState* in = &input;
  // Stops any further handling this frame and clears the right-key count before closing.
  if (TakeFreshPress(in, IN_KEY_A)) {
    in->count[IN_RIGHT] = 0;
    CloseSaveLoad(this);
    return 1;
  }
  const int start = s.cursor;
  int cursor = start;
  if (TakeFreshPress(in, IN_UP)) cursor = MoveUp(s, cursor);
  if (TakeFreshPress(in, IN_DOWN)) cursor = MoveDown(s, cursor);
  // A tap overrides the keys. A tap that hits no box gives kCursorNone, which clears the
  // highlight. When saving, empty rows from the lowest savable row are tappable, because those
  // rows are what a save writes into.
  if (in->tap) {
    HitBox boxes[kSavePageRows + 3];
    int n = 0;
    for (int r = s.direction == kLoading ? 0 : LowestSaveRow(s); r < kSavePageRows; ++r)
      if (s.direction != kLoading || s.rowUsed[r])
        boxes[n++] = {int16_t(kRowX), int16_t(kRowY + kRowStep * r), int16_t(kRowWidth), int16_t(kRowHeight),
                      int16_t(r)};
    for (const HitBox& b : kButtonBoxes) boxes[n++] = b;
    cursor = PickHitBox(this, boxes, n, kCursorNone);
  }
  if (cursor != s.cursor) {
    ChangeHighlight(this, s.cursor, cursor);
    s.cursor = cursor;
  }
  // A choice acts only when the cursor did not move this frame, so a tap on a new row first
  // highlights it.
  if (!TakeChoice(in) || s.cursor != start) return 1;
  if (s.cursor >= 0 && s.cursor < kSavePageRows) {
    ChooseRow(this, s.cursor);
  } else if (s.cursor == kPrevious) {
    // Adding kSavePages before the modulo keeps the value positive: page 0 goes to page 9.
    BuildSaveLoadScreen((s.page + kSavePages - 1) % kSavePages);
  } else if (s.cursor == kNext) {
    BuildSaveLoadScreen((s.page + 1) % kSavePages);
  } else if (s.cursor == kBack) {
    CloseSaveLoad(this);
  }
  return 1;
}

int CGameApp::RunLoadSelected() {
  // The whole screen is redrawn every frame until the transition is gone.
  InvalidateVirtualRect(0, 0, 800, 600);
  if (!TransitionGone(this, saveLoad.loadStart)) return 1;
  const ConfirmState& c = confirm;
  if (RestoreSaveFile(RowSlot(this, c.saveTargetPage, c.saveTargetRow))) return 1;
  // The file went or its script is gone: the screens that asked were torn
  // down for the fade, so the title is built again, without its logo.
  gameMode = MODE_TITLE;
  phase = 5;
  return 1;
}
