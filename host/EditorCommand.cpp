// auhost editor: shows the effect's editor in a window while the unit plays a
// looped signal on the sound device, or draws the editor into a PNG.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/Playback.h"
#include "host/ReplacedFile.h"
#include "host/Session.h"
#include "host/ShownName.h"
#include "host/Stderr.h"
#include "host/UnitOptions.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Parameter.h"
#include "platform/plist/PropertyList.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace auhost {

const char* const kEditorUsage =
    "usage: auhost editor [--preset NAME|NUMBER] [--param ID=VALUE]... [--tempo BPM]\n"
    "                     [--size WxH] [INPUT]\n"
    "       auhost editor --png OUTPUT [--size WxH] [--scale S] [--preset ...] [--param ...]\n"
    "                     [--tempo BPM]\n"
    "Shows the effect's editor in a resizable window while the effect plays INPUT (any\n"
    "file libsndfile reads; without INPUT a built-in demo signal), looped, on the sound\n"
    "device. Knobs, switches and the tempo field drive the effect as it plays. Every\n"
    "parameter change made through the parameter tree is printed as 'ID VALUE', and a\n"
    "tempo typed into the editor as 'tempo BPM'. Closing the window ends the program.\n"
    "  --preset NAME|NUMBER  factory preset, by name or number 0-6 (see auhost params)\n"
    "  --param ID=VALUE      set a parameter after the preset; VALUE from 0 to 1\n"
    "  --tempo BPM           the host tempo reported on every render cycle (1-999); it\n"
    "                        takes over from a typed tempo at once, as a playing host's does\n"
    "  --size WxH            the window's (or picture's) size in points (default 400x230)\n"
    "  --png OUTPUT          no window and no sound: draw the editor into a PNG file\n"
    "  --scale S             pixels per point of the PNG, 0.25-8 (default 1); the PNG\n"
    "                        may be at most 32767 pixels a side; only with --png\n"
    "Without a sound device the editor is shown silently. INPUT - reads standard input\n"
    "(./- names a file called -); --png - is refused: name /dev/stdout to write standard\n"
    "output. -- ends the options.\n";

namespace {

// The document-state entry that holds a tempo the user typed.
constexpr const char* kUserTempoKey = "wobblitude_user_tempo";
// How often the window's host checks for a failed render.
constexpr double kWatchInterval = 0.25;

struct EditorOptions {
  UnitOptions unit;
  std::optional<gfx::Size> size;
  std::optional<std::string> png;
  std::optional<double> scale;
  std::optional<std::string> input;
};

gfx::Size parseSize(const std::string& text) {
  const auto x = text.find_first_of("xX");
  if (x != std::string::npos) {
    const auto w = parseNumber(text.substr(0, x));
    const auto h = parseNumber(text.substr(x + 1));
    if (w && h && *w >= 1 && *h >= 1 && *w <= 10000 && *h <= 10000) return {*w, *h};
  }
  throw UsageError("--size takes WIDTHxHEIGHT in points, each from 1 to 10000, got " +
                   quotedArgument(text));
}

EditorOptions parseEditorArgs(const Args& args) {
  EditorOptions o;
  bool options = true;  // until "--", which ends them
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (!options || a.size() < 2 || a[0] != '-') {
      if (o.input) throw UsageError("editor takes at most one INPUT");
      o.input = a;
    } else if (o.unit.take(args, i)) {
      continue;
    } else if (a == "--size") {
      o.size = parseSize(optionValue(args, i));
    } else if (a == "--png") {
      o.png = optionValue(args, i);
      if (*o.png == "-") throw UsageError(dashOutput("--png"));
    } else if (a == "--scale") {
      const std::string& text = optionValue(args, i);
      const auto v = parseNumber(text);
      if (!v || *v < 0.25 || *v > 8)
        throw UsageError("--scale takes a number from 0.25 to 8, got " + quotedArgument(text));
      o.scale = *v;
    } else {
      throw UsageError("unknown option " + shownName(a));
    }
  }
  if (o.png && o.input) throw UsageError("--png plays nothing: it takes no INPUT");
  // The window draws at the screen's own scale (WOB_UI_SCALE).
  if (o.scale && !o.png) throw UsageError("--scale is the PNG's pixels per point: it needs --png");
  return o;
}

// The shortest text that reads back as the same value.
template <typename T>
std::string shortest(T value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// One render cycle of silence with a musical context reporting `bpm`, so that
// the unit takes the host's tempo without playing anything.
void deliverTempo(au::AudioUnit& unit, double bpm) {
  constexpr uint32_t kFrames = 64;
  unit.setMaximumFramesToRender(kFrames);
  unit.setMusicalContextBlock([bpm](double* t, double*, int64_t*, double*, int64_t*, double*) {
    if (t) *t = bpm;
    return true;
  });
  unit.allocateRenderResources();
  std::vector<float> l(kFrames), r(kFrames);
  au::BufferList list;
  list.mNumberBuffers = 2;
  list.mBuffers[0] = {1, kFrames * sizeof(float), l.data()};
  list.mBuffers[1] = {1, kFrames * sizeof(float), r.data()};
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t,
                                     int64_t, au::BufferList*) { return au::status::ok; };
  au::RenderActionFlags flags = 0;
  au::TimeStamp timestamp;
  const au::Status status =
      unit.renderBlock()(&flags, &timestamp, kFrames, 0, &list, nullptr, &pull);
  unit.deallocateRenderResources();
  unit.setMusicalContextBlock(nullptr);
  if (status != au::status::ok)
    throw au::Error(status, "the unit failed to render (status " + std::to_string(status) + ")");
}

