// How often this machine stops a thread that does nothing but read the
// clock: the floor under any start-lag maximum.
#pragma once

void PrintMachinePauses(double seconds);
