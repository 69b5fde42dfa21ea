// Choices of the story: the options laid out over the message window, the
// highlight moved by keys and taps, and the option taken.
#include <cstring>

#include "common/sjis.h"
#include "player/app/game_app.h"
#include "player/core/input.h"
#include "player/core/sprite.h"
#include "player/core/text_window.h"
#include "player/scenario/story.h"

// g_ChoiceHighlight holds the index of the highlighted option or kNoChoiceOption. g_ChoicePrevious
// holds the value it had before its last change.
int32_t g_ChoiceHighlight = kNoChoiceOption;
int32_t g_ChoicePrevious = kNoChoiceOption;

namespace {

// Option i uses sprite 480 + 2i for its plate and 481 + 2i for its text. The highlight has its own
// sprite, 489.
constexpr int kSpriteChoiceFirst = 480;  // plate 480 + 2i, text 481 + 2i
constexpr int kSpriteChoiceHighlight = 489;
constexpr int kChoiceRowWidth = 480;
constexpr int kChoiceRowHeight = 40;
constexpr int kChoiceTextSize = 28;
constexpr uint32_t kWhite = 0xFFFFFF;

// Layouts {x, first row y, unused, row step} by option count; one option
// takes the two-option layout.
constexpr int32_t kChoiceLayouts[kChoiceOptions + 1][4] = {
    {0, 0, 0, 0}, {160, 224, 0, 56}, {160, 224, 0, 56}, {160, 200, 0, 56}, {160, 168, 0, 56}};

// Clamps the count to 0..kChoiceOptions, so a negative count shows no options and an oversized one
// shows only the first kChoiceOptions.
int ChoiceCount(const ChoiceGroup& c) {
  return c.optionCount < 0 ? 0 : (c.optionCount > kChoiceOptions ? kChoiceOptions : c.optionCount);
}

// The row's y is the first-row y plus step × i; with three options the rows sit at 200, 256 and
// 312.
int ChoiceRowY(const ChoiceGroup& c, int i) { return c.layout[1] + c.layout[3] * i; }

void ShowChoiceList(CGameApp* app) {
  ChoiceGroup& c = app->story.choice;
  const int count = ChoiceCount(c);
  // The layout follows the option count, which moves the list upward as options are added.
  std::memcpy(c.layout, kChoiceLayouts[count], sizeof c.layout);
  app->CreateAlphaPicture(kSlotChoiceTexts, 800, 240);
  for (int i = 0; i < count; ++i) {
    const int x = c.layout[0];
    const int y = ChoiceRowY(c, i);
    app->MakePictureSprite(kSpriteChoiceFirst + 2 * i, kSlotMessageWindow, 0, 378, kChoiceRowWidth, kChoiceRowHeight, x,
                           y, 0, 0, 12);
    // Each plate is cut from the message-window picture at (0, 378), 480 × 40 pixels.
    if (CSprite* plate = app->sprites[kSpriteChoiceFirst + 2 * i]) plate->SetLevel(128);
    // Option i's text is drawn into the shared text picture at y = 32 × i, and its sprite cuts
    // that band back out.
    if (app->textWindow && app->pictures[kSlotChoiceTexts])
      app->textWindow->DrawString(app->pictures[kSlotChoiceTexts], c.texts[i], kChoiceTextSize, 0, kWhite, 0, 32 * i,
                                  app->settings.antialiasLevel, app->settings.messageShadow);
    // The width assumes two bytes per character, e.g. a 10-byte text gives 5 × 28 = 140 pixels.
    const int width = int(StrLength(c.texts[i]) / 2) * kChoiceTextSize;
    app->MakePictureSprite(kSpriteChoiceFirst + 2 * i + 1, kSlotChoiceTexts, 0, 32 * i, width, kChoiceTextSize, x + 48,
                           y + 6, 0, 0, 11);
  }
}

}  // namespace

// The first frame lays out the list, reshows the stored message and clears the highlight. Later
// frames move the highlight by up, down or tap. An option is taken only when a take press lands on
// the option that was already highlighted. When it is taken, the list sprites and text picture are
// freed, chosen is set and 1 is returned.
int CGameApp::RunChoice() {
  ChoiceGroup& c = story.choice;
  const int count = ChoiceCount(c);
  if (story.frameCounter == 0) {
    if (count > 0) ShowChoiceList(this);
    g_StoryCalls.reshowMessage(this, 1, c.speaker, c.message);
    g_ChoiceHighlight = g_ChoicePrevious = kNoChoiceOption;
    return 0;
  }
  // Key A opens the quick options instead of acting on the list this frame.
  if (input.count[IN_KEY_A] == 1) {
    input.count[IN_KEY_A] = 0;
    g_StoryCalls.openQuickOption(this);
    return 0;
  }
  const int taking = input.tap || input.count[IN_KEY_C] == 1 || input.count[IN_RIGHT] == 1;
  if (count == 0) {
    // Nothing to highlight or take: the keys and taps are only consumed.
    input.tap = 0;
    input.count[IN_KEY_C] = input.count[IN_RIGHT] = 0;
    return 0;
  }
  const int before = g_ChoiceHighlight;
  int highlight = before;
  // A direction key is consumed by its step, so a held key moves once: its
  // count stays 1 until it is released.
  if (TakeFreshPress(&input, IN_UP))
    highlight = (highlight == kNoChoiceOption || highlight <= 0) ? count - 1 : highlight - 1;
  // Down from no highlight goes to 0, and from the last option wraps to 0.
  if (TakeFreshPress(&input, IN_DOWN)) highlight = (highlight == kNoChoiceOption) ? 0 : (highlight + 1) % count;
  if (input.tap) {
    highlight = kNoChoiceOption;
    // A tap outside every row clears the highlight. When rows overlap, the later row wins.
    for (int i = 0; i < count; ++i)
      if (g_StoryCalls.hitTest(this, c.layout[0], ChoiceRowY(c, i), kChoiceRowWidth, kChoiceRowHeight)) highlight = i;
  }
  if (highlight >= count && highlight != kNoChoiceOption) highlight = kNoChoiceOption;
  if (highlight != before) {
    DeleteSprite(kSpriteChoiceHighlight, 1);
    if (highlight != kNoChoiceOption)
      MakePictureSprite(kSpriteChoiceHighlight, kSlotMessageWindow, 0, 458, kChoiceRowWidth, kChoiceRowHeight,
                        c.layout[0], ChoiceRowY(c, highlight), 0, 0, 10);
    g_ChoicePrevious = before;
    g_ChoiceHighlight = highlight;
  }
  // The tap and the take keys are consumed whether or not an option is taken, so one press never
  // counts twice.
  input.tap = 0;
  input.count[IN_KEY_C] = input.count[IN_RIGHT] = 0;
  // A take that also moved the highlight only highlights. A first tap on a row selects it, and a
  // second tap on the same row takes it.
  if (!taking || highlight != before || highlight == kNoChoiceOption) return 0;
  for (int n = kSpriteChoiceFirst; n < kSpriteChoiceFirst + 2 * kChoiceOptions; ++n) DeleteSprite(n, 1);
  DeleteSprite(kSpriteChoiceHighlight, 1);
  FreePictureSlot(kSlotChoiceTexts);
  // Clearing listFlag lets OpSpeaker show speaker names again.
  c.listFlag = 0;
  c.chosen = highlight;
  g_StoryCalls.reshowMessage(this, 0, c.speaker, c.message);
  // Marks the message-window area for repainting once the list sprites are gone.
  InvalidateVirtualRect(6, 380, 736, 208);
  return 1;
}
