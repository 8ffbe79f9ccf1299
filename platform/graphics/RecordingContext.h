#pragma once
// A context that draws nothing and keeps a journal of what was asked of it:
// every fill and stroke with a copy of its path, colour, winding rule and
// transform, every colour change and state change, in order.

#include <cstddef>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace gfx {

class RecordingContext : public Context {
 public:
  enum class Op { setFill, setStroke, concat, save, restore, fill, stroke, drawBitmap };

  struct Entry {
    Op op;
    Color color = {};          // setFill, setStroke; the colour used by fill, stroke
    Transform transform = {};  // concat: the one concatenated; others: the full transform
    Path path = {};            // fill, stroke (its winding rule and line width included)
    Rect rect = {};            // drawBitmap: the destination
    Size pixels = {};          // drawBitmap: the bitmap's size in pixels
  };

  const std::vector<Entry>& journal() const { return journal_; }
  void clear() { journal_.clear(); }

  // Only the fills, in order.
  std::vector<const Entry*> fills() const;
  std::size_t count(Op op) const;

 protected:
  void doFill(const Path& path) override;
  void doStroke(const Path& path) override;
  void doDrawBitmap(const Bitmap& bitmap, const Rect& dest) override;
  void onSetFillColor(const Color& c) override;
  void onSetStrokeColor(const Color& c) override;
  void onConcat(const Transform& t) override;
  void onSave() override;
  void onRestore() override;

 private:
  std::vector<Entry> journal_;
};

}  // namespace gfx
