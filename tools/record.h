// kvirl-record: the viewer on the headless host, with a key script and
// PNG and GIF writers.
#pragma once

int record_main(int argc, char** argv);
