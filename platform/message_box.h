// The error message box and the GTK start-up it shares with the setup dialog.
#pragma once

// Opens GTK on the display once; false where it cannot open one (no X11 or Wayland display)
bool platform_gtk_init();
// A modal error box (error icon, the text, OK) that takes the focus; Enter, Esc or OK close
// it. False where GTK cannot open a display, and no box was shown.
bool platform_gtk_message_box(const char *caption, const char *text);
