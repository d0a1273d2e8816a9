// Entry point of kvirl-import.
#include "tools/import/convert.h"

int main(int argc, char** argv) { return import_main(argc, argv); }
