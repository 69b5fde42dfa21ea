/*
 * Starts the converter. It refuses every argument except help, sets the converter's file profile
 * and signal handling, and runs the dialog modally. The dialog's outcome then becomes the
 * process's exit code through ExitInstance.
 */
#include "converter/app/conv_velmi_app.h"

#include <cstdio>
#include <cstring>

#include "common/file.h"
#include "converter/app/conv_velmi_dlg.h"
#include "converter/run_end.h"
#include "converter/test_hold.h"
#include "velmi_mfc.h"

namespace {

// Printed on stdout for --help or -h, after which the program ends without opening the dialog.
const char kUsage[] =
    "usage: convVelmi [--help]\n"
    "Converts the installed desktop edition of the game into the handheld data\n"
    "folder \"data\" below the current folder, through the converter's dialog: a\n"
    "window when a display is there, else the same dialog headless, which presses\n"
    "Start itself and prints the progress.\n"
    "The game's folder (the one holding QR2.exe) is the value DataDir of the key\n"
    "HKEY_CURRENT_USER\\Software\\TORVAL\\QR2, read from the registry store that\n"
    "VELMI_REGISTRY names, else from the Wine prefix ($WINEPREFIX, else ~/.wine).\n"
    "To convert a game folder of your choice from a script, use convert_game\n"
    "(convert_game --help).\n"
    "One conversion at a time writes into a folder: Start into a folder that\n"
    "another conversion is writing into is refused, headless with status 1.\n"
    "SIGINT (Ctrl+C), SIGTERM or SIGHUP during a run removes the temporary file\n"
    "being written and ends convVelmi by that signal; the files finished before\n"
    "it are new, the others are as they were.\n";

}  // namespace

BEGIN_MESSAGE_MAP(CConvVelmiApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CConvVelmiApp::CConvVelmiApp() : CWinApp("convVelmi") {}

CConvVelmiApp::~CConvVelmiApp() = default;

CConvVelmiApp ApplicationObject;

BOOL CConvVelmiApp::InitInstance() {
  // The program takes no arguments: anything else is refused before the
  // dialog starts, which headless would start a run at once.
  for (int i = 1; i < __argc; ++i) {
    // All arguments are searched for help first, so "x --help" prints the usage rather than
    // refusing x.
    if (std::strcmp(__argv[i], "--help") == 0 || std::strcmp(__argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return FALSE;
    }
  }
  if (__argc > 1) {
    // Only the first argument is named. Status 2 keeps a usage error apart from the 1 of a run
    // with failed items.
    std::fprintf(stderr, "convVelmi: unknown argument: %s (convVelmi --help tells what it does)\n", __argv[1]);
    m_exitCode = 2;
    return FALSE;
  }
  // The profile and the signal handling are in place before the dialog exists, so every file the
  // run opens, writes or leaves temporary gets the converter's behaviour and cleanup.
  SetFileProfile(FileProfile::Converter);
  EndRunsCleanlyOnSignals("convVelmi");
  AfxEnableControlContainer();
  // Lets a test hold the run at the point "box" each time the box hook fires.
  velmi_mfc::SetBoxMadeHook([] { HoldAtTestPoint("box"); });
  CConvVelmiDlg dlg;
  // The main window points at a dialog on the stack only while DoModal runs, and is cleared before
  // that dialog goes out of scope.
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // A run that left items unconverted fails the program, with or without a
  // window.
  if (dlg.HadFailures()) m_exitCode = 1;
  // The program ends with its dialog.
  return FALSE;
}

// Gives 2 for an unknown argument, 1 when the dialog reported failures, and otherwise whatever
// m_exitCode already held.
int CConvVelmiApp::ExitInstance() { return m_exitCode; }
