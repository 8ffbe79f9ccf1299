/*
 * Appends one journal entry for each override the base context calls and draws nothing; the
 * queries answer by filtering the journal in order.
 */
#include "platform/graphics/RecordingContext.h"

#include "platform/graphics/Bitmap.h"

namespace gfx {

std::vector<const RecordingContext::Entry*> RecordingContext::fills() const {
  std::vector<const Entry*> out;
  // The pointers point into journal_, so a later append or clear may invalidate them.
  for (const Entry& e : journal_)
    if (e.op == Op::fill) out.push_back(&e);
  return out;
}

std::size_t RecordingContext::count(Op op) const {
  std::size_t n = 0;
  for (const Entry& e : journal_) n += e.op == op;
  return n;
}

void RecordingContext::doFill(const Path& path) {
  // fillColor() and transform() are read at the moment of the fill, so the entry keeps the colour
  // and full transform in force then; the path is copied along with its winding rule and line
  // width.
  journal_.push_back({Op::fill, fillColor(), transform(), path});
}

void RecordingContext::doStroke(const Path& path) {
  journal_.push_back({Op::stroke, strokeColor(), transform(), path});
}

void RecordingContext::doDrawBitmap(const Bitmap& bitmap, const Rect& dest) {
  journal_.push_back({Op::drawBitmap,
                      {},
                      transform(),
                      {},
                      dest,
                      {double(bitmap.width()), double(bitmap.height())}});
}

void RecordingContext::onSetFillColor(const Color& c) {
  journal_.push_back({Op::setFill, c, {}, {}});
}

void RecordingContext::onSetStrokeColor(const Color& c) {
  journal_.push_back({Op::setStroke, c, {}, {}});
}

void RecordingContext::onConcat(const Transform& t) {
  journal_.push_back({Op::concat, {}, t, {}});
}
void RecordingContext::onSave() {
  journal_.push_back({Op::save, {}, {}, {}});
}
void RecordingContext::onRestore() {
  journal_.push_back({Op::restore, {}, {}, {}});
}

}  // namespace gfx
