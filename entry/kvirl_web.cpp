// Entry point of the web page's program: the PC with the web host, then
// the program.
//
// The page calls main with kvirl-record's options and the figure names
// after "--": "--keys=KEYS" and "--frames=N" from the page's address, when
// it has them. The figures are files the page wrote into the working
// directory of emscripten's in-memory file system, under the names the
// user sees. A run with --frames is kvirl-record's run: scripted keys only,
// Escape at pass N.
//
// The program's end is always exit(): the page learns the status from it.
// After the loop has slept once, a return from main would go nowhere
// (ASYNCIFY resumes main from the page's wake-up, not from the runtime's
// call of main).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kvirl_main.h"
#include "host/web/web_host.h"
#include "pc/bios.h"
#include "tools/record_options.h"

namespace {

constexpr int STATUS_OPTION_ERROR = 2;

// Whether the arguments before "--" set a frame count: only then is the run a scripted one.
bool frames_given(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--frames" || a.rfind("--frames=", 0) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The console is the PC's text screen: every line appears as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

    std::vector<std::string> args(argv + 1, argv + argc);
    RecordOptions options;
    std::string error;
    if (!parse_record_options(args, options, error)) {
        // The options come from the page's address, where they are keys= and frames=.
        if (error.rfind("--", 0) == 0) error.erase(0, 2);
        std::fprintf(stderr, "kvirl: %s\n", error.c_str());
        std::exit(STATUS_OPTION_ERROR);
    }

    static WebHost host;
    host.script = {options.keys, frames_given(args) ? options.frames : 0};

    std::vector<char*> viewer_argv;
    viewer_argv.push_back(argv[0]);
    for (std::string& name : options.figures) viewer_argv.push_back(name.data());
    viewer_argv.push_back(nullptr);

    pc_power_on();
    pc_attach_host(&host);
    int status = kvirl_main(int(viewer_argv.size() - 1), viewer_argv.data());
    pc_attach_host(nullptr);
    std::exit(status);
}
