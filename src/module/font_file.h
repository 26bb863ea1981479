// Whole-file reads of host font files. The file is read with pread rather than through a memory map: a map
// of a file that another process truncates meanwhile faults (SIGBUS) on access, a read just comes up short.
#pragma once

#include <optional>
#include <string>

#include "core/scene.h"

namespace quenlark::module {

// The current contents of a regular file, or nullopt when it cannot be opened or read.
std::optional<quenlark_core::Bytes> read_whole_file(const std::string& path);

}  // namespace quenlark::module
