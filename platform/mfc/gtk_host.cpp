// The GTK 3 host: a real window laid out from the dialog template.  Texts
// are converted from code page 932 to UTF-8 here and nowhere else.  Win32
// does not notify a dialog of changes that its own code makes, so every
// change from code runs with the widgets' signals blocked.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <thread>

#include "mfc_internal.h"

namespace velmi_mfc {

namespace {

struct HostDialog {
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  GtkWidget* menu = nullptr;
  std::map<Window*, GtkWidget*> widgets;
  std::map<UINT_PTR, guint> timers;
  int blocked = 0;
  GdkPixbuf* icon = nullptr;
  GtkWidget* box = nullptr;    // a box or folder chooser open over the dialog
  bool closeAfterBox = false;  // the dialog was closed while it was open
};

// The loss of the display: Xlib calls its I/O error handler when the
// connection breaks (the X server stopped), then its exit handler, whose
// default (and GDK's I/O error handler) ends the process at once.  Nothing
// of the toolkit may run after it: what was under way when the connection
// broke (a frame being drawn) would go on on a connection whose buffers
// Xlib has dropped.  So the I/O error handler only notes the loss, and the
// exit handler (called with the display unlocked) goes on at the innermost
// jump point of the host's, jumping over the frames under it.
//
// A jump skips the destructors of the frames it crosses, so none of ours
// may hold one (or a lock, or a Blocker) when the toolkit is called: every
// call of the toolkit from a frame of ours runs at a jump point of its own
// (Watched), or in a loop of the host's (the dialog's, a box's), and what
// it needs that has a destructor (a text converted for the toolkit) is made
// before that point.  The frames a jump crosses are then the toolkit's,
// Xlib's and callbacks of ours that hold nothing to release.  A frame of
// ours that comes back from a loss calls the toolkit no more; a callback of
// ours that comes back to the toolkit after a loss under it jumps instead
// (LeaveIfDisplayLost).  From there on the dialog goes on headless
// (EndWithoutWindow).
bool g_displayLost = false;
char g_lostDisplayName[256] = "";
std::jmp_buf* g_goOn = nullptr;  // the innermost jump point of the host's, when one is set

int NoteBrokenConnection(Display* display) {
  if (!g_displayLost) {
    const char* name = DisplayString(display);
    std::snprintf(g_lostDisplayName, sizeof g_lostDisplayName, "%s", name ? name : "");
  }
  g_displayLost = true;
  // From here on a box, or the summary, is told on the streams.
  GoOnWithoutWindow();
  return 0;
}

// The loss with no dialog up (the toolkit starting, a dialog being made or
// shown, or one that has ended) and none of the host's running: there is
// no run to finish, and the program ends at once.
[[noreturn]] void EndWithNoDialogUp() {
  SayDisplayLost(g_lostDisplayName, false);
  std::fflush(nullptr);
  _exit(1);
}

void GoOnAfterBrokenConnection(Display*, void*) {
  if (g_goOn) std::longjmp(*g_goOn, 1);
  EndWithNoDialogUp();
}

// The end of a callback of ours that the toolkit called: when the display
// was lost under it (in a box's loop, or in a call of the toolkit that
// came back), the toolkit's frames that would go on are jumped over too.
void LeaveIfDisplayLost() {
  if (g_displayLost && g_goOn) std::longjmp(*g_goOn, 1);
}

// Runs `calls`, calls of the toolkit, at a jump point of its own: a loss
// of the display in them ends them here.  True when the display is still
// there; after a loss `calls` is not run at all.  The frames a jump to here
// crosses are the toolkit's and those of `calls` (a lambda capturing by
// reference) and of the helpers it calls, which make no object with a
// destructor.
template <typename Calls>
bool Watched(Calls calls) {
  if (g_displayLost) return false;
  std::jmp_buf here;
  std::jmp_buf* const outer = g_goOn;
  if (setjmp(here) == 0) {
    g_goOn = &here;
    calls();
  }
  g_goOn = outer;
  return !g_displayLost;
}

void WatchForLostDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(NoteBrokenConnection);
  XSetIOErrorExitHandler(GDK_DISPLAY_XDISPLAY(display), GoOnAfterBrokenConnection, nullptr);
}

// The dialogs the host has made, for the event handler.
std::vector<HostDialog*>& ShownDialogs() {
  static std::vector<HostDialog*> shown;
  return shown;
}

// Gives a window the keyboard focus: with no window manager nothing else
// does, and the keys would reach it only while the pointer is over it.
void TakeFocus(GtkWidget* window) { gtk_window_present(GTK_WINDOW(window)); }

// GTK gives a window under a box's grab no close: a close of the dialog
// while its box is open closes the box, and the dialog is closed once the
// code that opened the box has gone on.
void HandleEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE) {
    for (HostDialog* g : ShownDialogs()) {
      if (!g->box || event->any.window != gtk_widget_get_window(g->window)) continue;
      g->closeAfterBox = true;
      gtk_dialog_response(GTK_DIALOG(g->box), GTK_RESPONSE_DELETE_EVENT);
      LeaveIfDisplayLost();
      return;
    }
  }
  gtk_main_do_event(event);
  LeaveIfDisplayLost();
}

