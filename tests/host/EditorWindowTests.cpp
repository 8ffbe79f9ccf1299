// auhost editor in a real window on a private Xvfb display, driven by
// xdotool as a user would, with SDL's disk audio driver in place of a sound
// card.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sndfile.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFolder.h"
#include "tests/support/Environment.h"
#include "tests/support/Xvfb.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Asks a window to close as a window manager does when its close button is
// pressed: a WM_DELETE_WINDOW client message.
bool askToClose(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  return sent != 0;
}

// One auhost process with its standard output and error in files; with
// `addressSpaceKiB`, that much address space is all it may have.
class Host {
 public:
  Host(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> env,
       std::optional<unsigned long> addressSpaceKiB = std::nullopt)
      : out_(dir / "stdout.txt"), err_(dir / "stderr.txt") {
    args.insert(args.begin(), WOB_AUHOST_PATH);
    if (addressSpaceKiB)
      args.insert(args.begin(),
                  {"/bin/sh", "-c",
                   "ulimit -v " + std::to_string(*addressSpaceKiB) + " && exec \"$0\" \"$@\""});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // `env` entries "NAME=VALUE" replace NAME, a bare "NAME" removes it.
    env_ = test::environmentWith(env);
    std::vector<char*> envp;
    for (auto& e : env_) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Host() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool started() const { return pid_ > 0; }
  std::string out() const { return slurp(out_); }
  std::string err() const { return slurp(err_); }

  // Waits until standard output holds the line; answers whether it did.
  bool waitForLine(const std::string& line, std::chrono::milliseconds timeout = 5s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
      for (const auto& l : linesOf(out()))
        if (l == line) return true;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  // The exit status, or -1 when the process has not ended within the time.
  int waitForExit(std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    do {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return -1;
  }

 private:
  fs::path out_, err_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

struct EditorWindow : ::testing::Test {
  EditorWindow() : dir(test::freshFolder("auhost_editor")) {}
  ~EditorWindow() override { fs::remove_all(dir); }
  fs::path dir;
};

// The values of the lines "ID VALUE" for one identifier, in order.
std::vector<float> valuesOf(const std::string& out, const std::string& id) {
  std::vector<float> values;
  for (const auto& line : linesOf(out))
    if (line.rfind(id + " ", 0) == 0) values.push_back(std::stof(line.substr(id.size() + 1)));
  return values;
}

}  // namespace

TEST_F(EditorWindow, KnobsSwitchesAndTheTempoFieldDriveThePlayingUnit) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  const fs::path sound = dir / "sound.raw";
  Host host(dir, {"editor", "--param", "curve=0.8"},
            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()});
  ASSERT_TRUE(host.started());
  const std::string id = x.findWindow("Wobblitude");
  ASSERT_FALSE(id.empty()) << host.err();
  // The knob took the value from the tree and wrote it back once.
  ASSERT_TRUE(host.waitForLine("curve 0.8")) << host.out() << host.err();
  const std::string geometry = x.output("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 400x230"), std::string::npos) << geometry;
  auto at = [&id](int px, int py) {
    return "mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py);
  };

  // The window's points from its top left: y = 230 - the view's y.
  // haze knob: centre (261.8, 164.8) -> (262, 65); dragged up and to the right.
  std::string drag = at(262, 65) + " mousedown 1";
  for (int i = 1; i <= 6; ++i) drag += " " + at(262 + 5 * i, 65 - 5 * i) + " sleep 0.03";
  drag += " mouseup 1";
  ASSERT_EQ(x.xdotool(drag), 0);
  std::this_thread::sleep_for(700ms);  // the next clicks are not part of a double click
  const std::vector<float> haze = valuesOf(host.out(), "haze");
  ASSERT_GE(haze.size(), 2u) << host.out();
  for (std::size_t i = 1; i < haze.size(); ++i) EXPECT_GT(haze[i], haze[i - 1]);
  EXPECT_GT(haze.back(), 0.7f);
  EXPECT_LE(haze.back(), 1.0f);

