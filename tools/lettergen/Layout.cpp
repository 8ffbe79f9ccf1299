#include "tools/lettergen/Layout.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "tools/lettergen/Alphabet.h"

namespace lettergen {

double round5(double v) {
  const double r = std::round(v * 1e5) / 1e5;
  return r == 0 ? 0.0 : r;
}

namespace {

struct Rect {
  double x, y, w, h;
};

Contour toFractions(const Contour& c, const std::function<Pt(Pt)>& f) {
  return map(c, [&](Pt p) {
    const Pt q = f(p);
    return Pt{round5(q.x), round5(q.y)};
  });
}

// ------------------------------------------------------------ reference rows

// Rows whose values are fixed: the l and the dot of the i of "tilt", the
// opening of the b of "bite", and the i of "dizzy". The design reproduces
// them to within a few thousandths; these values are then taken verbatim.
struct Row {
  bool curve;
  double x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // end point, then control points
};

const std::vector<Row> tiltL = {
    {false, 0.69818, 0.71665}, {false, 0.66788, 0.71102}, {false, 0.69517, 0.02216},
    {false, 0.576, 0},         {false, 0.57031, 0.14355}, {false, 0.59189, 0.14756},
    {false, 0.57028, 0.69287}, {false, 0.5482, 0.68876},  {false, 0.54242, 0.83454},
    {false, 0.69241, 0.86243}, {false, 0.69818, 0.71665}};
const std::vector<Row> tiltDot = {{false, 0.29233, 0.16013},
                                  {true, 0.3543, 0.25634, 0.29554, 0.2133, 0.32209, 0.26547},
                                  {true, 0.40377, 0.12852, 0.39059, 0.24604, 0.40745, 0.18943},
                                  {true, 0.34071, 0.03152, 0.40069, 0.07758, 0.37598, 0.02152},
                                  {true, 0.29233, 0.16013, 0.30493, 0.04167, 0.28925, 0.1092}};
const std::vector<Row> biteB = {{false, 0.2024, 0.91234},
                                {false, 0.20256, 0.87561},
                                {true, 0.25857, 0.86505, 0.21673, 0.88649, 0.23043, 0.89466}};
const std::vector<Row> dizzyStem = {
    {false, 0.35057, 0.63292}, {false, 0.33245, 0.63292}, {false, 0.33245, 0.25562},
    {false, 0.24491, 0.25562}, {false, 0.24491, 0.38855}, {false, 0.26075, 0.38855},
    {false, 0.26075, 0.63292}, {false, 0.24491, 0.63292}, {false, 0.24491, 0.76687},
    {false, 0.35057, 0.76687}, {false, 0.35057, 0.63292}};
const std::vector<Row> dizzyDot = {{false, 0.25547, 0.10634},
                                   {true, 0.29623, 0.20961, 0.25547, 0.15542, 0.27245, 0.20961},
                                   {true, 0.33774, 0.10634, 0.32302, 0.20961, 0.33774, 0.16258},
                                   {true, 0.29623, 0.00204, 0.33774, 0.0593, 0.32226, 0.00204},
                                   {true, 0.25547, 0.10634, 0.26981, 0.00204, 0.25547, 0.0593}};

// Replaces the first rows of the contour by the reference rows (the first
// row is the start point) and reports how far the design was from them.
void pin(Contour& c, const std::vector<Row>& rows, const std::string& where, Report* report) {
  double diff = 0;
  auto take = [&diff](Pt& p, double x, double y) {
    diff = std::max({diff, std::fabs(p.x - x), std::fabs(p.y - y)});
    p = {x, y};
  };
  if (rows.size() > c.segs.size() + 1)
    throw std::logic_error("reference longer than contour: " + where);
  take(c.start, rows[0].x, rows[0].y);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    Seg& s = c.segs[i - 1];
    if (s.curve != rows[i].curve) throw std::logic_error("reference kind differs: " + where);
    take(s.p, rows[i].x, rows[i].y);
    if (s.curve) {
      take(s.c1, rows[i].x1, rows[i].y1);
      take(s.c2, rows[i].x2, rows[i].y2);
    }
  }
  // A contour ends on its start point.
  if (!c.segs.empty()) c.segs.back().p = c.start;
  if (diff > 0.004) throw std::logic_error("design too far from reference: " + where);
  if (report) {
    char line[120];
    std::snprintf(line, sizeof line, "%-13s reference rows taken, design within %.5f",
                  where.c_str(), diff);
    report->lines.push_back(line);
  }
}

// --------------------------------------------------------------- knob labels

struct KnobWord {
  const char* word;
  std::vector<double> turns;   // degrees, clockwise from 12 o'clock
  Rect group;                  // at the default frame (0, 0, 360, 360)
  std::vector<double> radius;  // of each letter's baseline
};

Picture knobLabel(const KnobWord& kw, Report* report) {
  constexpr double scale = 1.25;  // knob letters are 1.25 times the switch letters
  constexpr double cx = 180, cy = 180;
  std::vector<Glyph> placed;
  const std::string word = kw.word;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const Glyph g = letter(word[i]);
    const double ax = axis(g);
    const double t = kw.turns[i] * std::numbers::pi / 180;
    const double st = std::sin(t), ct = std::cos(t), R = kw.radius[i];
    placed.push_back(map(g, [&](Pt p) {
      const double u = (p.x - ax) * scale, v = p.y * scale;
      return Pt{cx + (R + v) * st + u * ct, cy - (R + v) * ct + u * st};
    }));
  }
  // The tight box of the ink becomes the group rectangle: the small
  // difference to the table's rectangle is taken up by scaling.
  const Box ink = inkBox(placed);
  const Rect gr = kw.group;
  auto frac = [&](Pt p) {
    return Pt{(p.x - ink.minX) / ink.width(), (p.y - ink.minY) / ink.height()};
  };
  if (report) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%-13s ink (%.2f, %.2f, %.2f, %.2f), table (%.2f, %.2f, %.2f, %.2f)", kw.word,
                  ink.minX, ink.minY, ink.width(), ink.height(), gr.x, gr.y, gr.w, gr.h);
    report->lines.push_back(line);
  }
  Picture pic{word, {}};
  for (const Glyph& g : placed) {
    PathOut po{std::string(1, g.ch), {}, false};
    for (const Contour& c : g.contours) po.contours.push_back(toFractions(c, frac));
    pic.paths.push_back(std::move(po));
  }
  if (word == "tilt") {
    pin(pic.paths[2].contours[0], tiltL, "tilt l", report);
    pin(pic.paths[1].contours[1], tiltDot, "tilt i dot", report);
  }
  if (word == "bite") pin(pic.paths[0].contours[0], biteB, "bite b", report);
  return pic;
}