// A box minimised anyway (openbox offers it whatever the hints say, and
// takes the dialog under it along): the dialog and the box come back at
// once, as nothing else would bring them back without a panel.
gboolean OnBoxState(GtkWidget* box, GdkEventWindowState* event, gpointer dialogWindow) {
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
    if (dialogWindow) gtk_window_deiconify(GTK_WINDOW(dialogWindow));
    gtk_window_deiconify(GTK_WINDOW(box));
  }
  return FALSE;
}

void (*g_boxMade)() = nullptr;

// Runs a box or a folder chooser over its dialog, with the focus, which
// goes back to the dialog afterwards, until it is answered or closed, or the
// display is lost (GTK_RESPONSE_NONE).  The box's loop runs at the jump
// point of this frame, as everything of the box does from its realize on.
int RunOver(HostDialog* g, GtkWidget* box) {
  struct Answer {
    int response = GTK_RESPONSE_NONE;
    bool given = false;
  } answer;
  if (g_boxMade) g_boxMade();
  const bool stayed = Watched([&] {
    const gulong responded =
        g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                           auto* a = static_cast<Answer*>(data);
                           a->response = response;
                           a->given = true;
                         }),
                         &answer);
    // A close of the box answers it (GtkDialog's own handler, first, gives
    // GTK_RESPONSE_DELETE_EVENT); the box stays for its caller to destroy.
    const gulong kept = g_signal_connect(box, "delete-event", G_CALLBACK(gtk_true), nullptr);
    // The window manager is asked to offer only moving, closing and (the
    // folder chooser) resizing the box: a minimised box would take the
    // dialog with it.
    gtk_widget_realize(box);
    if (GdkWindow* boxWindow = gtk_widget_get_window(box))
      gdk_window_set_functions(boxWindow,
                               GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE |
                                             (gtk_window_get_resizable(GTK_WINDOW(box)) ? GDK_FUNC_RESIZE : 0)));
    const gulong restored =
        g_signal_connect(box, "window-state-event", G_CALLBACK(OnBoxState), g ? g->window : nullptr);
    gtk_window_set_modal(GTK_WINDOW(box), TRUE);
    gtk_widget_show_all(box);
    TakeFocus(box);
    if (g) g->box = box;
    while (!answer.given && !g_displayLost) gtk_main_iteration();
    if (g_displayLost) return;
    if (g) g->box = nullptr;
    g_signal_handler_disconnect(box, responded);
    g_signal_handler_disconnect(box, kept);
    g_signal_handler_disconnect(box, restored);
    if (g) TakeFocus(g->window);
  });
  if (g) g->box = nullptr;
  return stayed ? answer.response : GTK_RESPONSE_NONE;
}

struct Blocker {
  explicit Blocker(HostDialog* g) : g(g) { ++g->blocked; }
  ~Blocker() { --g->blocked; }
  HostDialog* g;
};

