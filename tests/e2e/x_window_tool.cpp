// A small X11 client for the end-to-end tests of the window:
//
//   x_window_tool shot WINDOW FILE.ppm   the window's contents as a binary PPM
//   x_window_tool size WINDOW            "WIDTH HEIGHT" of the window
//   x_window_tool close WINDOW           asks the window to close, as a window
//                                        manager's close button does (WM_DELETE_WINDOW)
//   x_window_tool colours FILE.ppm       "RRGGBB COUNT" per colour, most frequent first
//   x_window_tool differ A.ppm B.ppm     number of pixels that differ (or "size")
//   x_window_tool bounds FILE.ppm        "X0 Y0 X1 Y1" of the pixels that are not black
//                                        (X1, Y1 one past the last), or "none"
//   x_window_tool drop WINDOW FILE...    drops the files onto the window as a file
//                                        manager does (XDND, text/uri-list)
//
// WINDOW is a decimal or 0x-hex window id (as xdotool prints it). Exit
// status 0 on success, 1 on failure with a message on standard error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB, row by row
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "x_window_tool: %s\n", message.c_str());
    std::exit(1);
}

Display* open_display() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) fail("cannot open the display");
    return d;
}

Window parse_window(const char* text) { return Window(std::strtoul(text, nullptr, 0)); }

// Ignore errors of requests about a window that went away meanwhile;
// they are reported through the results instead.
int quiet_error(Display*, XErrorEvent*) { return 0; }

int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int shot(const char* window_text, const char* file) {
    Display* d = open_display();
    XSetErrorHandler(quiet_error);
    Window w = parse_window(window_text);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) fail("no such window");
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) fail("cannot read the window's contents");
    int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << a.width << " " << a.height << "\n255\n";
    std::vector<unsigned char> row(size_t(a.width) * 3);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            row[size_t(x) * 3 + 0] = (unsigned char)((p & image->red_mask) >> rs);
            row[size_t(x) * 3 + 1] = (unsigned char)((p & image->green_mask) >> gs);
            row[size_t(x) * 3 + 2] = (unsigned char)((p & image->blue_mask) >> bs);
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    XDestroyImage(image);
    XCloseDisplay(d);
    if (!out) fail("cannot write the picture");
    return 0;
}

int size(const char* window_text) {
    Display* d = open_display();
    XSetErrorHandler(quiet_error);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, parse_window(window_text), &a)) fail("no such window");
    std::printf("%d %d\n", a.width, a.height);
    XCloseDisplay(d);
    return 0;
}

int close_window(const char* window_text) {
    Display* d = open_display();
    Window w = parse_window(window_text);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(d, w, False, NoEventMask, &e)) fail("cannot send the close request");
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

// The file's name as a file: URI, its bytes outside the unreserved ones escaped.
std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) uri += char(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

// The XDND exchange of a drop: Enter, Position (waiting for the target's
// Status), Drop; the target then asks for the selection as text/uri-list,
// which is answered, and it says it has finished.
int drop(const char* window_text, const std::vector<std::string>& files) {
    Display* d = open_display();
    Window target = parse_window(window_text);
    Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom uri_list = atom("text/uri-list"), selection = atom("XdndSelection");
    std::string list;
    for (const std::string& f : files) list += file_uri(f) + "\r\n";
    XSetSelectionOwner(d, selection, source, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    };
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, target, &a)) fail("no such window");
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
    send("XdndEnter", 5L << 24, long(uri_list), 0, 0);
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy")));
    bool dropped = false;
    for (int waited = 0; waited < 5000;) {
        if (!XPending(d)) {
            struct timespec t{0, 10 * 1000 * 1000};
            nanosleep(&t, nullptr);
            waited += 10;
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) fail("the window does not accept the drop");
            send("XdndDrop", 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (e.type == SelectionRequest) {
            XSelectionRequestEvent& r = e.xselectionrequest;
            XChangeProperty(d, r.requestor, r.property, uri_list, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.property = r.property;
            reply.xselection.time = r.time;
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
            XCloseDisplay(d);
            return 0;
        }
    }
    fail(dropped ? "the window did not finish the drop" : "the window did not answer XdndPosition");
}

Picture read_ppm(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0) fail(std::string("not a picture: ") + file);
    std::vector<unsigned char> bytes(size_t(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in) fail(std::string("short picture: ") + file);
    p.rgb.resize(size_t(p.width) * p.height);
    for (size_t i = 0; i < p.rgb.size(); ++i)
        p.rgb[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return p;
}

int colours(const char* file) {
    Picture p = read_ppm(file);
    std::map<uint32_t, long> count;
    for (uint32_t c : p.rgb) ++count[c];
    std::vector<std::pair<long, uint32_t>> sorted;
    for (const auto& [c, n] : count) sorted.push_back({n, c});
    std::sort(sorted.rbegin(), sorted.rend());
    for (const auto& [n, c] : sorted) std::printf("%06X %ld\n", unsigned(c), n);
    return 0;
}

int differ(const char* a_file, const char* b_file) {
    Picture a = read_ppm(a_file), b = read_ppm(b_file);
    if (a.width != b.width || a.height != b.height) {
        std::printf("size\n");
        return 0;
    }
    long n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
    std::printf("%ld\n", n);
    return 0;
}

int bounds(const char* file) {
    Picture p = read_ppm(file);
    int x0 = p.width, y0 = p.height, x1 = 0, y1 = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.rgb[size_t(y) * p.width + x] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    if (x1 == 0) std::printf("none\n");
    else std::printf("%d %d %d %d\n", x0, y0, x1, y1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "shot" && argc == 4) return shot(argv[2], argv[3]);
    if (command == "size" && argc == 3) return size(argv[2]);
    if (command == "close" && argc == 3) return close_window(argv[2]);
    if (command == "colours" && argc == 3) return colours(argv[2]);
    if (command == "differ" && argc == 4) return differ(argv[2], argv[3]);
    if (command == "bounds" && argc == 3) return bounds(argv[2]);
    if (command == "drop" && argc >= 4) return drop(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::fprintf(stderr, "usage: x_window_tool shot|size|close|colours|differ|bounds|drop ...\n");
    return 2;
}
