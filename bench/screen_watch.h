#pragma once
// Watches the X screen for a program's first picture: every `interval` it reads the root
// window's pixels (on Xvfb the screen's framebuffer, where a presented frame lands) and counts
// the pixels of the picture's kind: coloured ones, whose channels differ by more than a quarter
// of their range (streamlines coloured by direction, as mrview draws them; grey and black
// window chrome is not), or dark ones, every channel below 200 (black lines on white as this
// viewer draws them, smoothed into greys; the chrome's light grey is not, its text is). The first time the count reaches
// `threshold` is the moment the picture was on screen, to within one interval plus one read
// of the screen (a few tens of milliseconds on Xvfb).

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace bench {

enum class PictureKind { coloured, dark };

// Pixels of that kind on the whole screen now; -1 without an X display.
inline long picturePixels(xcb_connection_t* c, xcb_window_t root, std::uint16_t width, std::uint16_t height,
                          PictureKind kind) {
  xcb_get_image_cookie_t cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
  if (reply == nullptr) return -1;
  const std::uint8_t* p = xcb_get_image_data(reply);
  const int bytes = xcb_get_image_data_length(reply);
  long n = 0;
  // 24-bit screens come as 4 bytes a pixel (blue, green, red, unused).
  for (int i = 0; i + 3 < bytes; i += 4) {
    const int b = p[i], g = p[i + 1], r = p[i + 2];
    const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    n += kind == PictureKind::coloured ? hi - lo > 64 : hi < 200;
  }
  std::free(reply);
  return n;
}

class ScreenWatch {
 public:
  // Starts watching; the clock runs from `start`.
  ScreenWatch(PictureKind kind, long threshold, std::chrono::steady_clock::time_point start,
              std::chrono::milliseconds interval = std::chrono::milliseconds(100))
      : kind_(kind), threshold_(threshold), start_(start) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
    thread_ = std::thread([this, interval] {
      while (!stop_) {
        const long n = picturePixels(connection_, root_, width_, height_, kind_);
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
  std::uint16_t width_ = 0, height_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<double> seen_{-1};
  std::atomic<long> peak_{0};
};

}  // namespace bench