HostDialog* Of(Window* w) { return w ? static_cast<HostDialog*>(w->Dialog()->hostData) : nullptr; }

std::string Utf8(const std::string& sjis) { return SjisToUtf8(sjis); }

// "参照(&F)" -> "参照(_F)"; a '_' of the text is doubled.
std::string GtkMnemonic(const std::string& sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = (unsigned char)sjis[i];
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < sjis.size()) {
      out += sjis[i];
      out += sjis[++i];
    } else if (c == '&') {
      if (i + 1 < sjis.size() && sjis[i + 1] == '&')
        out += sjis[++i];
      else
        out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += sjis[i];
    }
  }
  return Utf8(out);
}

std::string StripUnderscores(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '_') {
      if (p[1] == '_') out += *++p;
      continue;
    }
    out += *p;
  }
  return out;
}

void ApplyCss() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "* { font-family: \"IPAPGothic\", \"IPAGothic\", \"Noto Sans CJK JP\", sans-serif;"
                                  "    font-size: 9pt; }"
                                  "button, entry, combobox button { min-height: 0; padding: 1px 4px; }"
                                  "frame > border { border-radius: 2px; }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void OnClicked(GtkButton*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  HostDialog* g = Of(w);
  if (!g || g->blocked) return;
  UserClicked(w);
  LeaveIfDisplayLost();
}

void OnToggled(GtkToggleButton* button, gpointer data) {
  auto* w = static_cast<Window*>(data);
  HostDialog* g = Of(w);
  if (!g || g->blocked) return;
  bool active = gtk_toggle_button_get_active(button);
  if (w->kind == VelmiControlKind::RadioButton) {
    // The group's other buttons follow in the model; only the newly active
    // one notifies, as a clicked radio button does.
    for (auto& [other, widget] : g->widgets)
      if (other->kind == VelmiControlKind::RadioButton && GTK_IS_TOGGLE_BUTTON(widget))
        other->check = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? 1 : 0;
    if (!active) return;
  } else {
    w->check = active ? 1 : 0;
  }
  UserClicked(w);
  LeaveIfDisplayLost();
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
  auto* w = static_cast<Window*>(data);
  HostDialog* g = Of(w);
  if (!g || g->blocked) return;
  UserSelected(w, gtk_combo_box_get_active(combo));
  LeaveIfDisplayLost();
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* dialog = static_cast<Window*>(data);
  if (!dialog->ended) CWnd::FromHandle(ToHwnd(dialog))->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  LeaveIfDisplayLost();
  return TRUE;  // the window goes when the dialog ends
}

// Escape closes a dialog as its Cancel does: the dialog manager turns the
// key into the command IDCANCEL, which the dialog's OnCancel answers.  Key
// events reach the window before the widget that has the focus.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* dialog = static_cast<Window*>(data);
  if (event->keyval != GDK_KEY_Escape || dialog->ended) return FALSE;
  CWnd::FromHandle(ToHwnd(dialog))->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  LeaveIfDisplayLost();
  return TRUE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<Window*>(data)->iconic = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void OnMenuItem(GtkMenuItem* item, gpointer data) {
  auto* dialog = static_cast<Window*>(data);
  UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "velmi-command"));
  if (!dialog->ended) CWnd::FromHandle(ToHwnd(dialog))->SendMessage(WM_SYSCOMMAND, id, 0);
  LeaveIfDisplayLost();
}

// GTK cannot add to the window manager's menu: the system menu's own items
// open from a right click on the dialog.
gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* dialog = static_cast<Window*>(data);
  HostDialog* g = Of(dialog);
  if (event->type != GDK_BUTTON_PRESS || event->button != 3 || !g || !g->menu) return FALSE;
  gtk_menu_popup_at_pointer(GTK_MENU(g->menu), reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

// The drop is finished by GTK itself (GTK_DEST_DEFAULT_ALL); the entry's own
// handler, which would take the data as text and finish it a second time as
// failed, is kept out.
void OnDragData(GtkWidget* widget, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer user) {
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto* w = static_cast<Window*>(user);
  {
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) {
        if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
          paths.push_back(LayerPathFromLinux(file));
          g_free(file);
        }
      }
      g_strfreev(uris);
    }
    if (!paths.empty()) UserDropped(w, paths);
  }  // the paths are gone before a jump
  LeaveIfDisplayLost();
}

