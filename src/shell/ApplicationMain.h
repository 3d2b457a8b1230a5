#pragma once

namespace qv {

// The whole of quorvel2: builds the application, its controller, window, panes and panels,
// launches from the event loop and answers the exit code. Arguments are files to open; Qt's
// own options are taken by Qt, any other argument beginning with '-' is reported on standard
// error and passed over, and after "--" every argument is a file.
//
// QUORVEL_SCREENSHOT=<file.png> writes a picture of the main window once the launch and its
// first job are done (run.sh uses it on a virtual display).
int runApplication(int argc, char** argv);

} // namespace qv