  // curve knob: centre (159.2, 164.8) -> (159, 65); a double click resets it.
  ASSERT_EQ(x.xdotool(at(159, 65) + " click --repeat 2 --delay 80 1"), 0);
  EXPECT_TRUE(host.waitForLine("curve 0.5")) << host.out();
  std::this_thread::sleep_for(700ms);

  // dizzy switch: centre (381.6, 177.2) -> (382, 53).
  ASSERT_EQ(x.xdotool(at(382, 53) + " click 1"), 0);
  EXPECT_TRUE(host.waitForLine("dizzy 1")) << host.out();
  std::this_thread::sleep_for(700ms);

  // tempo field: centre (350, 136.4) -> (350, 94); double click, type, Return.
  ASSERT_EQ(x.xdotool(at(350, 94) + " click --repeat 2 --delay 80 1"), 0);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(x.xdotool("type --delay 30 96.5"), 0);
  ASSERT_EQ(x.xdotool("key Return"), 0);
  EXPECT_TRUE(host.waitForLine("tempo 96.5")) << host.out();

  // Nothing else was written: only the lines of what the user did.
  for (const auto& line : linesOf(host.out())) {
    const std::string id0 = line.substr(0, line.find(' '));
    EXPECT_TRUE(id0 == "curve" || id0 == "haze" || id0 == "dizzy" || id0 == "tempo") << line;
  }

  // Closing the window ends the program, with status 0.
  ASSERT_TRUE(askToClose(x.display(), std::stoul(id)));
  EXPECT_EQ(host.waitForExit(), 0) << host.err();
  EXPECT_EQ(host.err(), "");

  // The unit played through the sound device meanwhile, and not silence.
  std::ifstream raw(sound, std::ios::binary);
  std::vector<float> samples;
  for (float s; raw.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
  EXPECT_GT(samples.size(), 44100u);  // more than half a second of stereo
  double energy = 0;
  for (float s : samples) energy += static_cast<double>(s) * s;
  EXPECT_GT(energy, 1.0);
  for (float s : samples) ASSERT_TRUE(std::isfinite(s));
}

TEST_F(EditorWindow, ATempoTypedWhileTheHostTempoDrivesThePlayingUnitIsPrinted) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  const fs::path sound = dir / "sound.raw";
  Host host(dir, {"editor", "--tempo", "128"},
            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()});
  ASSERT_TRUE(host.started());
  const std::string id = x.findWindow("Wobblitude");
  ASSERT_FALSE(id.empty()) << host.err();
  // The unit plays: every render cycle reports 128 and so takes over from a
  // typed tempo at once.
  for (int i = 0; i < 250 && !(fs::exists(sound) && fs::file_size(sound) > 0); ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_GT(fs::file_size(sound), 0u) << host.err();

  // tempo field: centre (350, 136.4) -> (350, 94); double click, type, Return.
  const std::string at = "mousemove --window " + id + " 350 94";
  for (const char* typed : {"140", "96.5"}) {
    ASSERT_EQ(x.xdotool(at + " click --repeat 2 --delay 80 1"), 0);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(x.xdotool(std::string("type --delay 30 ") + typed), 0);
    ASSERT_EQ(x.xdotool("key Return"), 0);
    EXPECT_TRUE(host.waitForLine(std::string("tempo ") + typed)) << host.out();
    std::this_thread::sleep_for(700ms);  // the next clicks are not part of a double click
  }
  EXPECT_EQ(host.out(), "tempo 140\ntempo 96.5\n");

  ASSERT_TRUE(askToClose(x.display(), std::stoul(id)));
  EXPECT_EQ(host.waitForExit(), 0) << host.err();
  EXPECT_EQ(host.err(), "");
}

