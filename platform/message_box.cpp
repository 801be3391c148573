// The error message box on GTK, the toolkit of the setup dialog, so both look alike.
#include "platform/message_box.h"

#include <gtk/gtk.h>

bool platform_gtk_init() {
  static int state = 0; // 0 not tried, 1 open, -1 no display
  if (state == 0) {
    gtk_disable_setlocale();
    state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
  }
  return state == 1;
}

// Without a window manager nothing gives a new window the keyboard: the box takes it itself
// once it is on the screen, so that Enter and Esc reach it.
static gboolean take_focus(GtkWidget *box, GdkEvent *, gpointer) {
  gtk_window_present_with_time(GTK_WINDOW(box), GDK_CURRENT_TIME);
  if (GdkWindow *window = gtk_widget_get_window(box))
    gdk_window_focus(window, GDK_CURRENT_TIME);
  return FALSE;
}

bool platform_gtk_message_box(const char *caption, const char *text) {
  if (!platform_gtk_init())
    return false;
  GtkWidget *box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(box), caption);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  // GTK 3 message dialogs show no icon of their own any more; the error sign is set here.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box),
                               gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG));
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  g_signal_connect(box, "map-event", G_CALLBACK(take_focus), nullptr);
  gtk_widget_show_all(box);
  gtk_dialog_run(GTK_DIALOG(box)); // OK, Enter (the default), Esc and closing all end it
  gtk_widget_destroy(box);
  while (gtk_events_pending())
    gtk_main_iteration();
  return true;
}
