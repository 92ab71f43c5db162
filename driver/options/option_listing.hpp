#pragma once
// The option listing: "Options:" and one entry per listed option on a grid of 15-column stops.

void print_option_listing();
