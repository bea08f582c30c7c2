// Routines that translated code already calls but that are not written yet.
//
// Each line defines func_<address> as a forwarder through the function
// lookup (GAME_PENDING, game_functions.h): the program ends with the lookup's
// "Failed to find function" message naming the routine if it is ever reached,
// and a test reaches the fake it put at the address. Translating a routine
// deletes its line here. One line per routine, in address order.
#include "game_code/game_functions.h"

