// The studio's page (studio/page/), built into the program so that it stays
// one file.
#pragma once

#include <vector>

#include "studio/studio.h"

namespace studio {

std::vector<PageFile> PageFiles();

}  // namespace studio
