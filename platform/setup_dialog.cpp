// The setup dialog: resolution, fullscreen, loop and workaround choices, then Run or Exit.
#include "platform/setup_dialog.h"
#include "platform/message_box.h"

#include <cmath>
#include <gtk/gtk.h>
#include <string>

namespace {

// Dialog units to pixels, from the font the dialog is drawn in (see measure_units); these are
// those of a small sans-serif font, for positions asked before any dialog was shown.
double unit_x = 1.75, unit_y = 1.75;

// The classic rule: a horizontal unit is a quarter of the average width of the letters A-Z and
// a-z, rounded to whole pixels as that platform rounds it, a vertical unit an eighth of the
// font's line height. So the layout grows with the theme's font and its texts keep their room.
void measure_units(GtkWidget *window) {
  PangoLayout *text = gtk_widget_create_pango_layout(
      window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  pango_layout_get_pixel_size(text, &width, &height);
  g_object_unref(text);
  int average = (width / 26 + 1) / 2;
  if (average > 0 && height > 0) {
    unit_x = average / 4.0;
    unit_y = height / 8.0;
  }
}

int pixels_x(double units) {
  return (int)std::lround(units * unit_x);
}
int pixels_y(double units) {
  return (int)std::lround(units * unit_y);
}

std::string layout_faults;

// One control's id, label and box. The box is in dialog units, which place() turns into pixels, so
// changing UNIT_X or UNIT_Y rescales the whole dialog.
struct ControlLayout {
  int id;
  const char *text;
  int x, y, w, h; // dialog units
};

// The index here is also the index into DialogRun::controls. The loops that build and search the
// controls run to a literal 8, so a new entry needs both bounds raised and room in that array.
const ControlLayout layout[] = {
    {DLG_RUN, "Run", 10, 103, 30, 15},      {DLG_FULLSCREEN, "Fullscreen", 18, 54, 48, 10},
    {DLG_640, "640x480", 18, 20, 47, 10},   {DLG_800, "800x600", 18, 31, 47, 10},
    {DLG_1024, "1024x768", 18, 41, 51, 10}, {DLG_EXIT, "Exit", 49, 103, 30, 15},
    {DLG_LOOP, "Loop", 18, 67, 48, 10},     {DLG_RADEON, "Shitty Radeon", 18, 75, 58, 19},
};

struct DialogRun {
  int result;
  GtkWidget *controls[9];
  GtkWidget *frame, *fixed;
  DialogChoice *choice;
};

// The rectangle a control's text is drawn in, in the dialog's coordinates.
GdkRectangle text_rect(GtkWidget *widget) {
  GtkLabel *label = GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget)));
  PangoRectangle logical;
  pango_layout_get_pixel_extents(gtk_label_get_layout(label), nullptr, &logical);
  int x = 0, y = 0;
  gtk_label_get_layout_offsets(label, &x, &y);
  return {x + logical.x, y + logical.y, logical.width, logical.height};
}

// Where the texts ended up once GTK gave each control the room its text needs: one inside the
// frame that crosses its border, a control past the window's edge, or two texts over each
// other. (The controls' own rectangles may overlap, as "Loop" and "Shitty Radeon" do.)
std::string find_layout_faults(DialogRun *run) {
  std::string faults;
  GtkAllocation frame, area, box;
  gtk_widget_get_allocation(run->frame, &frame);
  gtk_widget_get_allocation(run->fixed, &area);
  auto say = [&](const char *what, const char *where, int by) {
    if (by > 0)
      faults += std::string(what) + ": " + std::to_string(by) + " px past " + where + "\n";
  };
  GdkRectangle texts[8];
  for (int i = 0; i < 8; i++) {
    GdkRectangle &t = texts[i] = text_rect(run->controls[i]);
    gtk_widget_get_allocation(run->controls[i], &box);
    const char *name = layout[i].text;
    if (layout[i].id != DLG_RUN && layout[i].id != DLG_EXIT) {
      // The frame's border is drawn on its outermost pixels.
      say(name, "the frame's right border", t.x + t.width - (frame.x + frame.width - 2));
      say(name, "the frame's bottom border", t.y + t.height - (frame.y + frame.height - 2));
    }
    say(name, "its control's right side", t.x + t.width - (box.x + box.width));
    say(name, "the window's right edge", box.x + box.width - (area.x + area.width));
    say(name, "the window's bottom edge", box.y + box.height - (area.y + area.height));
    for (int j = 0; j < i; j++)
      if (gdk_rectangle_intersect(&t, &texts[j], nullptr))
        faults += std::string(name) + " is drawn over " + layout[j].text + "\n";
  }
  return faults;
}

// Finds the widget by its id's place in layout; an id that is not listed gives nullptr.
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
  layout_faults = find_layout_faults(run);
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
  // TRUE stops GTK's default handler from destroying the window, which platform_run_setup_dialog
  // does itself after the loop.
  return TRUE;
}

// Enter presses the focused push button (Exit when it has the focus) and otherwise the default,
// Run; Esc exits wherever the focus is, as in a classic dialog.
gboolean on_key(GtkWidget *window, GdkEventKey *event, gpointer data) {
  DialogRun *run = (DialogRun *)data;
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    bool on_exit = gtk_window_get_focus(GTK_WINDOW(window)) == control(run, DLG_EXIT);
    finish(run, on_exit ? 0 : 1);
    // The key counts as handled and does not reach the focused widget, which could otherwise react
    // to Enter as well.
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape) {
    finish(run, 0);
    return TRUE;
  }
  return FALSE;
}

void place(GtkFixed *fixed, GtkWidget *widget, const ControlLayout &c) {
  gtk_widget_set_size_request(widget, pixels_x(c.w), pixels_y(c.h));
  gtk_fixed_put(fixed, widget, pixels_x(c.x), pixels_y(c.y));
}

} // namespace

const char *platform_setup_dialog_layout_faults() {
  return layout_faults.c_str();
}

bool platform_setup_dialog_control_position(int id, int *x, int *y) {
  for (const ControlLayout &c : layout) {
    if (c.id == id) {
      *x = pixels_x(c.x) + 8;
      *y = pixels_y(c.y + c.h * 0.5);
      return true;
    }
  }
  return false;
}

int platform_run_setup_dialog(DialogChoice *choice) {
  if (!platform_gtk_init())
    return -1;
  // GdkWaylandDisplay or GdkX11Display: which desktop the dialog is on (VELK_REPORT_DRIVERS=1).
  if (g_getenv("VELK_REPORT_DRIVERS"))
    fprintf(stderr, "velk: dialog display %s\n", G_OBJECT_TYPE_NAME(gdk_display_get_default()));
  DialogRun run = {};
  run.result = 0;
  run.choice = choice;

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "VELK");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  measure_units(window);
  gtk_window_set_default_size(GTK_WINDOW(window), pixels_x(91), pixels_y(125));
  GtkWidget *fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, pixels_x(91), pixels_y(125));
  gtk_container_add(GTK_CONTAINER(window), fixed);
  run.fixed = fixed;

  GtkWidget *group = gtk_frame_new("Display mode");
  place(GTK_FIXED(fixed), group, ControlLayout{0, "", 9, 5, 74, 91});
  run.frame = group;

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
    // A text longer than its control goes on to a second line, as "Shitty Radeon", whose
    // control is two lines high, does in the classic dialog.
    if (c.id != DLG_RUN && c.id != DLG_EXIT)
      gtk_label_set_line_wrap(GTK_LABEL(gtk_bin_get_child(GTK_BIN(w))), TRUE);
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
