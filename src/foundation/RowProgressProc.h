#pragma once

// Progress of a transfer that moves an image row by row or block by block: the row reached, the
// rows in all and the caller's context. A result of 0 asks the transfer to stop.
typedef signed char (*RowProgressProc)(unsigned long done, unsigned long total, void* param);