gboolean OnTimer(gpointer data) {
  auto* t = static_cast<std::pair<Window*, UINT_PTR>*>(data);
  DeliverTimer(t->first, t->second);
  LeaveIfDisplayLost();
  return G_SOURCE_CONTINUE;
}

void FreeTimer(gpointer data) { delete static_cast<std::pair<Window*, UINT_PTR>*>(data); }

GdkPixbuf* PixbufOf(HICON icon) {
  const VelmiIconImage* img = IconImage(icon);
  if (!img || img->width <= 0 || img->height <= 0) return nullptr;
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, img->width, img->height);
  guchar* px = gdk_pixbuf_get_pixels(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      DWORD c = img->pixels[y * img->width + x];
      guchar* o = px + y * stride + x * 4;
      o[0] = guchar(c >> 16);
      o[1] = guchar(c >> 8);
      o[2] = guchar(c);
      o[3] = guchar(c >> 24);
    }
  return p;
}

// A window's text as its widget shows it (UTF-8): a button's with its
// mnemonic as GTK marks it, a frame's or a label's without one.  Texts are
// made before the toolkit is called (Watched), and handed to it made.
std::string ShownText(const Window* w) {
  if (w->isDialog) return Utf8(w->text);
  switch (w->kind) {
    case VelmiControlKind::PushButton:
    case VelmiControlKind::DefPushButton:
    case VelmiControlKind::CheckBox:
    case VelmiControlKind::RadioButton:
      return GtkMnemonic(w->text);
    case VelmiControlKind::GroupBox:
    case VelmiControlKind::Label:
      return Utf8(WithoutMnemonic(w->text));
    default:
      return Utf8(w->text);
  }
}

// The items of a list as its widget shows them.
std::vector<std::string> ShownItems(const Window* w) {
  std::vector<std::string> items;
  for (const std::string& item : w->items) items.push_back(Utf8(item));
  return items;
}

// The system menu's items (`labels`, their texts as shown) in a new menu.
void RebuildMenu(Window* dialog, HostDialog* g, const std::vector<std::string>& labels) {
  if (g->menu) gtk_widget_destroy(g->menu);
  g->menu = gtk_menu_new();
  gtk_menu_attach_to_widget(GTK_MENU(g->menu), g->window, nullptr);
  for (size_t i = 0; i < dialog->sysMenu.size() && i < labels.size(); ++i) {
    const UINT id = dialog->sysMenu[i].first;
    GtkWidget* item = id == 0 ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_mnemonic(labels[i].c_str());
    if (id) {
      g_object_set_data(G_OBJECT(item), "velmi-command", GUINT_TO_POINTER(id));
      g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), dialog);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(g->menu), item);
  }
  gtk_widget_show_all(g->menu);
}

// The widget of a control, with its text and items as shown.
GtkWidget* MakeWidget(Window* w, GSList** radioGroup, const std::string& text, const std::vector<std::string>& items) {
  GtkWidget* widget = nullptr;
  switch (w->kind) {
    case VelmiControlKind::PushButton:
    case VelmiControlKind::DefPushButton:
      widget = gtk_button_new_with_mnemonic(text.c_str());
      g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), w);
      break;
    case VelmiControlKind::CheckBox:
      widget = gtk_check_button_new_with_mnemonic(text.c_str());
      g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), w);
      break;
    case VelmiControlKind::RadioButton:
      if (w->style & WS_GROUP) *radioGroup = nullptr;
      widget = gtk_radio_button_new_with_mnemonic(*radioGroup, text.c_str());
      *radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget));
      g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), w);
      break;
    case VelmiControlKind::GroupBox:
      widget = gtk_frame_new(text.c_str());
      break;
    case VelmiControlKind::Label:
      widget = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
      break;
    case VelmiControlKind::Edit:
      widget = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
      gtk_editable_set_editable(GTK_EDITABLE(widget), (w->style & ES_READONLY) == 0);
      if (w->exStyle & WS_EX_ACCEPTFILES) {
        gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_add_uri_targets(widget);
        g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDragData), w);
      }
      break;
    case VelmiControlKind::ComboList:
      widget = gtk_combo_box_text_new();
      for (const std::string& item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), item.c_str());
      gtk_combo_box_set_active(GTK_COMBO_BOX(widget), w->selection);
      g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), w);
      break;
  }
  // A combo's template height is that of its open list.
  int cy = w->kind == VelmiControlKind::ComboList ? 14 : w->cy;
  gtk_widget_set_size_request(widget, w->cx ? DuToPixelsX(w->cx) : -1, w->cx ? DuToPixelsY(cy) : -1);
  gtk_widget_set_sensitive(widget, w->Enabled());
  return widget;
}

