// The tempo field's end of editing with any typed text: the white-space trim
// over arbitrary bytes, the number rule, and what reaches the unit.
//
// Checks: the trim answers a piece of the text that trims to itself; a text
// read as a number starts with none of the refused characters and strtod in
// the C locale reads all of it to the same value; the unit's tempo changes
// only for a number more than 0.0001 away from the tempo in effect, and then
// to that number held to 20...300; the field is closed afterwards and shows
// the tempo in effect.

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"

namespace {

using Editor = WobblitudeAUViewControllerMac;

const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"),
                                            0, 0};

// One editor with a unit and a loaded view, made once.
Editor& editor() {
  static const std::shared_ptr<Editor> e = [] {
    ui::Window::setHeadless(true);
    auto made = std::make_shared<Editor>();
    made->createAudioUnit(kDescription);
    made->view();
    ui::RunLoop::main().runPending();
    return made;
  }();
  return *e;
}

void checkTrim(const std::string& typed) {
  const std::string trimmed = Editor::trimmedTempoText(typed);
  require(typed.find(trimmed) != std::string::npos, "the trim answers a piece of the text");
  require(Editor::trimmedTempoText(trimmed) == trimmed, "a trimmed text trims to itself");
}

void checkNumberRule(const std::string& text) {
  double value = 0;
  if (!Editor::parseTempoText(text, value)) return;
  require(!text.empty(), "an empty text is no number");
  require(std::strchr("\t\n\v\f\r ", text[0]) == nullptr && text[0] != '\0',
          "a number starts with no space or control character");
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  errno = 0;
  const double again = strtod_l(text.c_str(), &end, c);
  require(end == text.c_str() + text.size(), "strtod reads all of a number");
  require(!(errno == ERANGE && (again == 0 || std::isinf(again))),
          "a range error to zero or infinity is no number");
  require(std::memcmp(&again, &value, sizeof value) == 0, "the number is strtod's reading");
}

}  // namespace

// The editor's view measures its text with Pango, whose fontconfig keeps
// caches for the life of the process; they are no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  Editor& e = editor();
  auto unit = e.audioUnit();
  // Start from a tempo of the input's choosing (user-set, or as it stands).
  if (input.flag()) unit->setUserTempo(20 + input.below(2801) / 10.0);
  const std::string typed = input.rest();
  checkTrim(typed);
  checkNumberRule(Editor::trimmedTempoText(typed));

  const double before = unit->effectiveTempo();
  const auto sourceBefore = unit->tempoSource();
  e.bpmDoubleClicked();
  e.bpmField()->setStringValue(typed);
  e.controlTextDidEndEditing({ui::ControlTextDidEndEditingNotification, e.bpmField().get()});

  double value = 0;
  const bool number = Editor::parseTempoText(Editor::trimmedTempoText(typed), value);
  if (number && std::fabs(value - before) > 0.0001) {
    const double expected = std::isnan(value) ? 20 : std::fmin(300, std::fmax(20, value));
    require(unit->effectiveTempo() == expected, "a new tempo is the number held to 20...300");
    require(unit->tempoSource() == WobblitudeAudioUnit::TempoSource::user,
            "a typed tempo is the user's");
  } else {
    require(unit->effectiveTempo() == before, "no number, or the same tempo, changes nothing");
    require(unit->tempoSource() == sourceBefore, "nor the tempo's source");
  }
  require(!e.bpmField()->isEditable() && !e.bpmField()->isSelectable(), "the field is closed");
  require(e.bpmField()->stringValue() == Editor::formatTempoDisplay(unit->effectiveTempo()),
          "the field shows the tempo in effect");
  ui::RunLoop::main().runPending();
  return 0;
}
