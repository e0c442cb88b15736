#pragma once

// A file-size limit (ulimit -f) ends a writer that goes past it with SIGXFSZ, before it
// can remove its new file or report anything. Ignored, the write fails with EFBIG and
// takes the ordinary failure path: the new file is removed and the old one kept.
// Called once at the start of each program.
void IgnoreFileSizeSignal();
