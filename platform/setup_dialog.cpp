// The setup dialog: resolution, fullscreen, loop and workaround choices, then Run or Exit.
#include "platform/setup_dialog.h"

#include <gtk/gtk.h>

namespace {

// Dialog units to pixels for a small sans-serif dialog font.
const double UNIT_X = 1.75, UNIT_Y = 1.75;

struct ControlLayout {
  int id;
  const char *text;
  int x, y, w, h; // dialog units
};

const ControlLayout layout[] = {
    {DLG_RUN, "Run", 10, 103, 30, 15},      {DLG_FULLSCREEN, "Fullscreen", 18, 54, 48, 10},
    {DLG_640, "640x480", 18, 20, 47, 10},   {DLG_800, "800x600", 18, 31, 47, 10},
    {DLG_1024, "1024x768", 18, 41, 51, 10}, {DLG_EXIT, "Exit", 49, 103, 30, 15},
    {DLG_LOOP, "Loop", 18, 67, 48, 10},     {DLG_RADEON, "Shitty Radeon", 18, 75, 58, 19},
};

struct DialogRun {
  int result;
  GtkWidget *controls[9];
  DialogChoice *choice;
};

GtkWidget *control(DialogRun *run, int id) {
  for (int i = 0; i < 8; i++)
    if (layout[i].id == id)
      return run->controls[i];
  return nullptr;
}

bool active(DialogRun *run, int id) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control(run, id)));
}

void finish(DialogRun *run, int result) {
  if (result == 1) {
    run->choice->fullscreen = active(run, DLG_FULLSCREEN);
    run->choice->loop = active(run, DLG_LOOP);
    run->choice->radeon = active(run, DLG_RADEON);
    run->choice->res_640 = active(run, DLG_640);
    run->choice->res_800 = active(run, DLG_800);
    run->choice->res_1024 = active(run, DLG_1024);
  }
  run->result = result;
  gtk_main_quit();
}

void on_run_clicked(GtkButton *, gpointer data) {
  finish((DialogRun *)data, 1);
}
void on_exit_clicked(GtkButton *, gpointer data) {
  finish((DialogRun *)data, 0);
}

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer data) {
  finish((DialogRun *)data, 0);
  return TRUE;
}

// Enter presses the focused push button (Exit when it has the focus) and otherwise the default,
// Run; Esc exits wherever the focus is, as in a classic dialog.
gboolean on_key(GtkWidget *window, GdkEventKey *event, gpointer data) {
  DialogRun *run = (DialogRun *)data;
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    bool on_exit = gtk_window_get_focus(GTK_WINDOW(window)) == control(run, DLG_EXIT);
    finish(run, on_exit ? 0 : 1);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape) {
    finish(run, 0);
    return TRUE;
  }
  return FALSE;
}

void place(GtkFixed *fixed, GtkWidget *widget, const ControlLayout &c) {
  gtk_widget_set_size_request(widget, (int)(c.w * UNIT_X), (int)(c.h * UNIT_Y));
  gtk_fixed_put(fixed, widget, (int)(c.x * UNIT_X), (int)(c.y * UNIT_Y));
}

} // namespace

bool platform_setup_dialog_control_position(int id, int *x, int *y) {
  for (const ControlLayout &c : layout) {
    if (c.id == id) {
      *x = (int)(c.x * UNIT_X) + 8;
      *y = (int)((c.y + c.h * 0.5) * UNIT_Y);
      return true;
    }
  }
  return false;
}

int platform_run_setup_dialog(DialogChoice *choice) {
  static bool initialised = false;
  if (!initialised) {
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr))
      return -1;
    // GdkWaylandDisplay or GdkX11Display: which desktop the dialog is on (VELK_REPORT_DRIVERS=1).
    if (g_getenv("VELK_REPORT_DRIVERS"))
      fprintf(stderr, "velk: dialog display %s\n", G_OBJECT_TYPE_NAME(gdk_display_get_default()));
    initialised = true;
  }
  DialogRun run = {};
  run.result = 0;
  run.choice = choice;

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "VELK");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(GTK_WINDOW(window), (int)(91 * UNIT_X), (int)(125 * UNIT_Y));
  GtkWidget *fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, (int)(91 * UNIT_X), (int)(125 * UNIT_Y));
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget *group = gtk_frame_new("Display mode");
  place(GTK_FIXED(fixed), group, ControlLayout{0, "", 9, 5, 74, 91});

  GSList *radio_group = nullptr;
  for (int i = 0; i < 8; i++) {
    const ControlLayout &c = layout[i];
    GtkWidget *w;
    if (c.id == DLG_RUN || c.id == DLG_EXIT) {
      w = gtk_button_new_with_label(c.text);
      gtk_button_set_relief(GTK_BUTTON(w), GTK_RELIEF_NORMAL);
      g_signal_connect(w, "clicked",
                       c.id == DLG_RUN ? G_CALLBACK(on_run_clicked) : G_CALLBACK(on_exit_clicked),
                       &run);
    } else if (c.id == DLG_640 || c.id == DLG_800 || c.id == DLG_1024) {
      w = gtk_radio_button_new_with_label(radio_group, c.text);
      radio_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w));
    } else {
      w = gtk_check_button_new_with_label(c.text);
    }
    run.controls[i] = w;
    place(GTK_FIXED(fixed), w, c);
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(&run, DLG_FULLSCREEN)), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(&run, DLG_640)), TRUE);
  gtk_widget_set_can_default(control(&run, DLG_RUN), TRUE);
  gtk_window_set_default(GTK_WINDOW(window), control(&run, DLG_RUN));
  gtk_widget_grab_focus(control(&run, DLG_RUN));

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &run);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), &run);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  gtk_widget_destroy(window);
  // Let the window unmap before the show's own window takes the screen.
  while (gtk_events_pending())
    gtk_main_iteration();
  return run.result;
}