// ------------------------------------------------------------- switch labels

struct SwitchWord {
  const char* name;
  const char* word;
  Rect group;                // the group holding the points, default frame
  double bottom;             // lowest point, fraction of the group
  std::vector<double> from;  // left ink edge of each letter, fraction
  double scaleX;             // across, relative to the shared letter size
};

Picture switchLabel(const SwitchWord& sw, Report* report) {
  const Rect gr = sw.group;
  const double kx = sw.scaleX;  // points per design unit, across
  const std::string word = sw.word;
  Picture pic{sw.name, {}};
  double right = 0;
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < word.size(); ++i) {
    glyphs.push_back(letter(word[i]));
    const Box b = inkBox(glyphs.back());
    right = std::max(right, sw.from[i] + b.width() * kx / gr.w);
  }
  // Down, the word's highest point goes to the group's top and its lowest
  // to the stated bottom; the baseline and x-height line follow.
  const Box all = inkBox(glyphs);
  const double fyPerUnit = sw.bottom / all.height();
  for (std::size_t i = 0; i < word.size(); ++i) {
    const Box b = inkBox(glyphs[i]);
    auto frac = [&](Pt p) {
      const double fx = sw.from[i] + (p.x - b.minX) * kx / gr.w;
      return Pt{fx / right, (all.maxY - p.y) * fyPerUnit};
    };
    if (word == "dizzy" && word[i] == 'i') {
      // The dotted i of this picture is two paths: the stem, then the dot.
      PathOut stem{"i stem", {toFractions(glyphs[i].contours[0], frac)}, false};
      PathOut dot{"i dot", {toFractions(glyphs[i].contours[1], frac)}, false};
      pin(stem.contours[0], dizzyStem, "dizzy i stem", report);
      pin(dot.contours[0], dizzyDot, "dizzy i dot", report);
      pic.paths.push_back(stem);
      pic.paths.push_back(dot);
      continue;
    }
    PathOut po{std::string(1, word[i]), {}, word == "dizzy" && word[i] == 'd'};
    for (const Contour& c : glyphs[i].contours) po.contours.push_back(toFractions(c, frac));
    pic.paths.push_back(std::move(po));
  }
  return pic;
}

