#pragma once
// Watches the X screen for a program's first picture: every `interval` it reads the pixels of
// the top-level windows mapped on the screen (on Xvfb the screen's framebuffer, where a
// presented frame lands; without a window manager the children of the root window, so the
// empty screen around them counts for nothing) and counts the pixels of the picture's kind:
// coloured ones, whose channels differ by more than a quarter of their range (streamlines
// coloured by direction, as mrview draws them; grey and black window chrome is not), dark ones,
// every channel below 200 (black lines on white as this viewer draws them, smoothed into greys;
// the chrome's light grey is not, its text is), or black ones, below 48 (black lines over grey
// volume slices). Dark and black pixels count only in a look whose windows show light ones over
// a quarter of their area at least: a window mapped before its first paint is black all over.
// The first time the count reaches `threshold` is the moment the picture was on screen, to
// within one interval plus one read of the screen (a few tens of milliseconds on Xvfb).

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <thread>

namespace bench {

enum class PictureKind { coloured, dark, black };

// Whether a pixel is of the picture's kind; black: every channel below 48 (black lines over
// grey volume slices, which count as dark).
inline bool pictureKindPixel(PictureKind kind, int r, int g, int b) {
  const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
  switch (kind) {
    case PictureKind::coloured: return hi - lo > 64;
    case PictureKind::dark: return hi < 200;
    case PictureKind::black: return hi < 48;
  }
  return false;
}

struct ScreenLook {
  double at = 0;            // seconds from the watch's start
  long pixels = 0;          // of the picture's kind, inside the mapped windows
  std::uint64_t hash = 0;   // of every pixel inside them (0: no window mapped)
  int x = 0, y = 0, width = 0, height = 0;  // the windows' bounding box
};

// The bounding box of the viewable children of the root at least 64 pixels a side; empty when
// there are none.
inline void mappedWindowsBox(xcb_connection_t* c, xcb_window_t root, int& x, int& y, int& width, int& height) {
  x = y = width = height = 0;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int n = xcb_query_tree_children_length(tree);
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int i = 0; i < n; ++i) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!viewable) continue;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
    if (g != nullptr && g->width >= 64 && g->height >= 64) {
      x0 = std::min<int>(x0, g->x);
      y0 = std::min<int>(y0, g->y);
      x1 = std::max<int>(x1, g->x + g->width);
      y1 = std::max<int>(y1, g->y + g->height);
    }
    std::free(g);
  }
  std::free(tree);
  if (x1 < 0) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  x = std::max(0, x0);
  y = std::max(0, y0);
  width = std::min<int>(x1, screen->width_in_pixels) - x;
  height = std::min<int>(y1, screen->height_in_pixels) - y;
  if (width <= 0 || height <= 0) x = y = width = height = 0;
}

// One look at the mapped windows.
inline ScreenLook lookAtWindows(xcb_connection_t* c, xcb_window_t root, PictureKind kind) {
  ScreenLook look;
  mappedWindowsBox(c, root, look.x, look.y, look.width, look.height);
  if (look.width == 0) return look;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(look.x),
                    static_cast<std::int16_t>(look.y), static_cast<std::uint16_t>(look.width),
                    static_cast<std::uint16_t>(look.height), ~0u),
      nullptr);
  if (reply == nullptr) return look;
  const std::uint8_t* p = xcb_get_image_data(reply);
  const int bytes = xcb_get_image_data_length(reply);
  // FNV-1a over the pixels, the box's size mixed in.
  std::uint64_t h = 1469598103934665603ull ^ (static_cast<std::uint64_t>(look.width) << 32 | static_cast<std::uint64_t>(look.height));
  long n = 0, light = 0;
  for (int i = 0; i + 3 < bytes; i += 4) {
    const int b = p[i], g = p[i + 1], r = p[i + 2];
    n += pictureKindPixel(kind, r, g, b);
    light += std::min(r, std::min(g, b)) >= 200;
    h = (h ^ static_cast<std::uint64_t>(b | g << 8 | r << 16)) * 1099511628211ull;
  }
  std::free(reply);
  // A window mapped before its first paint is black all over: no dark picture yet.
  if (kind != PictureKind::coloured && light < static_cast<long>(look.width) * look.height / 4) n = 0;
  look.pixels = n;
  look.hash = h | 1;
  return look;
}

class ScreenWatch {
 public:
  // Starts watching; the clock runs from `start`.
  ScreenWatch(PictureKind kind, long threshold, std::chrono::steady_clock::time_point start,
              std::chrono::milliseconds interval = std::chrono::milliseconds(100))
      : kind_(kind), threshold_(threshold), start_(start) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    thread_ = std::thread([this, interval] {
      while (!stop_) {
        const long n = lookAtWindows(connection_, root_, kind_).pixels;
        if (n > peak_) peak_ = n;
        if (n >= threshold_ && seen_ < 0) {
          seen_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        }
        std::this_thread::sleep_for(interval);
      }
    });
  }
  ~ScreenWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(connection_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // Seconds from the start until the count first reached the threshold; -1 if it never did.
  double seen() const { return seen_; }
  // The most coloured pixels any look found.
  long peak() const { return peak_; }

 private:
  PictureKind kind_;
  long threshold_;
  std::chrono::steady_clock::time_point start_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<double> seen_{-1};
  std::atomic<long> peak_{0};
};

}  // namespace bench
