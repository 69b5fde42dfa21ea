// The headless host: controls live only in memory; a driver (a test, or
// the console driver) acts as the user.
#include <cstdio>
#include <utility>

#include "mfc_internal.h"
#include "velmi_platform.h"

namespace velmi_mfc {

namespace {

Driver g_driver;
// The display of the dialog's window was lost: the dialog goes on here, and
// what its window would have shown is told on the streams.
bool g_windowLost = false;
std::function<int(const MessageBoxCall&)> g_answer;
std::vector<MessageBoxCall> g_boxes;
std::function<bool(const std::string&, std::string*)> g_folder;
bool g_console = false;
bool g_consoleFailed = false;

void Print(const std::string& sjis) {
  std::printf("%s\n", SjisToUtf8(sjis).c_str());
  std::fflush(stdout);
}

Window* Control(HWND dialog, int id) {
  Window* d = FromHwnd(dialog);
  if (!d) return nullptr;
  return id == 0 ? d : d->Child(id);
}

// The console driver: press the default button and follow the run.
void ConsoleDriver(HeadlessDialog& d) {
  Window* dialog = FromHwnd(d.Handle());
  Window* button = nullptr;
  for (auto& c : dialog->children)
    if (c->kind == VelmiControlKind::DefPushButton) button = c.get();
  if (!button) return;
  d.Click(button->id);
  // Enabled right after the press: refused.  Else follow until it is back.
  if (button->Enabled()) g_consoleFailed = true;
  while (!d.Ended() && !button->Enabled()) {
    Sleep(100);
    d.Tick();
  }
}

// The line's head of the program's own lines, as the player's: its name.
std::string ProgramPrefix() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pszAppName && *app->m_pszAppName ? std::string(app->m_pszAppName) + ": " : std::string();
}

// Closes the dialog as its close box does.  A dialog that stays after its
// close until something it follows has ended (a conversion run) goes on
// with its timer, as in a window, until it ends.
void CloseAndFollow(Window* dialog) {
  HeadlessDialog h(ToHwnd(dialog));
  if (!dialog->ended) h.Close();
  while (!dialog->ended && !dialog->timers.empty()) {
    Sleep(100);
    h.Tick();
  }
  if (!dialog->ended) {  // the dialog refused to close: nobody is there to close it
    dialog->ended = true;
    dialog->result = IDCANCEL;
  }
}

class Headless final : public Host {
 public:
  void Create(Window*) override {}
  void Run(Window* dialog) override {
    Driver driver = std::move(g_driver);
    g_driver = nullptr;
    g_console = !driver;
    if (!driver) driver = ConsoleDriver;
    HeadlessDialog h(ToHwnd(dialog));
    driver(h);
    CloseAndFollow(dialog);
    g_console = false;
  }
  void Destroy(Window*) override {}
  void Changed(Window* w, Change what) override {
    // On a terminal every new text shows; a log gets the dialog's own
    // progress lines (ConsoleProgressLine) instead of one line a tick.
    if (g_console && what == Change::Text && w->kind == VelmiControlKind::Label && !w->isDialog && !w->text.empty() &&
        VelmiStreamIsTerminal(1))
      Print(w->text);
  }
  void Ended(Window*) override {}
  void TimerSet(Window*, UINT_PTR, UINT) override {}
  void TimerKilled(Window*, UINT_PTR) override {}
  int MessageBox(Window*, const MessageBoxCall& call) override {
    g_boxes.push_back(call);
    if (g_console || g_windowLost) {
      // A warning or an error is what went wrong: said once, where errors go.
      const UINT icon = call.type & 0xF0;
      if (icon == MB_ICONWARNING || icon == MB_ICONERROR) {
        g_consoleFailed = true;
        // Every line starts with the program's name, as the player's do.
        const std::string name = ProgramPrefix();
        std::string lines = name + SjisToUtf8(call.caption) + ": ";
        for (char c : call.utf8) lines += c == '\n' ? "\n" + name : std::string(1, c);
        std::fprintf(stderr, "%s\n", lines.c_str());
      } else {
        std::printf("[%s] %s\n", SjisToUtf8(call.caption).c_str(), call.utf8.c_str());
        std::fflush(stdout);
      }
    }
    return g_answer ? g_answer(call) : IDOK;
  }
  bool BrowseFolder(Window*, const std::string& title, std::string* path) override {
    return g_folder ? g_folder(title, path) : false;
  }
};

}  // namespace

Host& HeadlessHost() {
  static Headless host;
  return host;
}

