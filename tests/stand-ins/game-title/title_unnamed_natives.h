/* Natives of the title that the LARP mod API has no name for: the host
   finds them by their stubs all the same. Their stubs take the near form of
   the sign-conditional jump (0F 88 rel32). SCRIPT_UPDATES_RUN answers how
   many script updates the title has run, so a test mod can check that its
   ticks keep step with them. IS_ADDRESS_READABLE answers whether its
   argument's address can be read, through IsBadReadPtr, which probes it
   under the system's own exception handler (a fault that the native's own
   code handles). */
#ifndef ZELK_STAND_IN_TITLE_UNNAMED_NATIVES_H
#define ZELK_STAND_IN_TITLE_UNNAMED_NATIVES_H

#define TITLE_UNNAMED_NATIVES(X)                     \
    X(SCRIPT_UPDATES_RUN, 0x76AF62C8CB253149)        \
    X(IS_ADDRESS_READABLE, 0x76AF61C8CB252F96)       \
    X(unnamed_2, 0x76AF60C8CB252DE3)

#endif
