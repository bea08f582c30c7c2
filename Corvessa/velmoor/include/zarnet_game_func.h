// Attributes of every translated game function. A mod replaces one by
// writing a jump over the start of its native code, so it is never inlined
// into its callers, starts on 16 bytes and sits in the section
// "zarnet_game_text", which the runtime's link script (game_text.ld beside
// libzarnet) lays out on pages of its own.
#ifndef ZARNET_GAME_FUNC_H
#define ZARNET_GAME_FUNC_H

#define ZARNET_GAME_FUNC_ATTRS __attribute__((noinline, aligned(16), section("zarnet_game_text")))

#endif
