// The usage text, printed when the program is started without figure
// files: the keys, a note on what turns, a small drawing of the model's
// axes (y up, x right, z toward the viewer) and the command syntax.
//
// Eighteen separate writes of fixed texts. The drawing stands at fixed
// columns counted in characters: "å" and "ø" take two bytes in UTF-8 but
// one column on the screen. The first five lines of the drawing begin with
// the program's authorship note.
#include <cstdio>

#include "app/kvirl_main.h"

void print_usage() {
    std::fputs("\n\nKVIRL er et program som roterer en figur på skjermen. Rotasjonen kan\n", stdout);
    std::fputs("endres med følgende taster:\n\n", stdout);
    std::fputs("    Q W E  -  fortere (x y z)\n", stdout);
    std::fputs("    A S D  -  saktere (x y z)\n", stdout);
    std::fputs("    Z X C  -  snu     (x y z)\n", stdout);
    std::fputs("    V B N  -  stopp   (x y z)\n\n", stdout);
    std::fputs("Talltastene aktiverer/passiverer figuren med tilsvarende nummer.\n\n", stdout);
    std::fputs("                                                       y |\n", stdout);  // y in column 56, | in 58
    std::fputs("Merk: Det er ikke figuren som forflytter                 |\n", stdout);
    std::fputs("seg i koordinatsystemet, men heller                      |\n", stdout);
    std::fputs("hele koordinatsystemet som roterer.                      |\n", stdout);
    std::fputs("                                                         |\n", stdout);
    std::fputs("KVIRL for Linux                                          |____________\n", stdout);  // | in 58, _ in 59..70
    std::fputs("Versjon 1.0                                             /            x\n", stdout);  // / in 57, x in 70
    std::fputs("Laget av KVIRL-utviklerne                             /\n", stdout);  // / in 55
    std::fputs("Krever farge-EGA med 256 KB                         /\n", stdout);  // / in 53
    std::fputs("Figurfil: x,y,z,penn på hver linje              z /\n\n", stdout);  // z in 49, / in 51
    std::fputs("Syntaks: KVIRL <filnavn1> [<filnavn2>...]\n\n", stdout);
}