// Shows a change of a window on its widget; `text` is its text as shown.
void Apply(Window* w, GtkWidget* widget, Change what, const std::string& text) {
  switch (what) {
    case Change::Text:
      if (GTK_IS_WINDOW(widget)) {
        gtk_window_set_title(GTK_WINDOW(widget), text.c_str());
      } else if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
      } else if (GTK_IS_BUTTON(widget)) {
        gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
      } else if (GTK_IS_FRAME(widget)) {
        gtk_frame_set_label(GTK_FRAME(widget), text.c_str());
      } else if (GTK_IS_LABEL(widget)) {
        gtk_label_set_text(GTK_LABEL(widget), text.c_str());
      }
      break;
    case Change::Check:
      if (GTK_IS_TOGGLE_BUTTON(widget)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), w->check != 0);
      break;
    case Change::Selection:
      if (GTK_IS_COMBO_BOX(widget)) gtk_combo_box_set_active(GTK_COMBO_BOX(widget), w->selection);
      break;
    case Change::Style:
      gtk_widget_set_sensitive(widget, w->Enabled());
      break;
    default:
      break;
  }
}

class GtkHostImpl final : public Host {
 public:
  void Create(Window* dialog) override {
    auto* g = new HostDialog;
    dialog->hostData = g;
    Blocker block(g);
    const std::string title = ShownText(dialog);
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> items;
    for (auto& c : dialog->children) {
      texts.push_back(ShownText(c.get()));
      items.push_back(ShownItems(c.get()));
    }
    Watched([&] {
      ApplyCss();
      g->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(g->window), title.c_str());
      gtk_window_set_resizable(GTK_WINDOW(g->window), FALSE);
      g->fixed = gtk_fixed_new();
      gtk_widget_set_size_request(g->fixed, DuToPixelsX(dialog->cx), DuToPixelsY(dialog->cy));
      gtk_container_add(GTK_CONTAINER(g->window), g->fixed);
      g->widgets[dialog] = g->window;
      GSList* group = nullptr;
      for (size_t i = 0; i < dialog->children.size(); ++i) {
        Window* c = dialog->children[i].get();
        GtkWidget* widget = MakeWidget(c, &group, texts[i], items[i]);
        gtk_fixed_put(GTK_FIXED(g->fixed), widget, DuToPixelsX(c->x), DuToPixelsY(c->y));
        g->widgets[c] = widget;
      }
      gtk_widget_add_events(g->window, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(g->window, "delete-event", G_CALLBACK(OnDelete), dialog);
      g_signal_connect(g->window, "window-state-event", G_CALLBACK(OnWindowState), dialog);
      g_signal_connect(g->window, "button-press-event", G_CALLBACK(OnButtonPress), dialog);
      g_signal_connect(g->window, "key-press-event", G_CALLBACK(OnKeyPress), dialog);
    });
    // Lost while a dialog of the host's runs, this one goes on headless from
    // its Run, as that one does; with none running the program ends.
    if (g_displayLost && !g_goOn) EndWithNoDialogUp();
    ShownDialogs().push_back(g);
  }

