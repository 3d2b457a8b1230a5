#pragma once

// Progress of a long operation as a position between its start and end values (0 ... 100 for
// the stage transforms, fractions 0 ... 1 for the DNG passes); a zero result asks it to stop.
typedef long (*PercentProgressProc)(double percent, void* param);
