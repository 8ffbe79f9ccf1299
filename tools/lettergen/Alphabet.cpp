#include "tools/lettergen/Alphabet.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace lettergen {

namespace {

constexpr double XH = xHeight, AS = ascender;
// Handle length of outer bowls: squarish, as heavy faces have them.
constexpr double KO = 0.64;

// A quarter of a bowl from the pen's point to (x, y): leaving horizontally
// and arriving vertically (h) or the other way round (v). k is the handle
// length as a part of the run; 0.55 is round, more is squarer.
void qh(Pen& p, double x, double y, double k = 0.58) {
  const Pt a = p.last();
  p.C(a.x + k * (x - a.x), a.y, x, y + k * (a.y - y), x, y);
}
void qv(Pen& p, double x, double y, double k = 0.58) {
  const Pt a = p.last();
  p.C(a.x, a.y + k * (y - a.y), x + k * (a.x - x), y, x, y);
}

// A closed bowl of four quarters through left, bottom, right and top
// extremes; counter-clockwise (outer) or clockwise (counter).
Contour oval(double l, double b, double r, double t, bool clockwise, double k = 0.58,
             double cx = NAN) {
  if (std::isnan(cx)) cx = (l + r) / 2;
  const double cy = (b + t) / 2;
  if (!clockwise) {
    Pen p(cx, b);
    qh(p, r, cy, k);
    qv(p, cx, t, k);
    qh(p, l, cy, k);
    qv(p, cx, b, k);
    return p.close();
  }
  Pen p(cx, t);
  qh(p, r, cy, k);
  qv(p, cx, b, k);
  qh(p, l, cy, k);
  qv(p, cx, t, k);
  return p.close();
}

Glyph make(char c, std::vector<Contour> cs) {
  return Glyph{c, std::move(cs)};
}

// ---------------------------------------------------------------- letters

Glyph a(const Style& s) {
  const double W = 27.36, top = 25.39, bot = -0.91;
  const double x2 = W - s.right, x1 = x2 - s.stem, TF = s.serifFoot;
  const double beakL = 1.2, beakB = 16.7, beakR = beakL + 6.2;
  const double archIn = top - s.thin - 0.2;  // underside of the arch
  const double join = 14.2;                  // top of the bowl at the stem
  Pen p(W, 0);
  p.L(W, TF).L(x2, TF).L(x2, 15.4);
  p.C(x2, 21.4, 19.6, top, 14.0, top);    // shoulder
  p.C(8.3, top, 3.7, 24.0, beakL, 21.9);  // to the beak
  p.L(beakL, beakB).L(beakR, beakB);      // beak
  p.C(beakR + 1.2, archIn - 0.9, 10.9, archIn, 13.2, archIn);
  p.C(15.6, archIn, x1, archIn - 1.3, x1, archIn - 3.6);
  p.L(x1, join);
  p.C(9.6, join, 0, 13.2, 0, 6.9);        // bowl, top to left
  p.C(0, 2.1, 3.2, bot, 7.6, bot);        // to bottom
  p.C(10.6, bot, 12.7, -0.2, 14.2, 1.0);  // to the stem
  p.C(14.8, 1.5, x1 - 0.4, 2.2, x1, 2.9);
  p.L(x1, 0).L(W, 0);
  // Counter of the bowl, against the outer contour.
  Contour counter = oval(s.round - 0.9, 5.2, x1, 10.1, true, 0.56, 12.6);
  return make('a', {p.close(), counter});
}

Glyph b(const Style& s) {
  const double W = 28.95, bot = -0.53, bt = 24.55;
  const double x1 = s.left, x2 = x1 + s.bowlStem, TT = s.serifTop, TF = s.serifFoot;
  Pen p(x2 - 0.72, 0);
  p.L(x2, 1.63);
  p.C(x2 + 1.34, 0.48, x2 + 2.68, bot, x2 + 6.33, bot);  // bowl bottom
  qh(p, W, 12.0, KO);
  qv(p, x2 + 6.6, bt, 0.58);
  p.C(x2 + 3.3, bt, x2 + 1.1, 22.9, x2, 20.6);
  p.L(x2, AS).L(0, AS).L(0, AS - TT).L(x1, AS - TT).L(x1, TF).L(0, TF).L(0, 0).L(x2 - 0.72, 0);
  Contour counter =
      oval(x2, bot + s.thin + 0.1, W - s.round, bt - s.thin - 0.1, true, 0.6, x2 + 3.9);
  return make('b', {p.close(), counter});
}

Glyph c(const Style& s) {
  const double W = 24.96, top = 24.43, bot = -0.67;
  const double beakL = W - 4.3, beakB = 14.9, beakT = 21.0;
  const double inL = s.round, inT = top - s.thin, inB = bot + s.thin + 0.3;
  Pen p(W, beakB);
  p.L(W, beakT);
  p.C(W - 1.8, 23.3, 17.2, top, 12.9, top);
  qh(p, 0, 11.9, KO);
  qv(p, 12.9, bot, 0.595);
  p.C(17.6, bot, 21.6, 0.6, W - 0.3, 2.8);  // lower terminal, cut upright
  p.L(W - 0.3, 7.6).L(W - 2.6, 7.6);
  p.C(20.8, 6.2, 18.4, inB, 15.2, inB);
  qh(p, inL, 11.9, 0.56);
  qv(p, 14.4, inT, 0.56);
  p.C(16.8, inT, 18.9, inT - 0.5, beakL, inT - 1.4);
  p.L(beakL, beakB).L(W, beakB);
  return make('c', {p.close()});
}

Glyph d(const Style& s) {
  const double W = 29.23, bot = -0.43, bt = 24.5;
  const double x2 = W - s.right, x1 = x2 - s.bowlStem, TT = s.serifTop, TF = s.serifFoot;
  Pen p(W, 0);
  p.L(W, TF)
      .L(x2, TF)
      .L(x2, AS)
      .L(x1 - s.left, AS)
      .L(x1 - s.left, AS - TT)
      .L(x1, AS - TT)
      .L(x1, 20.6);
  p.C(x1 - 1.1, 22.9, x1 - 3.3, bt, x1 - 6.4, bt);
  qh(p, 0, 12.0, KO);
  qv(p, x1 - 6.2, bot, KO);
  p.C(x1 - 3.0, bot, x1 - 1.2, 0.6, x1, 1.63);
  p.L(x1 + 0.72, 0).L(W, 0);
  Contour counter = oval(s.round, bot + s.thin + 0.1, x1, bt - s.thin - 0.1, true, 0.6, x1 - 3.9);
  return make('d', {p.close(), counter});
}

Glyph e(const Style& s) {
  const double W = 25.06, top = 24.67, bot = -0.86;
  const double barB = 10.4, barT = 15.1, inL = s.round;
  Pen p(W, barB);
  p.C(W, barB + 0.8 * (top - barB), 12.8 + 0.64 * (W - 12.8), top, 12.8, top);
  qh(p, 0, 12.0, KO);
  qv(p, 13.2, bot, KO);
  p.C(17.0, bot, 20.6, 0.2, 23.0, 1.6);
  p.C(23.6, 2.0, 24.1, 2.5, W - 0.3, 3.0);  // lower terminal
  p.L(W - 1.6, 7.6);
  p.C(21.0, 6.3, 18.8, bot + s.thin + 0.4, 16.0, bot + s.thin + 0.4);
  p.C(12.0, bot + s.thin + 0.4, inL + 0.1, 6.9, inL, barB);
  p.L(W, barB);
  // The eye, above the bar.
  const double eR = W - s.round, eT = top - s.thin;
  Pen q(eR, barT);
  q.L(inL, barT);
  q.C(inL, 17.9, 10.4, eT, 12.7, eT);
  q.C(14.9, eT, eR, 18.2, eR, barT);
  return make('e', {p.close(), q.close()});
}

Glyph f(const Style& s) {
  const double W = 18.53, top = 36.86;
  const double x1 = s.left, x2 = x1 + s.stem, TT = s.serifTop, TF = s.serifFoot;
  const double barR = 15.6, termB = 29.6, termT = 34.2;
  Pen p(0, 0);
  p.L(x2 + s.right, 0)
      .L(x2 + s.right, TF)
      .L(x2, TF)
      .L(x2, XH - TT)
      .L(barR, XH - TT)
      .L(barR, XH)
      .L(x2, XH);
  p.L(x2, 27.6);
  p.C(x2, 29.9, x2 + 1.3, top - s.thin, x2 + 3.3, top - s.thin);  // under the hook
  p.C(x2 + 5.3, top - s.thin, W - 0.9, 30.9, W, termB);
  p.L(W, termT);  // terminal
  p.C(16.0, 36.4, 11.8, top, 7.6, top);
  qh(p, x1, 28.4, 0.6);
  p.L(x1, XH).L(0, XH).L(0, XH - TT).L(x1, XH - TT).L(x1, TF).L(0, TF).L(0, 0);
  return make('f', {p.close()});
}

Glyph g(const Style& s) {
  const double W = 29.52, top = 24.48, bb = 0.2, dBot = -9.84;
  const double x2 = W - 3.3, x1 = x2 - s.bowlStem, TT = s.serifTop;
  Pen p(x2, -2.6);
  p.L(x2, XH - TT).L(W, XH - TT).L(W, XH).L(x1, XH).L(x1, 21.7);
  p.C(x1 - 1.2, 23.5, x1 - 3.2, top, x1 - 6.0, top);
  qh(p, 0, 12.3, KO);
  qv(p, x1 - 6.0, bb, KO);
  p.C(x1 - 3.3, bb, x1 - 1.3, 1.1, x1, 2.6);
  p.L(x1, -1.4);
  p.C(x1, -3.4, x1 - 1.8, dBot + s.thin, x1 - 4.6, dBot + s.thin);
  p.C(x1 - 7.4, dBot + s.thin, x1 - 9.6, -3.9, x1 - 10.5, -2.6);  // terminal top
  p.L(1.3, -5.4);
  p.C(3.6, -8.6, 8.0, dBot, 13.2, dBot);
  p.C(21.3, dBot, x2, -7.4, x2, -2.6);
  Contour counter = oval(s.round, bb + s.thin, x1, top - s.thin, true, 0.6, x1 - 3.9);
  return make('g', {p.close(), counter});
}

// The shoulder letters: stem with a left top serif and a foot serif to both
// sides, legs with a foot serif to the right, arches between.
Glyph arches(char ch, double W, double stemTop, double archTop, int legs, const Style& s) {
  const double TT = s.serifTop, TF = s.serifFoot, S = s.stem;
  const double x1 = s.left, x2 = x1 + S;
  const double lastR = W - s.right;
  // Counters of equal width between the stems.
  const double counter = (lastR - x2 - legs * S) / legs;
  const double inTop = archTop - s.thin - 0.4;
  Pen p(0, 0);
  p.L(x2 + s.right, 0).L(x2 + s.right, TF).L(x2, TF);
  double prevR = x2;
  for (int i = 0; i < legs; ++i) {
    const double l = prevR + counter, r = l + S;
    p.L(prevR, inTop - 5.2);
    p.C(prevR + 0.5, inTop - 2.0, prevR + 1.8, inTop, prevR + counter * 0.62, inTop);
    p.C(l - 0.9, inTop, l, inTop - 1.3, l, inTop - 3.6);
    p.L(l, 0).L(r + s.right, 0).L(r + s.right, TF).L(r, TF);
    prevR = r;
  }
  // Back over the arches from the right.
  for (int i = legs - 1; i >= 0; --i) {
    const double r = x2 + (i + 1) * (counter + S), l = r - S;
    const double leftStem = l - counter;  // right edge of the stem to the left
    if (i == legs - 1) p.L(r, archTop - 8.6);
    p.C(r, archTop - 3.0, r - 2.9, archTop, (l + leftStem) / 2 + 1.4, archTop);
    p.C(leftStem + 3.6, archTop, leftStem + 1.1, archTop - 1.6, leftStem, archTop - 4.4);
  }
  p.L(x2, stemTop).L(0, stemTop).L(0, stemTop - TT).L(x1, stemTop - TT).L(x1, TF).L(0, TF).L(0, 0);
  return make(ch, {p.close()});
}

Glyph i(const Style& s) {
  const double x1 = s.left, x2 = x1 + s.stem, W = x2 + s.right;
  Pen p(W, s.serifFoot);
  p.L(x2, s.serifFoot)
      .L(x2, XH)
      .L(0, XH)
      .L(0, XH - s.serifTop)
      .L(x1, XH - s.serifTop)
      .L(x1, s.serifFoot);
  p.L(0, s.serifFoot).L(0, 0).L(W, 0).L(W, s.serifFoot);
  // The dot: a slightly squared oval over the stem, wound like the stem.
  const double l = 1.343, r = 11.808, bt = 26.16, tp = 35.903, cx = 6.528, cy = 31.007;
  Pen d(l, cy);
  d.C(l, cy - 0.4753 * (cy - bt), cx - 0.583 * (cx - l), bt, cx, bt);
  d.C(cx + 0.645 * (r - cx), bt, r, cy - 0.5446 * (cy - bt), r, cy);
  d.C(r, cy + 0.451 * (tp - cy), cx + 0.627 * (r - cx), tp, cx, tp);
  d.C(cx - 0.648 * (cx - l), tp, l, cy + 0.451 * (tp - cy), l, cy);
  return make('i', {p.close(), d.close()});
}

Glyph l(const Style& s) {
  const double x1 = s.left + 0.05, x2 = x1 + s.stem, W = x2 + 2.83;
  Pen p(W, s.serifFoot);
  p.L(x2, s.serifFoot).L(x2, AS).L(0.05, AS).L(0.05, AS - 6.19).L(x1, AS - 6.19).L(x1, s.serifFoot);
  p.L(0, s.serifFoot).L(0, 0).L(W, 0).L(W, s.serifFoot);
  return make('l', {p.close()});
}

Glyph o(const Style& s) {
  const double W = 26.4, top = 25.39, bot = -0.91;
  Contour outer = oval(0, bot, W, top, false, KO);
  Contour counter = oval(s.round, bot + s.thin + 0.1, W - s.round, top - s.thin - 0.1, true, 0.62);
  return make('o', {outer, counter});
}

Glyph pGlyph(const Style& s) {
  const double W = 28.94, top = 24.38, bb = -0.45, dBot = -9.79;
  const double x1 = s.left, x2 = x1 + s.bowlStem, TT = s.serifTop, TF = s.serifFoot;
  const double fR = x2 + s.right, fT = dBot + TF;
  Contour counter =
      oval(x2, bb + s.thin + 0.1, W - s.round, top - s.thin - 0.1, true, 0.6, x2 + 3.9);
  Pen p(0, dBot);
  p.L(fR, dBot).L(fR, fT).L(x2, fT).L(x2, 2.9);
  p.C(x2 + 1.2, 0.7, x2 + 3.2, bb, x2 + 6.4, bb);
  qh(p, W, 12.0, KO);
  qv(p, x2 + 6.6, top, KO);
  p.C(x2 + 3.3, top, x2 + 1.1, 22.9, x2, 20.6);
  p.L(x2, XH).L(0, XH).L(0, XH - TT).L(x1, XH - TT).L(x1, fT).L(0, fT).L(0, dBot);
  return make('p', {counter, p.close()});
}

Glyph r(const Style& s) {
  const double W = 17.95;
  const double x1 = s.left, x2 = x1 + s.stem, TT = s.serifTop, TF = s.serifFoot;
  Pen p(0, 0);
  p.L(x2 + s.right, 0).L(x2 + s.right, TF).L(x2, TF).L(x2, 14.6);
  p.C(x2 + 0.9, 17.2, x2 + 3.4, 18.0, W, 17.9);    // under the arm
  p.L(W, 24.9);                                    // terminal
  p.C(W - 0.7, 25.44, x2 + 2.6, 25.74, x2, 21.4);  // over the arm, 25.2 at its peak
  p.L(x2, XH).L(0, XH).L(0, XH - TT).L(x1, XH - TT).L(x1, TF).L(0, TF).L(0, 0);
  return make('r', {p.close()});
}

Glyph sGlyph(const Style& s) {
  // Beaks at both terminals, a heavy straight spine falling to the right.
  const double W = 22.71, top = 24.57, bot = -0.58, th = s.thin - 0.3;
  const double beak = 3.9, k = 0.42;  // beak width; fall of the spine per unit across
  Pen p(0, 8.4);
  p.L(0, 0.05);  // lower beak
  p.C(2.8, -0.45, 6.4, bot, 11.0, bot);
  p.C(18.0, bot, W, 2.4, W, 7.0);
  p.C(W, 10.6, 17.0, 14.0 - 3.0 * k, 14.0, 14.0);
  p.L(9.6, 14.0 + 4.4 * k);  // spine, upper edge
  p.C(8.8, 14.0 + 5.2 * k, 8.4, 17.6, 8.4, 18.3);
  p.C(8.4, 18.9, 10.0, top - th, 12.0, top - th);
  p.C(14.8, top - th, 17.3, 18.8, W - beak, 18.4);
  p.L(W - beak, 15.8).L(W, 15.8).L(W, 23.9);  // upper beak
  p.C(W - 2.8, 24.4, 16.3, top, 11.7, top);
  p.C(4.6, top, 0.2, 22.0, 0.2, 17.6);
  p.C(0.2, 14.0, 5.6, 10.1 + 3.0 * k, 8.6, 10.1);
  p.L(13.4, 10.1 - 4.8 * k);  // spine, lower edge
  p.C(14.0, 10.1 - 5.4 * k, 14.2, 6.4, 14.2, 5.8);
  p.C(14.2, 5.1, 12.6, bot + th, 10.6, bot + th);
  p.C(7.9, bot + th, 5.4, 5.3, beak, 5.9);
  p.L(beak, 8.4).L(0, 8.4);
  return make('s', {p.close()});
}

Glyph t(const Style& s) {
  // A stem cut on a slant at the top, the bar across at the x-height and a
  // hook turning right at the foot.
  const double W = 15.99, top = 31.24, bot = -0.87;
  const double x1 = 2.3, x2 = x1 + s.stem, TT = s.serifTop;
  const double hookIn = bot + s.thin + 0.5;
  Pen p(x2, top);
  p.L(x1, top - 3.0).L(x1, XH).L(0, XH).L(0, XH - TT).L(x1, XH - TT).L(x1, 7.0);
  p.C(x1, 4.5, 6.4, bot, 9.0, bot);
  p.C(11.8, bot, 14.0, -0.3, 15.3, 1.0);
  p.L(15.3, 6.6);  // terminal, cut upright
  p.C(14.8, 5.6, 13.9, hookIn, 12.9, hookIn);
  p.C(12.0, hookIn, x2, 6.2, x2, 8.4);
  p.L(x2, XH - TT).L(W, XH - TT).L(W, XH).L(x2, XH).L(x2, top);
  return make('t', {p.close()});
}

Glyph u(const Style& s) {
  const double W = 28.84, bot = -0.67;
  const double TT = s.serifTop, TF = s.serifFoot, S = s.stem;
  const double x1 = s.left, x2 = x1 + S, r2 = W - s.right, r1 = r2 - S;
  const double inB = bot + s.thin + 0.4;
  Pen p(W, 0);
  p.L(W, TF)
      .L(r2, TF)
      .L(r2, XH)
      .L(r1 - s.left, XH)
      .L(r1 - s.left, XH - TT)
      .L(r1, XH - TT)
      .L(r1, 9.4);
  p.C(r1, 6.9, r1 - 1.3, inB, r1 - 3.4, inB);
  p.C(x2 + 1.2, inB, x2, 6.4, x2, 9.0);
  p.L(x2, XH).L(0, XH).L(0, XH - TT).L(x1, XH - TT).L(x1, 9.0);
  p.C(x1, 2.6, 4.9, bot, 10.2, bot);
  p.C(13.4, bot, 15.9, 0.7, r1, 3.6);
  p.L(r1, 0).L(W, 0);
  return make('u', {p.close()});
}

Glyph v(const Style& s) {
  const double W = 29.42, TT = s.serifTop, sb = XH - TT;
  // Thick arm from the left, thin arm from the right, meeting on a flat foot.
  const double lo = 2.5, li = 13.1, ro = W - 2.45, ri = 20.4;
  const double bl = 12.3, br = 17.2;
  const double dl = (bl - lo) / sb, dr = (br - ro) / sb;  // run per unit of fall
  // Crotch where the inner edges meet, rounded off over the last rr of fall.
  const double fall = (ri - li) / (dl - dr), cy = sb - fall, cx = li + dl * fall;
  const double rr = 1.6;
  const double foot = 0.8;  // the thick arm stands on a short upright facet
  Pen p(0, XH);
  p.L(0, sb).L(lo, sb).L(lo + dl * (sb - foot), foot).L(lo + dl * (sb - foot), 0).L(br, 0);
  p.L(ro, sb).L(W, sb).L(W, XH).L(ri - 2.1, XH).L(ri - 2.1, sb).L(ri, sb);
  p.L(ri + dr * (fall - rr), cy + rr);
  p.C(cx + 0.35, cy + 0.45, cx + 0.2, cy, cx, cy);
  p.C(cx - 0.2, cy, cx - 0.35, cy + 0.45, li + dl * (fall - rr), cy + rr);
  p.L(li, sb).L(li + 2.0, sb).L(li + 2.0, XH).L(0, XH);
  return make('v', {p.close()});
}

Glyph w(const Style& s) {
  // Four strokes, thick and thin by turns: A falls from the left serif to
  // the first foot, B rises to a flat apex below the x-height, C falls to
  // the second foot, D rises to the right serif.
  const double TT = s.serifTop, sb = XH - TT;
  const double kA = 0.4336, kB = 0.40;  // run per unit of height
  const double tA = 9.6, tB = 5.0;      // horizontal widths
  const double aTop = 2.2, apexL = 18.4, apexR = 22.0, apexY = 20.6, dTop = 38.2, W = 40.4;
  auto aOut = [&](double y) { return aTop + kA * (sb - y); };
  auto aIn = [&](double y) { return aOut(y) + tA; };
  auto bIn = [&](double y) { return apexL - kB * (apexY - y); };
  auto bOut = [&](double y) { return bIn(y) + tB; };
  auto cOut = [&](double y) { return apexR + kA * (apexY - y); };
  auto cIn = [&](double y) { return cOut(y) - tA; };
  auto dOut = [&](double y) { return dTop - kB * (sb - y); };
  auto dIn = [&](double y) { return dOut(y) - tB; };
  // Crotches, where edges of neighbouring strokes cross.
  auto cross = [](auto f, auto g) {
    double lo = -5, hi = 30;
    for (int i = 0; i < 80; ++i) {
      const double m = (lo + hi) / 2;
      ((f(lo) - g(lo)) * (f(m) - g(m)) <= 0 ? hi : lo) = m;
    }
    return lo;
  };
  const double yl = cross(aIn, bIn), ym = cross(bOut, cIn), yr = cross(cOut, dIn);
  Pen p(0, XH);
  p.L(0, sb).L(aTop, sb).L(aOut(0), 0).L(bOut(0), 0).L(bOut(ym), ym).L(cIn(0), 0).L(dOut(0), 0);
  p.L(dTop, sb).L(W, sb).L(W, XH).L(dIn(sb) - 2.0, XH).L(dIn(sb) - 2.0, sb).L(dIn(sb), sb);
  p.L(dIn(yr), yr).L(apexR, apexY).L(apexL, apexY).L(bIn(yl), yl).L(aIn(sb), sb);
  p.L(aIn(sb) + 2.0, sb).L(aIn(sb) + 2.0, XH).L(0, XH);
  return make('w', {p.close()});
}

Glyph y(const Style& s) {
  // Thick arm from the left, thin arm from the right running on into the
  // tail, which turns left to a flat-cut end.
  const double W = 28.75, TT = s.serifTop, sb = XH - TT, dBot = -10.9;
  const double lo = 2.4, li = 13.2, ro = W - 2.4, ri = 20.2;
  const double kThick = 0.578, kThin = 0.57;  // run across per unit of fall
  auto thickOut = [&](double y) { return lo + kThick * (sb - y); };
  auto thinIn = [&](double y) { return ri - kThin * (sb - y); };
  auto thinOut = [&](double y) { return ro - kThin * (sb - y); };
  const double yTop = sb - (ri - li) / (kThick + kThin);  // crotch between the arms
  const double yLow = sb - (ri - lo) / (kThick + kThin);  // thick arm meets the tail
  const double endT = -5.4, endX = 1.2;                   // the tail's end
  Pen p(0, XH);
  p.L(0, sb).L(lo, sb).L(thickOut(yLow), yLow).L(thinIn(-2.4), -2.4);
  p.C(thinIn(-2.4) - 1.3, -4.6, 6.0, endT - 0.5, 3.6, endT - 0.5);
  p.C(2.7, endT - 0.5, 1.9, endT - 0.3, endX, endT);
  p.L(endX, dBot);  // flat-cut end
  p.C(4.2, dBot, 7.4, dBot + 0.2, 9.6, -9.4);
  p.C(11.6, -8.2, 12.8, -6.6, thinOut(-4.6), -4.6);
  p.L(ro, sb).L(W, sb).L(W, XH).L(ri - 2.2, XH).L(ri - 2.2, sb).L(ri, sb);
  p.L(thinIn(yTop), yTop);
  p.L(li, sb).L(li + 2.0, sb).L(li + 2.0, XH).L(0, XH);
  return make('y', {p.close()});
}

Glyph z(const Style& s) {
  // Bars top and bottom, a heavy diagonal, a beak hanging from the top bar
  // at the left and one rising from the bottom bar at the right; the top
  // bar is set in a little at the left, the bottom bar at the right.
  const double W = 24.15, bar = s.serifTop, beakW = 4.6, beak = 9.4, inset = 1.6;
  const double diag = 13.5;  // horizontal width of the diagonal
  Pen p(inset, XH);
  p.L(inset, XH - beak).L(inset + beakW, XH - beak).L(inset + beakW, XH - bar);
  p.L(W - diag, XH - bar);  // under the top bar to the diagonal
  p.L(0, bar);              // diagonal, left edge
  p.L(0, 0).L(W - inset, 0).L(W - inset, beak).L(W - inset - beakW, beak).L(W - inset - beakW, bar);
  p.L(diag, bar);    // over the bottom bar to the diagonal
  p.L(W, XH - bar);  // diagonal, right edge
  p.L(W, XH).L(inset, XH);
  return make('z', {p.close()});
}

}  // namespace