  void Run(Window* dialog) override {
    HostDialog* g = Of(dialog);
    Watched([&] {
      gtk_widget_show_all(g->window);
      TakeFocus(g->window);
    });
    if (g_displayLost && !g_goOn) EndWithNoDialogUp();
    if (g_shown && !g_displayLost) {
      ShownHook hook = std::move(g_shown);
      g_shown = nullptr;
      ToolkitPump(300);
      if (!dialog->ended && !g_displayLost) hook(ToHwnd(dialog));
    }
    // The dialog's loop, at the jump point of this frame, which holds
    // nothing to release.
    std::jmp_buf here;
    std::jmp_buf* const outer = g_goOn;
    for (;;) {
      if (setjmp(here) == 0) {
        g_goOn = &here;
        if (!g_displayLost && !dialog->ended) gtk_main_iteration();
      }
      g_goOn = outer;
      if (g_displayLost) {
        EndWithoutWindow(dialog, g_lostDisplayName);
        return;
      }
      if (dialog->ended) return;
      if (g->closeAfterBox && !g->box) {
        g->closeAfterBox = false;
        CWnd::FromHandle(ToHwnd(dialog))->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      }
    }
  }

  void Destroy(Window* dialog) override {
    HostDialog* g = Of(dialog);
    if (!g) return;
    std::erase(ShownDialogs(), g);
    // After a loss the widgets and the timers, on a connection that broke
    // and in a loop that runs no more, are left alone.
    const bool lostBefore = g_displayLost;
    Watched([&] {
      for (auto& [id, source] : g->timers) g_source_remove(source);
      if (g->menu) gtk_widget_destroy(g->menu);
      gtk_widget_destroy(g->window);
      if (g->icon) g_object_unref(g->icon);
    });
    delete g;
    dialog->hostData = nullptr;
    Watched([] {
      while (!g_displayLost && gtk_events_pending()) gtk_main_iteration();
    });
    if (g_displayLost && !lostBefore && !g_goOn) EndWithNoDialogUp();
  }

  void Changed(Window* w, Change what) override {
    HostDialog* g = Of(w);
    if (!g || g_displayLost) return;
    Blocker block(g);
    if (what == Change::Menu) {
      std::vector<std::string> labels;
      for (auto& [id, text] : w->Dialog()->sysMenu) labels.push_back(id ? GtkMnemonic(text) : std::string());
      Watched([&] { RebuildMenu(w->Dialog(), g, labels); });
      return;
    }
    if (what == Change::Icon) {
      const HICON icon = w->icons[1] ? w->icons[1] : w->icons[0];
      Watched([&] {
        if (g->icon) g_object_unref(g->icon);
        g->icon = icon ? PixbufOf(icon) : nullptr;
        gtk_window_set_icon(GTK_WINDOW(g->window), g->icon);
      });
      return;
    }
    auto it = g->widgets.find(w);
    if (it == g->widgets.end()) return;
    const std::string text = what == Change::Text ? ShownText(w) : std::string();
    Watched([&] { Apply(w, it->second, what, text); });
  }

  void Ended(Window*) override {}

  void TimerSet(Window* dialog, UINT_PTR id, UINT ms) override {
    HostDialog* g = Of(dialog);
    if (!g || g_displayLost) return;
    TimerKilled(dialog, id);
    g->timers[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, ms ? ms : 1, OnTimer,
                                       new std::pair<Window*, UINT_PTR>(dialog, id), FreeTimer);
  }

  void TimerKilled(Window* dialog, UINT_PTR id) override {
    HostDialog* g = Of(dialog);
    if (!g || g_displayLost) return;
    auto it = g->timers.find(id);
    if (it == g->timers.end()) return;
    g_source_remove(it->second);
    g->timers.erase(it);
  }

