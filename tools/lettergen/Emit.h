#pragma once
// The source text of artwork/LetterData.cpp.

#include <string>
#include <vector>

#include "tools/lettergen/Layout.h"

namespace lettergen {

std::string generateSource(const std::vector<Picture>& pictures);

// The identifier of a picture's word in the generated source.
std::string identifier(const std::string& name);

}  // namespace lettergen