// Bytes this process can still get: the least of the memory the system has
// available and what the address-space and data limits leave. None when
// nothing tells.
std::optional<uint64_t> memoryAvailable() {
  std::optional<uint64_t> least;
  const auto consider = [&least](uint64_t bytes) {
    least = std::min(least.value_or(bytes), bytes);
  };
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        consider(kb * 1024);
        break;
      }
    }
    std::fclose(f);
  }
  // In pages: the whole address space, ..., data and stack.
  unsigned long long size = 0, data = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %*u %*u %*u %*u %llu", &size, &data) != 2) size = data = 0;
    std::fclose(f);
  }
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  for (const auto& [resource, used] :
       {std::pair{RLIMIT_AS, size * page}, std::pair{RLIMIT_DATA, data * page}}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      consider(limit.rlim_cur > used ? limit.rlim_cur - used : 0);
  }
  return least;
}

std::string inMebibytes(uint64_t bytes) {
  return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

// Refuses, before anything is drawn, a picture whose bitmap could not be
// made: drawing one takes long and much memory before it fails. Answers its
// size, "W x H pixels".
std::string checkPictureSize(gfx::Size size, double scale) {
  const double width = gfx::Bitmap::pixelsFor(size.width, scale);
  const double height = gfx::Bitmap::pixelsFor(size.height, scale);
  const std::string pixels = shortest(width) + " x " + shortest(height) + " pixels";
  if (width > gfx::Bitmap::kMaxSide || height > gfx::Bitmap::kMaxSide)
    throw UsageError("the picture would be " + pixels + ", too large: --size times --scale " +
                     "may be at most " + std::to_string(gfx::Bitmap::kMaxSide) + " pixels a side");
  const auto bytes = static_cast<uint64_t>(width * height * 4);
  if (const auto available = memoryAvailable(); available && bytes > *available)
    throw std::runtime_error("the picture would be " + pixels + ", too large: it needs " +
                             inMebibytes(bytes) + " of memory and " + inMebibytes(*available) +
                             " are available");
  return pixels;
}

int writePicture(Session& session, const EditorOptions& o) {
  au::AudioUnit& unit = *session.unit();
  if (o.unit.tempo) deliverTempo(unit, *o.unit.tempo);
  const auto view = session.objects.principal->view();
  if (!view) throw std::runtime_error("the module's principal class shows no editor");
  const gfx::Size preferred = session.objects.principal->preferredContentSize();
  const gfx::Size size = o.size ? *o.size : preferred;
  const double scale = o.scale.value_or(1);
  const std::string pixels = checkPictureSize(size, scale);
  // Written beside the old picture, which it replaces only once whole; a
  // file that may not be written is refused before the picture is drawn.
  ReplacedFile file(*o.png);
  view->setFrameSize(size);
  ui::RunLoop::main().runPending();
  const gfx::Bitmap picture = ui::snapshot(*view, scale);
  if (picture.width() == 0 || picture.height() == 0)
    throw std::runtime_error("the picture of " + pixels +
                             " is too large: there is not memory enough to draw it");
  file.open();
  if (std::string why; !picture.writePNG(file.fd(), &why))
    throw std::runtime_error("cannot write " + shownName(*o.png) + ": " + why);
  // A picture written to standard output is not followed by the line that says so.
  const bool quiet = file.isStandardOutput();
  file.commit();
  if (!quiet) std::printf("auhost: wrote %s\n", shownName(*o.png).c_str());
  return 0;
}

// Prints every change made through the tree as "ID VALUE", at once.
class ChangePrinter {
 public:
  explicit ChangePrinter(std::shared_ptr<au::ParameterTree> tree) : tree_(std::move(tree)) {
    if (!tree_) return;
    for (const auto& p : tree_->allParameters()) ids_.emplace(p->address(), p->identifier());
    token_ =
        tree_->tokenByAddingParameterObserver([ids = ids_](au::ParamAddress address, float value) {
          const auto it = ids.find(address);
          const std::string id = it != ids.end() ? it->second : std::to_string(address);
          std::printf("%s %s\n", id.c_str(), shortest(value).c_str());
          std::fflush(stdout);
        });
  }
  ~ChangePrinter() {
    if (tree_ && !token_.empty()) tree_->removeParameterObserver(token_);
  }
  ChangePrinter(const ChangePrinter&) = delete;
  ChangePrinter& operator=(const ChangePrinter&) = delete;

 private:
  std::shared_ptr<au::ParameterTree> tree_;
  std::map<au::ParamAddress, std::string> ids_;
  au::ObserverToken token_;
};

// Prints a tempo typed into the editor as "tempo BPM" as the unit takes it
// (on the main thread), before a render cycle's host tempo can replace it.
class TempoPrinter {
 public:
  explicit TempoPrinter(std::shared_ptr<au::AudioUnit> unit) : unit_(std::move(unit)) {
    token_ = unit_->tokenByAddingDocumentStateObserver(
        [](const std::string& key, const plist::Value& value) {
          if (key != kUserTempoKey) return;
          if (const auto bpm = plist::asFloat64(value)) {
            std::printf("tempo %s\n", shortest(*bpm).c_str());
            std::fflush(stdout);
          }
        });
  }
  ~TempoPrinter() { unit_->removeDocumentStateObserver(token_); }
  TempoPrinter(const TempoPrinter&) = delete;
  TempoPrinter& operator=(const TempoPrinter&) = delete;

 private:
  std::shared_ptr<au::AudioUnit> unit_;
  au::ObserverToken token_;
};

int showWindow(Session& session, const EditorOptions& o) {
  // A file plays from the disk, read ahead on a thread of its own.
  std::unique_ptr<LoopSource> loop = o.input ? openFileLoop(*o.input) : holdLoop(*makeDemoSource());
  const bool silent = loop->empty();
  // A file that holds less than its header states plays what it holds, and
  // says so once, as soon as that is known.
  bool noted = false;
  const LoopSource* const played = loop.get();  // the playback owns it from here on
  const auto sayNote = [played, &noted] {
    if (noted) return;
    if (const std::string note = played->note(); !note.empty()) {
      dprintf(standardErrorFd(), "auhost editor: %s\n", note.c_str());
      noted = true;
    }
  };
  sayNote();

  const auto unit = session.unit();
  const auto controller = session.objects.principal;
  ChangePrinter printer(unit->parameterTree());
  TempoPrinter tempoPrinter(unit);

  auto window = ui::Window::make(
      {0, 0, 400, 230}, ui::WindowStyleMaskTitled | ui::WindowStyleMaskClosable |
                            ui::WindowStyleMaskMiniaturizable | ui::WindowStyleMaskResizable);
  window->setTitle("Wobblitude");
  window->setContentViewController(controller);
  if (!window->contentView())
    throw std::runtime_error("the module's principal class shows no editor");
  if (o.size) window->setContentSize(*o.size);
  window->center();
  ui::Window::addCloseObserver([](ui::Window&) { ui::RunLoop::main().stop(); });
  std::string displayError;
  {
    const StderrMuted quiet;  // sound and display libraries probing for devices
    try {
      window->makeKeyAndOrderFront();
    } catch (const ui::NoDisplayError& e) {
      displayError = e.reason();
    } catch (const std::runtime_error& e) {
      displayError = e.what();
    }
  }
  if (!displayError.empty()) {
    std::fprintf(stderr, "auhost editor: no display to show the editor on (%s); try --png\n",
                 displayError.c_str());
    return 1;
  }

  Playback playback(unit, std::move(loop), o.unit.tempo);
  bool playing = false;
  {
    const StderrMuted quiet;  // sound and display libraries probing for devices
    playing = playback.start();
  }
  if (silent)
    std::fprintf(stderr, "auhost editor: %s has no frames to play; the editor runs silently\n",
                 shownName(o.input.value_or("the input")).c_str());
  else if (!playing)
    std::fprintf(stderr, "auhost editor: no sound device (%s); the editor runs silently\n",
                 playback.error().c_str());

  // A failed render is reported from the main thread; a file that fails to
  // read as it plays ends the program. Both reach the terminal even while the
  // file thread keeps a decoder's notes off it.
  int exitStatus = 0;
  auto watch = ui::Timer::scheduledTimerWithTimeInterval(
      kWatchInterval, true, [&playback, &exitStatus, &sayNote](ui::Timer&) {
        sayNote();
        if (const int status = playback.takeRenderFailure())
          dprintf(standardErrorFd(), "auhost editor: the unit failed to render (status %d)\n",
                  status);
        if (exitStatus == 0) {
          if (const std::string error = playback.readError(); !error.empty()) {
            dprintf(standardErrorFd(), "auhost editor: %s\n", error.c_str());
            exitStatus = 1;
            ui::RunLoop::main().stop();
          }
        }
      });

  ui::RunLoop::main().run();
  watch->invalidate();
  playback.stop();
  return exitStatus;
}

}  // namespace

int runEditor(const GlobalOptions& global, const Args& args) {
  const EditorOptions o = parseEditorArgs(args);
  Session session = openSession(global.modulePath);
  if (!session.objects.principal) throw std::runtime_error("the module has no principal class");
  o.unit.applyTo(*session.unit());
  return o.png ? writePicture(session, o) : showWindow(session, o);
}

}  // namespace auhost
