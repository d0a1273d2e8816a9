// main: usage text or viewer; adapter check before anything else; figures
// loaded while the screen is still text; graphics; the loop; back to text.
#include "app/fatal_error.h"
#include "app/interaction.h"
#include "app/kvirl_main.h"
#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/loader.h"
#include "figure/projection.h"

int kvirl_main(int argc, char** argv) {
    if (argc == 1) {
        print_usage();
        return 0;
    }
    if (ega_check() != 0) fatal_error("Fant ikke nødvendig skjermutstyr.\n");
    if (ega_memory_ok() < 1) fatal_error("Fant ikke nødvendig skjermutstyr.\n");
    for (int i = 1; i < argc; ++i) load_figure(argv[i], int16_t(i - 1));
    ega_open();  // the program goes on even if the mode was not taken
    prepare_projection();
    run_interaction();
    ega_close();
    free_figures();
    return 0;
}
