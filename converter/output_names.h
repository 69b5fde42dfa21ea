// The names of the files the converter writes in the output's data folder:
// one table for the writers and for the start of a run that removes the
// temporary files of runs that are gone.
#pragma once

// Below the output folder.
constexpr char kOutputDataFolder[] = "\\data";

// The packs, in the data folder.
constexpr char kPicturePackName[] = "grpack.mlz";
constexpr char kScaledPicturePackName[] = "grpack_v.mlz";
constexpr char kVoicePackName[] = "voice.mlz";
constexpr const char* kPackNames[] = {kPicturePackName, kScaledPicturePackName, kVoicePackName};

// The music's and the effects' folders, in the data folder.
constexpr char kMusicFolderName[] = "bgm";
constexpr char kEffectFolderName[] = "se";
constexpr const char* kTrackFolderNames[] = {kMusicFolderName, kEffectFolderName};

// A track's name in its folder: its number in three digits (FormatString's
// "%z3"), a dot and the extension of its encoder (0: MP3, else Ogg Vorbis).
constexpr char kTrackNameFormat[] = "%z3.%s";
constexpr int kTrackNumberDigits = 3;
constexpr const char* kTrackExtensions[] = {"mp3", "ogg"};
inline const char* TrackExtension(int encoder) { return kTrackExtensions[encoder == 0 ? 0 : 1]; }
