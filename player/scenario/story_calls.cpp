// The story's requests of the other topics, as the running game makes them.
#include "player/app/game_app.h"
#include "player/core/pack_reader.h"
#include "player/media/sound_mixer.h"
#include "player/scenario/story.h"

namespace {

// Reads the named entry from the pack at scriptPackPath, passing picturePack along, and reports
// the entry's size through size.
BYTE* ReadScript(CGameApp* app, const char* entryName, DWORD* size) {
  return ReadPackEntry(app->picturePack, app->scriptPackPath, entryName, size);
}
// A script that gave no code is told by its case: damaged, empty or missing.
void ScriptNotLoaded(CGameApp* app, const char* entryName) { app->TellScriptNotLoaded(entryName); }
// Each adapter passes its arguments unchanged to one CGameApp method. This lets the story reach
// the other topics only through the g_StoryCalls table.
void ShowWindow(CGameApp* app, int on) { app->ShowMessageWindow(on); }
int WaitPage(CGameApp* app) { return app->WaitTextPage(); }
void Reshow(CGameApp* app, int on, const char* name, const char* text) { app->ReshowMessage(on, name, text); }
void Background(CGameApp* app, const char* name) { app->ShowBackground(name); }
void ScrollBackground(CGameApp* app, const char* name) { app->ShowScrollBackground(name); }
void Viewport(CGameApp* app) { app->ApplyViewport(); }
void Character(CGameApp* app, int slot, const char* name) { app->ShowCharacter(slot, name); }
void Layer(CGameApp* app, int slot, const char* name) { app->ShowLayer(slot, name); }
int MoveChar(CGameApp* app, int slot, int x, int y) { return app->MoveCharacter(slot, x, y); }
int MoveBack(CGameApp* app, int x, int y, int mode) { return app->MoveBackground(x, y, mode); }
void Movie(CGameApp* app, const char* name) { app->PlayMovie(name); }
void Bgm(CGameApp* app, int word) { app->PlayBgm(word); }
// With no mixer there is nothing to stop, and the request is dropped.
void StopChannel(CGameApp* app, int channel) {
  if (app->mixer) app->mixer->StopChannel(channel);
}
void Snapshot(CGameApp* app) { app->SnapshotSaveState(); }
// Read flags go to the free function SetReadFlag, keyed by script name and block number.
void ReadFlag(CGameApp* app, const char* scriptName, int block) { SetReadFlag(app, scriptName, block); }
// The transition adapters return the callee's answer unchanged; the story treats a nonzero answer
// as the effect having finished.
int Fade(CGameApp* app, int ms) { return app->CrossFade(ms); }
int FromBlack(CGameApp* app, int ms) { return app->FadeFromBlack(ms); }
int Flash(CGameApp* app, int kind) { return app->WhiteFlash(kind); }
int Shake(CGameApp* app, int direction, int swings) { return app->ShakeScreen(direction, swings); }
int Wipe(CGameApp* app, int kind, int ms) { return app->MaskWipe(kind, ms); }
int Rule(CGameApp* app, int kind, int ms) { return app->RuleTransition(kind, ms); }
void StartWeather(CGameApp* app, int kind, int maximum, int direction, int speed, int strength) {
  app->StartParticles(kind, maximum, direction, speed, strength);
}
void StopWeather(CGameApp* app) { app->StopParticles(); }
void StepWeather(CGameApp* app) { app->StepParticles(); }
// Returns the answer of HitTest for the given rectangle. RunChoice uses it to find which option
// row a tap landed on.
int Hit(CGameApp* app, int x, int y, int w, int h) { return app->HitTest(x, y, w, h); }
void QuickOption(CGameApp* app) { app->OpenQuickOption(); }
void Alarm(CGameApp* app) { app->BuildAlarmScreen(); }
int Slides(CGameApp* app, int set) { return app->RunEndingSlides(set); }
int Roll(CGameApp* app, int variant) { return app->RunEndingRoll(variant); }

// Designated initializers must follow the declaration order of StoryCalls members. Several entries
// take free functions declared elsewhere, such as SetSpeakerName, PlaySe, PlayVoice and
// AddSeenName, instead of local adapters.
constexpr StoryCalls kProduction = {
    .readScript = ReadScript,
    .showMessageWindow = ShowWindow,
    .setSpeakerName = SetSpeakerName,
    .showMessageText = ShowMessageText,
    .waitTextPage = WaitPage,
    .reshowMessage = Reshow,
    .showBackground = Background,
    .showScrollBackground = ScrollBackground,
    .applyViewport = Viewport,
    .showCharacter = Character,
    .showLayer = Layer,
    .moveCharacter = MoveChar,
    .moveBackground = MoveBack,
    .playMovie = Movie,
    .playBgm = Bgm,
    .playSe = PlaySe,
    .playVoice = PlayVoice,
    .stopChannel = StopChannel,
    .snapshotSaveState = Snapshot,
    .addSeenName = AddSeenName,
    .setReadFlag = ReadFlag,
    .crossFade = Fade,
    .fadeFromBlack = FromBlack,
    .whiteFlash = Flash,
    .shakeScreen = Shake,
    .maskWipe = Wipe,
    .ruleTransition = Rule,
    .startParticles = StartWeather,
    .stopParticles = StopWeather,
    .stepParticles = StepWeather,
    .hitTest = Hit,
    .openQuickOption = QuickOption,
    .buildAlarmScreen = Alarm,
    .runEndingSlides = Slides,
    .runEndingRoll = Roll,
    .scriptNotLoaded = ScriptNotLoaded,
};

}  // namespace

// A modifiable copy of the production table. Every story call goes through it, so assigning
// another StoryCalls here redirects all of them.
StoryCalls g_StoryCalls = kProduction;
