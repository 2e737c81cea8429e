// One start of a program as a child process, timed from just before it is spawned to the idle
// marker line on its standard output (ui/platform/idle_marker.h), with its resident memory read
// from /proc while it is still running.
#pragma once

#include <string>
#include <vector>

struct CChildRun {
  bool marked = false;    // the marker line came before the time limit
  double seconds = 0;     // spawn to marker
  double residentMb = 0;  // VmRSS at the marker; 0 when it could not be read
  int exitStatus = -1;    // the child's exit status; -1 when it did not exit by itself
  std::string problem;    // why the run failed, when it did
};

// Runs program with its arguments and the variables (NAME=value) added to the environment;
// the child's standard error goes to this process's. A child that gives no marker within
// limitSeconds, or does not exit within it after the marker, is killed.
CChildRun RunToIdle(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& variables, double limitSeconds);

// The VmRSS of the process, in MB (of 2^20 bytes); 0 when it cannot be read.
double ResidentMb(int pid);
