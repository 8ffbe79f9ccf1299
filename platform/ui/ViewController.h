#pragma once
// The base of view controllers. The view is made on first need: loadView()
// makes it and sets it with setView(), then viewDidLoad() runs. The base's
// loadView() makes none, so a controller without a view of its own stays
// unloaded. Main thread only.

#include <memory>

namespace ui {

class View;

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  bool isViewLoaded() const { return view_ != nullptr; }
  // Loads the view when it is not loaded yet and answers it (null when none).
  std::shared_ptr<View> view();
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

  virtual void loadView();
  virtual void viewDidLoad();

 private:
  std::shared_ptr<View> view_;
};

}  // namespace ui
