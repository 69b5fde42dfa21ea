// Shared by the tests of the converter programs: runs of convert_game and of
// headless convVelmi, and what their streams and data folders say.
#include "tests/e2e/converter_programs.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_io.h"
#include "tools/sample_sounds.h"

namespace convtest {

// A word of a shell command line.
std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command whose streams go to out.txt and err.txt in folder.
ProgramRun Run(const std::string& command, const std::string& folder) {
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.errors = Slurp(folder + "/err.txt");
  run.output = Slurp(folder + "/out.txt");
  return run;
}

// Runs convVelmi headless in `folder` (where it writes "data"), proposing
// `game` (code page 932) through a registry store (none when game is empty);
// `prefix` goes before the program (another user's identity), `arguments`
// after it.  A `store` given is named in VELMI_REGISTRY as it is.
ProgramRun RunConverter(const std::string& folder, const std::string& game, const std::string& prefix,
                        const std::string& arguments, std::string store) {
  if (store.empty()) {
    store = folder + "/registry.txt";
    std::ofstream out(store, std::ios::binary);
    if (!game.empty()) {
      std::string windows = e2e::PlayerPath(game);
      out << "[HKEY_CURRENT_USER\\Software\\TORVAL\\QR2]\nDataDir=sz:" << windows << "\\\n";
    }
  }
  const std::string command = "cd '" + folder + "' && VELMI_HEADLESS=1 VELMI_REGISTRY='" + store + "' WINEPREFIX='" +
                              folder + "/no-wine' " + prefix + " '" CONV_VELMI "' " + arguments + " >'" + folder +
                              "/out.txt' 2>'" + folder + "/err.txt'";
  return Run(command, folder);
}

// Runs a program with its arguments (and `environment` assignments before
// it: the caller's VELMI_ variables do not reach it), its streams kept in
// `folder`.
ProgramRun RunTool(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& environment, const std::string& prefix) {
  std::string command =
      "env -u VELMI_MODULE_PATH -u VELMI_REGISTRY " + environment + " " + prefix + " " + Quoted(program);
  for (const std::string& a : arguments) command += " " + Quoted(a);
  command += " >" + Quoted(folder + "/out.txt") + " 2>" + Quoted(folder + "/err.txt");
  return Run(command, folder);
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The last summary in a program's stream, "C of T items converted, F failed
// [, P passed over][, U files not confirmed by the disk]", adds up: C + F + P
// = T.
::testing::AssertionResult SummaryAddsUp(const std::string& text) {
  const size_t at = text.rfind(" items converted, ");
  const size_t start = at == std::string::npos ? at : text.rfind(": ", at);
  int converted = 0, total = 0, failed = 0, passed = 0, length = 0;
  if (start == std::string::npos ||
      std::sscanf(text.c_str() + start + 2, "%d of %d items converted, %d failed%n", &converted, &total, &failed,
                  &length) < 3 ||
      length == 0)
    return ::testing::AssertionFailure() << "no summary in: " << text;
  // Passed over, when the summary tells it, comes next.
  int read = 0;
  if (std::sscanf(text.c_str() + start + 2 + length, ", %d passed over%n", &passed, &read) < 1 || read == 0) passed = 0;
  if (converted + failed + passed != total)
    return ::testing::AssertionFailure() << converted << " + " << failed << " + " << passed << " is not " << total;
  return ::testing::AssertionSuccess();
}

std::optional<std::string> OrdinaryUser() { return e2e::OrdinaryUserPrefix(); }

vtools::SampleTable SmallGame() {
  vtools::SampleTable table;
  table.push_back(vtools::TextFile("QR2.exe", "marker"));
  table.push_back(vtools::PictureFile("AdvData\\CG\\a.zev", {vtools::ZevVariant::Deflate, 24, 16, 16}));
  table.push_back(vtools::TextFile("AdvData\\SCRIPT\\a.mes", "script"));
  return table;
}

vtools::SampleTable GameWithSound() {
  vtools::SampleTable table = SmallGame();
  table.push_back(
      vtools::BytesFile("AdvData\\MUSIC\\000.pcm", vtools::SoundImage({vtools::SoundShape::Pcm, 440, 22050, 1, 0.2})));
  table.push_back(
      vtools::BytesFile("AdvData\\SE\\000.pcm", vtools::SoundImage({vtools::SoundShape::Wave16, 660, 22050, 1, 0.2})));
  table.push_back(vtools::BytesFile(
      "AdvData\\voice.dat", vtools::VoiceIndexFile({{"v.pcm", vtools::VoiceBody::Deflated, 500, 22050, 1, 0.2}})));
  return table;
}

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
  return found;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// What a run left in a folder.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  return names;
}

bool AnyTemporary(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) return true;
  return false;
}