  int MessageBox(Window* owner, const MessageBoxCall& call) override {
    HostDialog* g = Of(owner);
    const UINT type = call.type;
    GtkMessageType kind = GTK_MESSAGE_INFO;
    switch (type & 0xF0) {
      case 0x10:
        kind = GTK_MESSAGE_ERROR;
        break;
      case 0x20:
        kind = GTK_MESSAGE_QUESTION;
        break;
      case 0x30:
        kind = GTK_MESSAGE_WARNING;
        break;
      default:
        break;
    }
    GtkButtonsType buttons = (type & 0xF) == MB_OKCANCEL ? GTK_BUTTONS_OK_CANCEL
                             : (type & 0xF) == MB_YESNO  ? GTK_BUTTONS_YES_NO
                                                         : GTK_BUTTONS_OK;
    const std::string caption = Utf8(call.caption);
    GtkWidget* box = nullptr;
    Watched([&] {
      box = gtk_message_dialog_new(g ? GTK_WINDOW(g->window) : nullptr, GTK_DIALOG_MODAL, kind, buttons, "%s",
                                   call.utf8.c_str());
      gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    });
    int r = GTK_RESPONSE_OK;
    if (g_displayLost) {
      r = GTK_RESPONSE_NONE;
    } else if (g_boxShown) {
      // A test looks at the box as drawn, then it closes as if OK were pressed.
      Watched([&] { gtk_widget_show_all(box); });
      g_openBox = box;
      ToolkitPump(300);
      if (!g_displayLost) {
        gchar* shown = nullptr;
        g_object_get(box, "text", &shown, nullptr);
        const std::string title = gtk_window_get_title(GTK_WINDOW(box)), text = shown ? shown : "";
        g_free(shown);
        g_boxShown(title, text);
      }
      g_openBox = nullptr;
    } else {
      r = RunOver(g, box);
    }
    // Lost before the box was answered: nobody saw it, and it is told as a
    // run without a window tells it.
    if (g_displayLost) return HeadlessHost().MessageBox(owner, call);
    Watched([&] { gtk_widget_destroy(box); });
    switch (r) {
      case GTK_RESPONSE_YES:
        return IDYES;
      case GTK_RESPONSE_NO:
        return IDNO;
      case GTK_RESPONSE_OK:
        return IDOK;
      default:
        return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }
  }

  bool BrowseFolder(Window* owner, const std::string& title, std::string* path) override {
    HostDialog* g = Of(owner);
    const std::string shownTitle = Utf8(title), cancel = Utf8("\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b");
    GtkWidget* chooser = nullptr;
    Watched([&] {
      chooser = gtk_file_chooser_dialog_new(shownTitle.c_str(), g ? GTK_WINDOW(g->window) : nullptr,
                                            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, cancel.c_str(), GTK_RESPONSE_CANCEL,
                                            "OK", GTK_RESPONSE_ACCEPT, nullptr);
    });
    const int response = g_displayLost ? GTK_RESPONSE_NONE : RunOver(g, chooser);
    gchar* file = nullptr;
    if (response == GTK_RESPONSE_ACCEPT)
      Watched([&] { file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)); });
    if (g_displayLost) return false;
    const bool picked = file != nullptr;
    if (file) {
      *path = LayerPathFromLinux(file);
      g_free(file);
    }
    Watched([&] { gtk_widget_destroy(chooser); });
    return picked;
  }

  static ShownHook g_shown;
  static BoxShownHook g_boxShown;
  static GtkWidget* g_openBox;
};

ShownHook GtkHostImpl::g_shown;
BoxShownHook GtkHostImpl::g_boxShown;
GtkWidget* GtkHostImpl::g_openBox = nullptr;

}  // namespace

Host* GtkHost() {
  static int state = 0;  // 0 untried, 1 ready, -1 no display
  if (state == 0) {
    state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    if (state > 0) {
      gdk_event_handler_set(HandleEvent, nullptr, nullptr);
      WatchForLostDisplay();
    }
  }
  // Once the display is lost the toolkit is stopped for good: no GLib or
  // GTK function runs again.  The host is given out no more (every dialog
  // goes on in the headless host), the frames of ours that were in the
  // toolkit come back through their jump points without another call of
  // it, its frames under them are jumped over, and each call of the host
  // made through a reference kept from before (a dialog's end: Destroy,
  // TimerKilled) sees the loss and leaves the toolkit alone.
  if (state < 0 || g_displayLost) return nullptr;
  static GtkHostImpl host;
  return &host;
}