TEST_F(EditorWindow, WithoutASoundDeviceTheEditorRunsSilently) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  Host host(dir, {"editor", "--size", "230x400"}, {"SDL_AUDIODRIVER=none-such"});
  ASSERT_TRUE(host.started());
  const std::string id = x.findWindow("Wobblitude");
  ASSERT_FALSE(id.empty()) << host.err();
  const std::string geometry = x.output("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 230x400"), std::string::npos) << geometry;
  // The dizzy switch in portrait: (9.2, 348) + r/2 -> (18, 43).
  ASSERT_EQ(x.xdotool("mousemove --window " + id + " 18 43 click 1"), 0);
  EXPECT_TRUE(host.waitForLine("dizzy 1")) << host.out();
  ASSERT_TRUE(askToClose(x.display(), std::stoul(id)));
  EXPECT_EQ(host.waitForExit(), 0);
  const auto lines = linesOf(host.err());
  ASSERT_EQ(lines.size(), 1u) << host.err();
  EXPECT_NE(lines[0].find("no sound device"), std::string::npos) << lines[0];
}

TEST_F(EditorWindow, WithoutADisplayItSaysWhatItTriedAndFails) {
  struct Case {
    const char* display;  // null: unset
    const char* says;
  };
  // :59999 is above the numbers Xvfb picks for itself: no server answers there.
  for (const Case& c : {Case{nullptr, "(DISPLAY unset, WAYLAND_DISPLAY unset; SDL"},
                        Case{":59999", "(DISPLAY=:59999, WAYLAND_DISPLAY unset; SDL"}}) {
    // No Wayland socket can be named either, and none is handed over.
    Host host(dir, {"editor"},
              {c.display ? std::string("DISPLAY=") + c.display : "DISPLAY", "WAYLAND_DISPLAY",
               "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.waitForExit(), 1) << c.says;
    const auto lines = linesOf(host.err());
    ASSERT_EQ(lines.size(), 1u) << host.err();
    EXPECT_EQ(lines[0].rfind("auhost editor: no display to show the editor on ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }
}

namespace {

// Width and height from a PNG file's header, or (0, 0).
std::pair<uint32_t, uint32_t> pngSize(const fs::path& path) {
  const std::string bytes = slurp(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto big = [&bytes](std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {big(16), big(20)};
}

}  // namespace

TEST_F(EditorWindow, APictureNeedsNoDisplayAndShowsThePreset) {
  const fs::path plain = dir / "plain.png", preset = dir / "preset.png";
  {
    Host host(dir, {"editor", "--png", plain.string(), "--size", "230x400", "--scale", "2"},
              {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(host.waitForExit(), 0) << host.err();
  }
  EXPECT_EQ(pngSize(plain), (std::pair<uint32_t, uint32_t>{460, 800}));
  {
    Host host(dir,
              {"editor", "--png", preset.string(), "--size", "230x400", "--scale", "2", "--preset",
               "Captain Tremolo"},
              {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(host.waitForExit(), 0) << host.err();
  }
  EXPECT_EQ(pngSize(preset), pngSize(plain));
  EXPECT_NE(slurp(preset), slurp(plain));  // turned knobs, a switch on
}

TEST_F(EditorWindow, MistakesOnTheCommandLineAreUsageErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"editor", "--size", "0x3"},
                                               {"editor", "--size", "400"},
                                               {"editor", "--scale", "9", "--png", "x.png"},
                                               {"editor", "--png", "x.png", "in.wav"},
                                               // The window takes its scale from the screen.
                                               {"editor", "--scale", "2"},
                                               {"editor", "--param", "haze=2"},
                                               {"editor", "--tempo", "0"},
                                               {"editor", "a.wav", "b.wav"},
                                               {"editor", "--bogus"}}) {
    Host host(dir, args, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(host.waitForExit(), 2) << args.back() << ": " << host.err();
    EXPECT_EQ(linesOf(host.err()).size(), 1u) << host.err();
  }
}

namespace {

// A mono 16-bit WAV file at 44100 Hz of `frames` frames whose first frames
// are `start`, the rest silence. The silence is a hole in the file: it takes
// no room on the disk however long it is.
void writeWav(const fs::path& path, uint32_t frames, const std::vector<int16_t>& start) {
  const uint32_t data = frames * 2;
  std::string bytes;
  auto put = [&bytes](uint32_t v, int count) {
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(v >> (8 * i));
  };
  bytes += "RIFF";
  put(36 + data, 4);
  bytes += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(44100 * 2, 4), put(2, 2), put(16, 2);
  bytes += "data";
  put(data, 4);
  for (int16_t v : start) put(static_cast<uint16_t>(v), 2);
  std::ofstream(path, std::ios::binary) << bytes;
  fs::resize_file(path, 44 + std::uintmax_t{data});
}

std::vector<float> readFloats(const fs::path& path) {
  std::ifstream raw(path, std::ios::binary);
  std::vector<float> samples;
  for (float s; raw.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
  return samples;
}

}  // namespace

TEST_F(EditorWindow, AnInputOfAnySizePlaysFromItsFileLoopedFrameForFrame) {
  // In bypass at volume 1 the device plays the input itself: a short mono
  // file round and round, and the start of a file four times larger, as
  // floats, than the address space the program may use.
  struct Case {
    const char* what;
    uint32_t frames;
    std::optional<unsigned long> addressSpaceKiB;
  };
  const Case cases[] = {
      {"a short mono file", 1001, std::nullopt},
      {"a file larger than memory", 1u << 29, 768 * 1024},
  };
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  for (const Case& c : cases) {
#ifdef WOB_SANITIZED
    if (c.addressSpaceKiB) {
      std::printf("skipped %s: a sanitizer reserves more address space than the limit\n", c.what);
      continue;
    }
#endif
    std::vector<int16_t> start;
    for (uint32_t i = 0; i < std::min<uint32_t>(c.frames, 44100); ++i)
      start.push_back(static_cast<int16_t>(12000 * std::sin(0.05 * i) + 3000 * std::sin(0.31 * i)));
    const fs::path input = dir / "in.wav", sound = dir / "sound.raw";
    writeWav(input, c.frames, start);
    Host host(dir, {"editor", "--param", "bypass=1", "--param", "volume=1", input.string()},
              {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()}, c.addressSpaceKiB);
    ASSERT_TRUE(host.started());
    const std::string id = x.findWindow("Wobblitude");
    ASSERT_FALSE(id.empty()) << c.what << ": " << host.err();
    // A second of sound, written as it plays.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const auto soundBytes = [&sound] {
      std::error_code none;  // not made yet
      const auto size = fs::file_size(sound, none);
      return none ? 0 : size;
    };
    while (soundBytes() < 44100 * 8 + 8192 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(askToClose(x.display(), std::stoul(id)));
    EXPECT_EQ(host.waitForExit(), 0) << c.what << ": " << host.err();
    EXPECT_EQ(host.err(), "") << c.what;

    // The device may play whole buffers of silence before the first cycle.
    std::vector<float> played = readFloats(sound);
    ASSERT_GE(played.size(), 2u * 44100) << c.what;
    std::size_t first = 0;
    while (first + 1024 <= played.size() &&
           std::all_of(played.begin() + first, played.begin() + first + 1024,
                       [](float v) { return v == 0; }))
      first += 1024;
    for (std::size_t i = 0; 2 * i + 1 < played.size() - first; ++i) {
      const std::size_t at = i % c.frames;
      const float expected = at < start.size() ? start[at] / 32768.0f : 0.0f;
      ASSERT_EQ(played[first + 2 * i], expected) << c.what << ", frame " << i;
      ASSERT_EQ(played[first + 2 * i + 1], expected) << c.what << ", frame " << i;
    }
    fs::remove(input);
    fs::remove(sound);
  }
}

TEST_F(EditorWindow, APictureTooLargeToDrawIsRefusedBeforeItIsDrawn) {
  // Larger than a bitmap can be a side, and, in a small address space,
  // larger than memory: one line that says so, no file. Just under the
  // limit a side the picture is drawn.
  struct Case {
    std::vector<std::string> size;
    std::optional<unsigned long> addressSpaceKiB;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"--size", "10000x10000", "--scale", "8"},
       std::nullopt,
       2,
       "the picture would be 80000 x 80000 pixels, too large: --size times --scale may be at "
       "most 32767 pixels a side"},
      {{"--size", "4096x10", "--scale", "8"}, std::nullopt, 2, "32768 x 80 pixels, too large"},
      {{"--size", "8000x8000", "--scale", "2"},
       512 * 1024,
       1,
       "the picture would be 16000 x 16000 pixels, too large: it needs 977 MiB of memory and "},
      {{"--size", "4095x10", "--scale", "8"}, std::nullopt, 0, ""},
  };
  const fs::path png = dir / "e.png";
  for (const Case& c : cases) {
    const std::string what = c.size[1] + " at " + c.size[3];
#ifdef WOB_SANITIZED
    if (c.addressSpaceKiB) {
      std::printf("skipped %s: a sanitizer reserves more address space than the limit\n",
                  what.c_str());
      continue;
    }
#endif
    std::vector<std::string> args = {"editor", "--png", png.string()};
    args.insert(args.end(), c.size.begin(), c.size.end());
    Host host(dir, args, {"DISPLAY", "WAYLAND_DISPLAY"}, c.addressSpaceKiB);
    EXPECT_EQ(host.waitForExit(), c.status) << what << ": " << host.err();
    if (c.status == 0) {
      EXPECT_EQ(pngSize(png), (std::pair<uint32_t, uint32_t>{32760, 80})) << what;
      continue;
    }
    const auto lines = linesOf(host.err());
    ASSERT_EQ(lines.size(), 1u) << what << ": " << host.err();
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << what << ": " << lines[0];
    EXPECT_FALSE(fs::exists(png)) << what;
  }
}

TEST_F(EditorWindow, APictureThatCannotBeWrittenSaysWhy) {
  struct Case {
    fs::path png;
    std::string says;
  };
  std::vector<Case> cases = {
      {dir / "no" / "e.png",
       "cannot write " + (dir / "no" / "e.png").string() + ": No such file or directory"}};
  if (fs::exists("/dev/full"))
    cases.push_back({"/dev/full", "cannot write /dev/full: No space left on device"});
  for (const Case& c : cases) {
    Host host(dir, {"editor", "--png", c.png.string(), "--size", "40x40"},
              {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(host.waitForExit(), 1) << host.err();
    const auto lines = linesOf(host.err());
    ASSERT_EQ(lines.size(), 1u) << host.err();
    EXPECT_EQ(lines[0], "auhost editor: " + c.says);
  }
}

TEST_F(EditorWindow, AnInputWithNoFramesIsShownSilentlyAndSaysSo) {
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  const fs::path empty = dir / "empty.wav";
  writeWav(empty, 0, {});
  Host host(dir, {"editor", empty.string()}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(host.started());
  const std::string id = x.findWindow("Wobblitude");
  ASSERT_FALSE(id.empty()) << host.err();
  ASSERT_TRUE(askToClose(x.display(), std::stoul(id)));
  EXPECT_EQ(host.waitForExit(), 0);
  EXPECT_EQ(host.err(), "auhost editor: " + empty.string() +
                            " has no frames to play; the editor runs silently\n");
}

TEST_F(EditorWindow, AFileThatShrinksWhilePlayingEndsTheEditorInOneLine) {
  // Ten seconds, played from the disk, cut to nothing as the window shows:
  // every format ends the editor alike, with one line and status 1.
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  test::Xvfb x;
  if (!x.ok()) GTEST_SKIP() << x.error();
  for (const Case& c : cases) {
    const fs::path input = dir / c.name;
    {
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = 2;
      info.format = c.format;
      SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
      ASSERT_TRUE(f) << c.name << ": " << sf_strerror(nullptr);
      std::vector<float> samples(2 * 441000);
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(0.02f * static_cast<float>(i));
      sf_writef_float(f, samples.data(), 441000);
      sf_close(f);
    }
    Host host(dir, {"editor", input.string()}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(host.started());
    ASSERT_FALSE(x.findWindow("Wobblitude").empty()) << c.name << ": " << host.err();
    fs::resize_file(input, 0);
    EXPECT_EQ(host.waitForExit(), 1) << c.name << ": " << host.err();
    const std::string err = host.err();
    EXPECT_EQ(err.rfind("auhost editor: " + input.string() + " ended while playing, after ", 0), 0u)
        << c.name << ": " << err;
    EXPECT_EQ(linesOf(err).size(), 1u) << c.name << ": " << err;
    fs::remove(input);
  }
}
