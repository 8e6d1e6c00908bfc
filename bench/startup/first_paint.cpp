// Starts a program and prints the milliseconds until its window first shows the page: a pixel in
// the 1100x720 area at the screen's origin of the page's dark background (every channel below
// 0x40, and not the empty screen's black). Neither GTK's light window background, shown before
// any page, nor a web view's blank white counts. The program is then ended.
//   bench_first_paint <program> [args...]     (DISPLAY must name an otherwise empty screen)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

bool painted(Display* display) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), 0, 0, 1100, 720, AllPlanes, ZPixmap);
  if (!image) return false;
  bool found = false;
  for (int y = 0; y < image->height && !found; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      unsigned long p = XGetPixel(image, x, y) & 0xffffff;
      if (p != 0 && (p & 0xc0c0c0) == 0) {
        found = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_first_paint <program> [args...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench_first_paint: no display\n");
    return 2;
  }
  if (painted(display)) {
    std::fprintf(stderr, "bench_first_paint: the screen is not empty\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  bool seen = false;
  while (!(seen = painted(display))) {
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  if (!seen) {
    std::fprintf(stderr, "bench_first_paint: no paint seen\n");
    return 1;
  }
  std::printf("%.1f\n", ms);
  return 0;
}
