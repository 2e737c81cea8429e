// The bridge from the system's path texts to the file layer's paths.
#pragma once

#include <string>

#include "platform/cstring.h"

// The path as the file layer takes it: UTF-8, every '\' turned into '/'.
std::string ToFsPath(const CString& path);