// Runs a shell script in a mount namespace of its own, where it mounts a
// small disk (exit 99 when it cannot); its exit status, or none when no such
// namespace could be had (the script's error stream file was never written).
std::optional<int> RunWithOwnMounts(const std::string& script, const std::string& errFile) {
  const int raw = std::system(("unshare -m sh -c " + Quoted(script) + " 2>/dev/null").c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (status == 99 || status == 127 || (status == 1 && !fs::exists(errFile))) return std::nullopt;
  return status;
}

// The items of the stages a program's log announces ("<stage>: N items"):
// the run's total, when its walk named no file it could not take.
int StageItems(const std::string& log) {
  int items = 0;
  for (size_t start = 0, end; start < log.size(); start = end + 1) {
    end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    const size_t colon = line.rfind(": ");
    if (colon == std::string::npos) continue;
    const std::string tail = line.substr(colon + 2);
    const size_t space = tail.find(' ');
    if (space == 0 || space == std::string::npos || tail.find_first_not_of("0123456789") != space) continue;
    if (tail.compare(space, std::string::npos, " items") == 0 || tail.compare(space, std::string::npos, " item") == 0)
      items += std::stoi(tail.substr(0, space));
  }
  return items;
}

// The summary's total ("C of T items converted").
int SummaryTotal(const std::string& text) {
  const size_t at = text.rfind(" items converted, ");
  const size_t of = at == std::string::npos ? at : text.rfind(" of ", at);
  return of == std::string::npos ? -1 : std::atoi(text.c_str() + of + 4);
}

std::vector<std::string> BoxLines(const std::string& errors) {
  std::vector<std::string> lines;
  const std::string name = "convVelmi: ";
  const std::string caption = name + "\xE5\xA4\x89\xE6\x8F\x9B\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC: ";  // 変換エラー
  size_t at = errors.rfind(caption);
  if (at == std::string::npos) return lines;
  for (at += caption.size(); at < errors.size();) {
    size_t end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    lines.push_back(errors.substr(at, end - at));
    at = end + 1;
    if (errors.compare(at, name.size(), name) != 0) break;
    at += name.size();
  }
  return lines;
}

namespace {

// The counts a text shows ("N 件") added; -1 when it shows none.
int CountsShown(const std::string& text) {
  const std::string ken = " \xE4\xBB\xB6";  // " 件"
  int items = -1;
  for (size_t at = text.find(ken); at != std::string::npos; at = text.find(ken, at + ken.size())) {
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start == at) continue;
    items = std::max(items, 0) + std::stoi(text.substr(start, at - start));
  }
  return items;
}

}  // namespace

::testing::AssertionResult BoxAddsUp(const std::vector<std::string>& box) {
  if (box.empty()) return ::testing::AssertionFailure() << "no box";
  const std::string notConverted =
      "\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3"
      "\xE3\x81\x9F\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";  // 変換できなかったデータ
  // 読めなかったフォルダまたはリンク: the folders and links told apart
  const std::string places =
      "\xE8\xAA\xAD\xE3\x82\x81\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F\xE3\x83\x95"
      "\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAF\xE3\x83\xAA"
      "\xE3\x83\xB3\xE3\x82\xAF";
  // The lines of a folder or a link (フォルダの中を調べられませんでした,
  // リンク先をたどれませんでした) and of a pack whose items were converted
  // (を含まずに作成しました) stand for no item.
  const std::string noItems[] = {
      "\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xAE\xE4\xB8\xAD\xE3\x82\x92\xE8\xAA\xBF\xE3\x81\xB9",
      "\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xAF\xE5\x85\x88\xE3\x82\x92\xE3\x81\x9F\xE3\x81\xA9\xE3\x82\x8C",
      "\xE3\x82\x92\xE5\x90\xAB\xE3\x81\xBE\xE3\x81\x9A\xE3\x81\xAB\xE4\xBD\x9C\xE6\x88\x90"};
  // ディスクが確かめられなかった: files, not items
  const std::string unconfirmed =
      "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\xE3\x81\x8C\xE7\xA2\xBA\xE3\x81\x8B\xE3\x82\x81"
      "\xE3\x82\x89\xE3\x82\x8C\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xA3\xE3\x81\x9F";
  int headline = 0, shown = 0, placesHeadline = 0, placesShown = 0;
  for (size_t i = 0; i < box.size(); ++i) {
    const std::string& line = box[i];
    const size_t cut = line.find(places);
    if (line.rfind(notConverted, 0) == 0) {
      headline = CountsShown(line);
    } else if (cut == 0) {
      placesHeadline = CountsShown(line);
    } else if (Holds(line, noItems[0]) || Holds(line, noItems[1])) {
      ++placesShown;
    } else if (Holds(line, noItems[2]) || Holds(line, unconfirmed)) {
      continue;
    } else if (cut != std::string::npos) {
      // "ほか N 件、読めなかったフォルダまたはリンク K 件"
      shown += std::max(CountsShown(line.substr(0, cut)), 0);
      placesShown += CountsShown(line.substr(cut));
    } else if (i > 0 || headline > 0) {
      const int n = CountsShown(line);
      shown += n < 0 ? 1 : n;
    }
  }
  if (shown != headline) return ::testing::AssertionFailure() << shown << " items shown, " << headline << " told";
  if (placesShown < placesHeadline)
    return ::testing::AssertionFailure() << placesShown << " folders and links shown, " << placesHeadline << " told";
  return ::testing::AssertionSuccess();
}

// The files below a folder, by their paths relative to it.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory())
      files[fs::relative(entry.path(), folder).string()] = vtest::ReadBytes(entry.path().string());
  return files;
}

}  // namespace convtest
