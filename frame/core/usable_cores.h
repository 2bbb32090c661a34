// How many cores this process may run on.
#pragma once

// The cores this process may run on (taskset, a container's cpuset), not the machine's: more threads than
// that only take turns. At least 1.
int usableCores();
