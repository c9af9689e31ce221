/* The native stubs: one function per native, listed in the exception
   directory, each a sign-conditional jump to a 64-bit immediate load of the
   native's hash, then the address of its handler. The host finds the natives
   by this shape alone. */
#include "larp/natives.h"

        .text
        .macro  NATIVE_STUB name, hash
        .globl  title_native_stub_\name
        .def    title_native_stub_\name; .scl 2; .type 32; .endef
        .seh_proc title_native_stub_\name
title_native_stub_\name:
        .seh_endprologue
        js      1f                                      /* 78 01 */
        nop
1:      movabsq $\hash, %rax                            /* 48 B8 imm64 */
        leaq    title_native_\name(%rip), %rdx          /* the handler */
        ret
        .seh_endproc
        .endm

/* The same with the near form of the jump: 0F 88 rel32. */
        .macro  NATIVE_STUB_NEAR name, hash
        .globl  title_native_stub_\name
        .def    title_native_stub_\name; .scl 2; .type 32; .endef
        .seh_proc title_native_stub_\name
title_native_stub_\name:
        .seh_endprologue
        .byte   0x0F, 0x88                              /* js rel32 */
        .long   1f - 0f
0:      nop
        nop
1:      movabsq $\hash, %rax                            /* 48 B8 imm64 */
        leaq    title_native_\name(%rip), %rdx          /* the handler */
        ret
        .seh_endproc
        .endm

/* ";" ends a statement: the list expands to one line. */
#define TITLE_NATIVE_STUB(name, hash) NATIVE_STUB name, hash ;
#define TITLE_NATIVE_STUB_NEAR(name, hash) NATIVE_STUB_NEAR name, hash ;
        LARP_NATIVES(TITLE_NATIVE_STUB)
#include "title_unnamed_natives.h"
        TITLE_UNNAMED_NATIVES(TITLE_NATIVE_STUB_NEAR)
