// How the reader starts: on a library server (the default) or offline on the local store.
#pragma once

enum class StartMode { kNetwork, kOffline };

// The start mode of the command line: offline when any argument after the program name is
// "--offline", else network. Other arguments (file names among them) are ignored.
StartMode ParseStartMode(int argc, const char* const* argv);
