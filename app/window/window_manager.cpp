#include "window/window_manager.h"

#if defined(DALVO_HAS_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#if defined(DALVO_HAS_X11)
namespace {

// A check window left behind by a window manager that has gone raises BadWindow; Xlib's default
// handler would end the program for it.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The window named by `window`'s `property`, or None.
Window window_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &left, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

// A running EWMH window manager names a window of its own on the root window, and that window
// names itself; a stale name from one that has gone does not.
bool x11_window_manager_running() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const auto previous = XSetErrorHandler(ignore_x_error);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool running = false;
    if (check != None) {
        const Window named = window_property(display, DefaultRootWindow(display), check);
        running = named != None && window_property(display, named, check) == named;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return running;
}

}  // namespace
#endif

bool window_manager_frames_windows(std::string_view video_driver) {
#if defined(_WIN32)
    (void)video_driver;
    return true;
#elif defined(DALVO_HAS_X11)
    return video_driver == "x11" && x11_window_manager_running();
#else
    (void)video_driver;
    return false;
#endif
}
