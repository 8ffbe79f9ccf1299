#pragma once
// System libraries bound at first use.
//
// SDL2, Cairo and Pango (with GLib/GObject) pull some sixty further shared
// libraries into a process; mapping and relocating them at start-up costs tens
// of milliseconds. Most programs that load wobplatform never draw and never
// open a window (`auhost render`, `auhost params`), so wobplatform does not
// link them. Each library is opened with dlopen by its versioned soname the
// first time one of its functions is called, and all of the functions we use
// are looked up then, at once.
//
// The libraries' own headers still declare the types and the functions; a
// table per library holds a pointer of type `decltype(&::name)` for each name
// of that library's list (one X-macro list, so each function is named once),
// and `dl::name` forwards a call through the table with the exact signature
// of `::name`. Calling code reads as before with `dl::` in front.
//
// A library that cannot be opened, or lacks one of the functions, is reported
// by throwing dl::LoadError (a std::runtime_error) naming the library and
// dlerror()'s reason, from the first and every later call into it; loading is
// tried once per process.

#include <stdexcept>
#include <string>
#include <type_traits>

namespace dl {

// A library or one of its functions could not be bound.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks up functions in one library, opened in the constructor. Any failure
// is kept (the first one) instead of thrown, so that a whole table is bound
// in one pass and then judged. Used while a table is being filled.
class Binder {
 public:
  explicit Binder(const char* soname);
  ~Binder();
  Binder(const Binder&) = delete;
  Binder& operator=(const Binder&) = delete;

  // Points `slot` at the library's function `name` (null if it is missing).
  template <typename F>
  void operator()(F& slot, const char* name) {
    slot = reinterpret_cast<F>(find(name));
  }

  // Empty when the library opened and every function was found; otherwise
  // the first failure: "cannot load SONAME (dlerror's reason)". The library
  // stays loaded only when nothing failed.
  const std::string& error() const { return error_; }

 private:
  void* find(const char* name);

  const char* soname_;
  void* handle_ = nullptr;
  std::string error_;
};

// A table of a library's functions, bound once.
template <typename Table>
class Bound {
 public:
  // Opens `soname` and fills the table with `bindAll(table, binder)`.
  template <typename BindAll>
  Bound(const char* soname, BindAll bindAll) {
    Binder binder(soname);
    bindAll(table_, binder);
    error_ = binder.error();
  }

  // [any thread] The bound table; throws LoadError when binding failed.
  const Table& get() const {
    if (!error_.empty()) throw LoadError(error_);
    return table_;
  }

 private:
  Table table_{};
  std::string error_;
};

// A callable with the exact signature of the function that `Member` of the
// table `Get()` answers points at; it calls through that pointer.
template <auto Get, auto Member, typename Pointer = std::remove_cvref_t<decltype(Get().*Member)>>
struct Function;

template <auto Get, auto Member, typename R, typename... Args>
struct Function<Get, Member, R (*)(Args...)> {
  R operator()(Args... args) const { return (Get().*Member)(args...); }
};

}  // namespace dl

// Building blocks for a library's list macro, LIST(X) calling X(name) once per
// function:
//   struct Functions { LIST(WOB_DL_POINTER) };           the table
//   LIST(WOB_DL_BIND)  in a lambda (Functions& table, dl::Binder& bind)
//   #define FORWARD(name) WOB_DL_FUNCTION(accessor, Functions, name)
//   LIST(FORWARD)                                          the dl:: forwarders
#define WOB_DL_POINTER(name) decltype(&::name) name = nullptr;
#define WOB_DL_BIND(name) bind(table.name, #name);
#define WOB_DL_FUNCTION(accessor, Table, name) \
  inline constexpr ::dl::Function<&accessor, &Table::name> name{};
