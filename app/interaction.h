// The interaction loop and the keyboard commands.
#pragma once

#include <cstdint>

constexpr int16_t SPEED_LIMIT = 25;

void run_interaction();
void handle_key(uint8_t code);
