#pragma once

// The desktop program from its entry to the end of its event loop: checks that a display can be
// opened, builds the window and runs it. The command line beyond the program's own path is not
// read, neither by the program nor by the toolkit; the toolkit's environment variables still
// apply. Returns the exit code.
int RunFrostbloom(char* programPath);
