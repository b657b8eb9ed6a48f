// The host's side of a program on the modelled PC: finds the program's directory, loads it,
// takes over the terminal, runs `entry` and gives its exit status.
#pragma once

int HOST_MAIN(int argc, char **argv, int (*entry)());
