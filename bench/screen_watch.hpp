#pragma once
// What an X display shows, read from the server: a thread copies the root window's pixels
// through shared memory every few milliseconds and keeps each frame that differs from the one
// before, with the time it was first seen. A start is timed by the frame the screen settles on,
// found the same way for every program measured.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorvant::bench {

using Pixels = std::vector<std::uint32_t>;

// Pixels whose colour differs between two frames of one size.
inline std::size_t pixels_apart(const Pixels& a, const Pixels& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += ((a[i] ^ b[i]) & 0xffffffu) != 0;
  return n;
}

struct Frame {
  double at_ms = 0;  // when it was first seen, milliseconds since the epoch
  std::shared_ptr<const Pixels> pixels;
};

class ScreenWatch {
 public:
  explicit ScreenWatch(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_ || !XShmQueryExtension(display_)) return;
    const int screen = DefaultScreen(display_);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                             nullptr, &shm_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    if (!image_ || image_->bits_per_pixel != 32 || image_->bytes_per_line != width_ * 4) return;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height_, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return;
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    attached_ = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &shm_);
    XSync(display_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both ends detach
  }

  ~ScreenWatch() {
    stop();
    if (attached_) XShmDetach(display_, &shm_);
    if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (display_) XCloseDisplay(display_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool ready() const { return attached_; }

  // Starts keeping frames afresh.
  void start() {
    stop();
    {
      std::lock_guard lock(mutex_);
      frames_.clear();
    }
    running_ = true;
    thread_ = std::thread([this] { watch(); });
  }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  // The frames kept since start(), oldest first.
  std::vector<Frame> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  static double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
  }

  void watch() {
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    std::shared_ptr<const Pixels> last;
    while (running_) {
      const double at = now_ms();
      if (!XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes)) break;
      const auto* row = reinterpret_cast<const std::uint32_t*>(image_->data);
      if (!last || std::memcmp(last->data(), row, count * sizeof(std::uint32_t)) != 0) {
        auto pixels = std::make_shared<Pixels>(row, row + count);
        last = pixels;
        std::lock_guard lock(mutex_);
        frames_.push_back({at, std::move(pixels)});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
    }
  }

  static constexpr int kEveryMs = 4;
  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool attached_ = false;
  int width_ = 0;
  int height_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
};

}  // namespace dorvant::bench
