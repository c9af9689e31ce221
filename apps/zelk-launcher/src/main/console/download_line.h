// The console's line for a download in progress: what a person watching
// the console sees while zelk.dll comes in. Needs no OS.
#pragma once

#include "main/release/download_progress.h"

#include <string>

namespace zelk {

// "Downloading zelk.dll: 12.3 of 40.0 MB (30%)", or without a total
// "Downloading zelk.dll: 12.3 MB". ASCII only, one character per column.
std::string console_download_line(const DownloadProgress& progress);

}  // namespace zelk