void SetHeadlessDriver(Driver driver) { g_driver = std::move(driver); }
void SetMessageBoxAnswer(std::function<int(const MessageBoxCall&)> answer) { g_answer = std::move(answer); }
std::vector<MessageBoxCall> TakeMessageBoxLog() { return std::exchange(g_boxes, {}); }
bool ConsoleRunFailed() { return g_consoleFailed; }
void ConsoleReport(const std::string& text) {
  if (!g_console) return;
  g_consoleFailed = true;
  std::fprintf(stderr, "%s\n", SjisToUtf8(text).c_str());
}
void ConsoleReportUtf8(const std::string& utf8) {
  if (!g_console) return;
  g_consoleFailed = true;
  std::fprintf(stderr, "%s\n", utf8.c_str());
}
void ReportUtf8(const std::string& utf8) {
  if (g_console)
    ConsoleReportUtf8(utf8);
  else if (InWindow() || g_windowLost)
    std::fprintf(stderr, "%s\n", utf8.c_str());
}
void ConsoleSay(const std::string& text) {
  if (g_console || g_windowLost || InWindow()) Print(text);
}
void ConsoleProgressLine(const std::string& utf8) {
  if (!g_console || VelmiStreamIsTerminal(1)) return;
  std::printf("%s\n", utf8.c_str());
  std::fflush(stdout);
}
void SayDisplayLost(const std::string& display, bool dialogWentOn) {
  std::fprintf(stderr, "%sthe display %s was lost%s\n", ProgramPrefix().c_str(),
               display.empty() ? "of the window" : display.c_str(),
               dialogWentOn ? ": the dialog went on without a window and was closed as at a close of its window" : "");
  std::fflush(stderr);
  g_consoleFailed = true;
}
void GoOnWithoutWindow() { g_windowLost = true; }
void EndWithoutWindow(Window* dialog, const std::string& display) {
  g_windowLost = true;
  CloseAndFollow(dialog);
  SayDisplayLost(display, true);
}
void SetFolderAnswer(std::function<bool(const std::string&, std::string*)> answer) { g_folder = std::move(answer); }

CWnd* HeadlessDialog::Window() const { return CWnd::FromHandle(m_dialog); }
bool HeadlessDialog::Exists(int id) const { return Control(m_dialog, id) != nullptr; }

std::string HeadlessDialog::Text(int id) const {
  auto* w = Control(m_dialog, id);
  return w ? w->text : std::string();
}

bool HeadlessDialog::IsEnabled(int id) const {
  auto* w = Control(m_dialog, id);
  return w && w->Enabled();
}

int HeadlessDialog::Check(int id) const {
  auto* w = Control(m_dialog, id);
  return w ? w->check : 0;
}

int HeadlessDialog::Selection(int id) const {
  auto* w = Control(m_dialog, id);
  return w ? w->selection : -1;
}

std::vector<std::string> HeadlessDialog::Items(int id) const {
  auto* w = Control(m_dialog, id);
  return w ? w->items : std::vector<std::string>();
}

DWORD HeadlessDialog::Style(int id) const {
  auto* w = Control(m_dialog, id);
  return w ? w->style : 0;
}

RECT HeadlessDialog::Position(int id) const {
  auto* w = Control(m_dialog, id);
  return w ? RECT{w->x, w->y, w->cx, w->cy} : RECT{0, 0, 0, 0};
}

void HeadlessDialog::Click(int id) {
  velmi_mfc::Window* w = Control(m_dialog, id);
  if (!w || !w->Enabled() || w->Dialog()->ended) return;
  if (w->kind == VelmiControlKind::CheckBox) {
    w->check = w->check ? 0 : 1;
  } else if (w->kind == VelmiControlKind::RadioButton) {
    // The radio group runs from the control that starts it to the next one.
    auto& all = w->parent->children;
    size_t at = 0;
    while (all[at].get() != w) ++at;
    size_t first = at;
    while (first > 0 && !(all[first]->style & WS_GROUP)) --first;
    for (size_t i = first; i < all.size(); ++i) {
      if (i > first && (all[i]->style & WS_GROUP)) break;
      if (all[i]->kind == VelmiControlKind::RadioButton) all[i]->check = all[i].get() == w ? 1 : 0;
    }
  }
  UserClicked(w);
}

void HeadlessDialog::Select(int id, int index) {
  if (velmi_mfc::Window* w = Control(m_dialog, id)) UserSelected(w, index);
}

void HeadlessDialog::Tick() {
  velmi_mfc::Window* d = FromHwnd(m_dialog);
  if (!d) return;
  std::vector<UINT_PTR> ids;
  for (auto& [id, ms] : d->timers) ids.push_back(id);
  for (UINT_PTR id : ids) DeliverTimer(d, id);
}

bool HeadlessDialog::HasTimer(UINT_PTR id) const {
  velmi_mfc::Window* d = FromHwnd(m_dialog);
  return d && d->timers.count(id);
}

void HeadlessDialog::DropFiles(int id, const std::vector<std::string>& paths) {
  if (velmi_mfc::Window* w = Control(m_dialog, id)) UserDropped(w, paths);
}

void HeadlessDialog::SystemCommand(UINT command) { Send(WM_SYSCOMMAND, command, 0); }

void HeadlessDialog::SetIconic(bool iconic) {
  if (velmi_mfc::Window* d = FromHwnd(m_dialog)) d->iconic = iconic;
}

std::vector<std::pair<UINT, std::string>> HeadlessDialog::SystemMenu() const {
  velmi_mfc::Window* d = FromHwnd(m_dialog);
  return d ? d->sysMenu : std::vector<std::pair<UINT, std::string>>();
}

LRESULT HeadlessDialog::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = Window();
  return w ? w->SendMessage(message, wParam, lParam) : 0;
}

void HeadlessDialog::Close() { SystemCommand(SC_CLOSE); }

bool HeadlessDialog::Ended() const {
  velmi_mfc::Window* d = FromHwnd(m_dialog);
  return !d || d->ended;
}

}  // namespace velmi_mfc