double axis(const Glyph& g, const Style&) {
  // Letters standing on flat feet: the middle of what rests on the baseline.
  if (std::string("fhilrvz").find(g.ch) != std::string::npos) {
    Box foot;
    for (const Contour& c : g.contours)
      for (const Seg& sg : c.segs)
        if (!sg.curve && std::fabs(sg.p.y) < 1e-9) foot.add(sg.p);
    return (foot.minX + foot.maxX) / 2;
  }
  const Box b = inkBox(g);
  return (b.minX + b.maxX) / 2;
}

Glyph letter(char ch, const Style& s) {
  switch (ch) {
    case 'a':
      return a(s);
    case 'b':
      return b(s);
    case 'c':
      return c(s);
    case 'd':
      return d(s);
    case 'e':
      return e(s);
    case 'f':
      return f(s);
    case 'g':
      return g(s);
    case 'h':
      return arches('h', 29.81, AS, 24.86, 1, s);
    case 'i':
      return i(s);
    case 'l':
      return l(s);
    // The m's serif tops sit a hair (0.05 at this size) under the x-height.
    case 'm':
      return arches('m', 41.67, XH - 0.048, 24.62, 2, s);
    case 'n':
      return arches('n', 29.14, XH, 24.86, 1, s);
    case 'o':
      return o(s);
    case 'p':
      return pGlyph(s);
    case 'r':
      return r(s);
    case 's':
      return sGlyph(s);
    case 't':
      return t(s);
    case 'u':
      return u(s);
    case 'v':
      return v(s);
    case 'w':
      return w(s);
    case 'y':
      return y(s);
    case 'z':
      return z(s);
  }
  throw std::invalid_argument("no such letter");
}

}  // namespace lettergen
