// The program's own entry, called by the entry points of kvirl and
// kvirl-record once they have attached a host to the PC.
#pragma once

int kvirl_main(int argc, char** argv);

// The usage text, written to standard output in its eighteen pieces.
void print_usage();
