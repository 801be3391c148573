/* A Weston module that gives a compositor without input devices (the headless backend) one
 * seat with a keyboard and a pointer, as every desktop has: SDL 2.26 cannot start its Wayland
 * driver without a seat. Loaded with weston --modules=PATH by the Wayland tests. */
#include <libweston/libweston.h>
#include <libweston/zalloc.h>

/* Exported by libweston 10 for its backends, but declared only in its internal headers. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *compositor,
                      const char *seat_name);
int weston_seat_init_pointer(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]);

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]) {
  (void)argc;
  (void)argv;
  /* Lives as long as the compositor: weston frees its seats' resources when it ends. */
  struct weston_seat *seat = zalloc(sizeof *seat);
  if (!seat)
    return -1;
  weston_seat_init(seat, compositor, "default");
  if (weston_seat_init_pointer(seat) < 0)
    return -1;
  return weston_seat_init_keyboard(seat, NULL);
}
