#pragma once
// Not built: the include check is shown this file and must refuse it.
#include <imgui.h>