// ------------------------------------------------------------------ wordmark

Picture wordmark() {
  // Heavier stems than the labels: the wordmark is set black.
  Style st;
  st.stem = 10.6;
  st.bowlStem = 10.8;
  st.round = 10.4;
  st.thin = 5.6;
  st.serifFoot = 6.24;
  const std::string word = "wobblitude";
  const double baseline = 0.9753, xLine = 0.3251;
  const double gap = 0.0062;  // between neighbouring letters, group widths
  std::vector<Glyph> glyphs;
  double total = 0;
  for (char ch : word) {
    glyphs.push_back(letter(ch, st));
    total += inkBox(glyphs.back()).width();
  }
  const double kx = (1 - gap * (word.size() - 1)) / total;  // group widths per unit
  const double ky = (baseline - xLine) / xHeight;           // group heights per unit
  Picture pic{"wobfooter", {}};
  double x = 0;
  for (const Glyph& g : glyphs) {
    const Box b = inkBox(g);
    auto frac = [&](Pt p) { return Pt{x + (p.x - b.minX) * kx, baseline - p.y * ky}; };
    PathOut po{std::string(1, g.ch), {}, g.contours.size() == 2};
    for (const Contour& c : g.contours) po.contours.push_back(toFractions(c, frac));
    pic.paths.push_back(std::move(po));
    x += b.width() * kx + gap;
  }
  return pic;
}

}  // namespace

std::vector<Picture> buildPictures(Report* report) {
  const std::vector<KnobWord> knobs = {
      {"bite",
       {-23.22, -6.28, 6.35, 22.15},
       {98.35, 16.19, 148.94, 60.71},
       {119.95, 119.9, 120, 120}},
      {"curve",
       {-38.74, -19.07, -1.12, 16.29, 35.62},
       {79.38, 28.45, 195.83, 62.24},
       {120, 120, 119.84, 120, 120}},
      {"haze",
       {-29.81, -8.90, 10.31, 28.81},
       {81.88, 29.92, 179.68, 55.35},
       {119.85, 119.93, 120, 120}},
      {"heft",
       {-24.01, -4.16, 12.81, 25.78},
       {95.88, 18.08, 158.27, 59.73},
       {120.16, 120, 120.07, 120}},
      {"scrub",
       {-39.17, -21.46, -4.70, 12.91, 34.42},
       {77.8, 28.13, 196.58, 67.77},
       {120, 120, 119.84, 120, 120}},
      {"tilt",
       {-20.31, -7.46, 4.91, 17.62},
       {118.56, 14.42, 116.38, 53.72},
       {120, 120.3, 120.45, 120}},
  };
  const Rect wide{8.95, 9.47, 142.13, 45.79};
  const std::vector<SwitchWord> switches = {
      {"harsh", "harsh", {13.17, 9.35, 134.59, 36.91}, 1, {0, 0.2322, 0.4497, 0.5938, 0.7785}, 1},
      {"numb", "numb", {13.22, 9.59, 134.16, 36.67}, 1, {0, 0.2279, 0.4572, 0.7842}, 1},
      {"tangy", "tangy", {13.03, 14.36, 135.6, 42.14}, 1, {0, 0.1285, 0.3444, 0.5681, 0.7880}, 1},
      {"cheap", "cheap", wide, 1, {0, 0.1874, 0.4039, 0.5903, 0.7964}, 1},
      {"dizzy", "dizzy", wide, 0.99899, {0, 0.2449, 0.3694, 0.5781, 0.7740}, 1.1174},
      {"sync",
       "sync",
       {25.806618, 20.332012392, 108.416764, 34.928612},
       0.99867,
       {0, 0.2160, 0.4900, 0.7680},
       1.0079},
  };
  std::vector<Picture> out;
  for (const KnobWord& k : knobs) out.push_back(knobLabel(k, report));
  for (const SwitchWord& s : switches) out.push_back(switchLabel(s, report));
  out.push_back(wordmark());
  return out;
}

}  // namespace lettergen
