// The modal setup dialog, on GTK 3.
#pragma once

// Ids of the dialog's controls.
const int DLG_RUN = 1000;
const int DLG_EXIT = 2;
const int DLG_FULLSCREEN = 1003;
const int DLG_640 = 1004;
const int DLG_800 = 1005;
const int DLG_1024 = 1006;
const int DLG_LOOP = 1007;
const int DLG_RADEON = 1008;

// The state of the controls when Run was pressed.
struct DialogChoice {
  bool fullscreen;
  bool loop;
  bool radeon;
  bool res_640, res_800, res_1024; // the radio buttons' states
};

// Runs the dialog until Run (1), Exit / Esc / close (0), or -1 when no display can be opened.
int platform_run_setup_dialog(DialogChoice *choice);
// Pixel position, inside the dialog, of a control's centre-left (for driving it in tests); in
// the units of the font of the dialog shown last (or being shown)
bool platform_setup_dialog_control_position(int id, int *x, int *y);
// What did not fit in the last dialog, one line each (a text past its frame, two controls
// overlapping); "" when everything fitted
const char *platform_setup_dialog_layout_faults();
