/* The translated game functions in a section of their own, starting and
   ending on a page boundary, so the page made writable while a mod's
   replacement is written holds no other code. Added to the default layout. */
SECTIONS {
  zarnet_game_text : ALIGN(4096) {
    zarnet_game_text_start = .;
    *(zarnet_game_text)
    . = ALIGN(4096);
    zarnet_game_text_end = .;
  }
}
INSERT AFTER .text;
