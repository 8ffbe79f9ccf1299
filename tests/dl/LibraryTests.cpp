// Binding a library's functions at first use, and what a caller sees when the
// library or one of its functions is missing.

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "platform/dl/Library.h"

// Declared, never defined anywhere: no library has it.
extern "C" int wob_no_such_function(int);

namespace {

#define CAIRO_VERSION_FUNCTIONS(X) X(cairo_version) X(cairo_version_string)
#define CAIRO_AND_MISSING_FUNCTIONS(X) X(cairo_version) X(wob_no_such_function)

struct CairoVersionFunctions {
  CAIRO_VERSION_FUNCTIONS(WOB_DL_POINTER)
};
struct CairoAndMissingFunctions {
  CAIRO_AND_MISSING_FUNCTIONS(WOB_DL_POINTER)
};
struct NoFunctions {};

int cairoBindings = 0;

const CairoVersionFunctions& cairoVersion() {
  static const dl::Bound<CairoVersionFunctions> bound(
      "libcairo.so.2", [](CairoVersionFunctions& table, dl::Binder& bind) {
        ++cairoBindings;
        CAIRO_VERSION_FUNCTIONS(WOB_DL_BIND)
      });
  return bound.get();
}

const CairoAndMissingFunctions& cairoAndMissing() {
  static const dl::Bound<CairoAndMissingFunctions> bound(
      "libcairo.so.2", [](CairoAndMissingFunctions& table, dl::Binder& bind) {
        CAIRO_AND_MISSING_FUNCTIONS(WOB_DL_BIND)
      });
  return bound.get();
}

const NoFunctions& missingLibrary() {
  static const dl::Bound<NoFunctions> bound("libwob-no-such-library.so.7",
                                            [](NoFunctions&, dl::Binder&) {});
  return bound.get();
}

// The message of the LoadError that `call` throws, or "" when it throws none.
template <typename F>
std::string loadError(F call) {
  try {
    call();
  } catch (const dl::LoadError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

namespace lib {
WOB_DL_FUNCTION(cairoVersion, CairoVersionFunctions, cairo_version)
WOB_DL_FUNCTION(cairoVersion, CairoVersionFunctions, cairo_version_string)
WOB_DL_FUNCTION(cairoAndMissing, CairoAndMissingFunctions, wob_no_such_function)
}  // namespace lib

TEST(Library, FunctionsAreBoundOnceOnFirstCall) {
  EXPECT_EQ(cairoBindings, 0);
  EXPECT_EQ(lib::cairo_version(), CAIRO_VERSION);
  EXPECT_STREQ(lib::cairo_version_string(), CAIRO_VERSION_STRING);
  EXPECT_EQ(cairoBindings, 1);
}

TEST(Library, AMissingLibraryIsNamedWithTheLoadersReasonOnEveryCall) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string error = loadError([] { missingLibrary(); });
    EXPECT_EQ(error.rfind("cannot load libwob-no-such-library.so.7 (", 0), 0) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  }
}

TEST(Library, AMissingFunctionFailsItsWholeTableAndIsNamed) {
  // The table's other functions are not handed out either.
  const std::string error = loadError([] { lib::wob_no_such_function(1); });
  EXPECT_EQ(error.rfind("cannot load libcairo.so.2 (", 0), 0) << error;
  EXPECT_NE(error.find("wob_no_such_function"), std::string::npos) << error;
  EXPECT_EQ(loadError([] { cairoAndMissing(); }), error);
}