void SetShownHook(ShownHook hook) { GtkHostImpl::g_shown = std::move(hook); }
void SetBoxShownHook(BoxShownHook hook) { GtkHostImpl::g_boxShown = std::move(hook); }
void SetBoxMadeHook(void (*hook)()) { g_boxMade = hook; }

bool ToolkitWidgetText(HWND dialog, int id, std::string* utf8) {
  Window* d = FromHwnd(dialog);
  HostDialog* g = Of(d);
  if (!g || !utf8 || g_displayLost) return false;
  Window* w = id == 0 ? d : d->Child(id);
  auto it = w ? g->widgets.find(w) : g->widgets.end();
  if (it == g->widgets.end()) return false;
  GtkWidget* widget = it->second;
  if (GTK_IS_WINDOW(widget)) {
    *utf8 = gtk_window_get_title(GTK_WINDOW(widget));
  } else if (GTK_IS_ENTRY(widget)) {
    *utf8 = gtk_entry_get_text(GTK_ENTRY(widget));
  } else if (GTK_IS_COMBO_BOX_TEXT(widget)) {
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
    *utf8 = t ? t : "";
    g_free(t);
  } else if (GTK_IS_BUTTON(widget)) {
    *utf8 = StripUnderscores(gtk_button_get_label(GTK_BUTTON(widget)));
  } else if (GTK_IS_FRAME(widget)) {
    const gchar* t = gtk_frame_get_label(GTK_FRAME(widget));
    *utf8 = t ? t : "";
  } else if (GTK_IS_LABEL(widget)) {
    *utf8 = gtk_label_get_text(GTK_LABEL(widget));
  } else {
    return false;
  }
  return true;
}

bool ToolkitClick(HWND dialog, int id) {
  Window* d = FromHwnd(dialog);
  HostDialog* g = Of(d);
  Window* w = g ? d->Child(id) : nullptr;
  auto it = w ? g->widgets.find(w) : g ? g->widgets.end() : decltype(g->widgets.end()){};
  if (!w || it == g->widgets.end() || g_displayLost || !GTK_IS_BUTTON(it->second)) return false;
  return Watched([&] { gtk_button_clicked(GTK_BUTTON(it->second)); });
}

bool ToolkitPressKey(HWND dialog, const char* keyName) {
  HostDialog* g = Of(FromHwnd(dialog));
  bool pressed = false;
  Watched([&] {
    GdkWindow* window = g ? gtk_widget_get_window(g->window) : nullptr;
    const guint keyval = keyName ? gdk_keyval_from_name(keyName) : GDK_KEY_VoidSymbol;
    if (!window || keyval == GDK_KEY_VoidSymbol) return;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
      code = guint16(keys[0].keycode);
    g_free(keys);
    // Pressed and released on the window, through the toolkit's event
    // queue as the display's keyboard delivers them.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(window));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.hardware_keycode = code;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gdk_event_put(event);
      gdk_event_free(event);
    }
    pressed = true;
  });
  return pressed && !g_displayLost;
}

namespace {

bool SaveWindow(GtkWidget* window, const char* pngPath) {
  bool saved = false;
  Watched([&] {
    GdkWindow* win = window ? gtk_widget_get_window(window) : nullptr;
    if (!win) return;
    int w = gdk_window_get_width(win), h = gdk_window_get_height(win);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(win, 0, 0, w, h);
    if (!shot) return;
    saved = gdk_pixbuf_save(shot, pngPath, "png", nullptr, nullptr);
    g_object_unref(shot);
  });
  return saved && !g_displayLost;
}

}  // namespace

bool ToolkitScreenshot(HWND dialog, const char* pngPath) {
  HostDialog* g = Of(FromHwnd(dialog));
  return g && SaveWindow(g->window, pngPath);
}

bool ToolkitBoxScreenshot(const char* pngPath) { return SaveWindow(GtkHostImpl::g_openBox, pngPath); }

void ToolkitPump(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  Watched([&] {
    while (!g_displayLost && std::chrono::steady_clock::now() < end) {
      if (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

}  // namespace velmi_mfc
