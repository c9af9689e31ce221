/* The title's code whose bytes the host relies on, in assembly so that they
   are what is written here whatever the compiler does: the TLS accessor and
   its call site, the script update, the script start and the game-mode
   content lookup, and the place where a native may fault harmlessly. */
#include "title_layout.h"

        .text

/* void* title_tls_block(void): this thread's block of the title's TLS. */
        .globl  title_tls_block
        .def    title_tls_block; .scl 2; .type 32; .endef
title_tls_block:
        movq    %gs:0x58, %rax                          /* 65 48 8B 04 25 58 00 00 00 */
        {disp32} movq TITLE_TLS_SLOT*8(%rax), %rax      /* 48 8B 80 <slot * 8> */
        leaq    title_tls_data@SECREL32(%rax), %rax
        ret

/* ScriptThread** title_current_thread_slot(void): where this thread's
   current script thread is kept. Holds the one call site the host looks for. */
        .globl  title_current_thread_slot
        .def    title_current_thread_slot; .scl 2; .type 32; .endef
        .seh_proc title_current_thread_slot
title_current_thread_slot:
        subq    $0x28, %rsp
        .seh_stackalloc 0x28
        .seh_endprologue
        .globl  title_tls_call_site
title_tls_call_site:
        call    title_tls_block                         /* E8 rel32 */
        .byte   0x0F, 0x1F, 0x40, 0x00                  /* nopl 0(%rax) */
        addq    $TITLE_TLS_CURRENT_THREAD, %rax
        addq    $0x28, %rsp
        ret
        .seh_endproc

/* void title_script_update(void): once per frame on the script thread. */
        .globl  title_script_update
        .def    title_script_update; .scl 2; .type 32; .endef
        .seh_proc title_script_update
title_script_update:
        pushq   %rbx                                    /* 53 */
        .seh_pushreg %rbx
        subq    $0x20, %rsp                             /* 48 83 EC 20 */
        .seh_stackalloc 0x20
        .seh_endprologue
        movq    title_script_updates(%rip), %rax        /* 48 8B 05 rel32: displacement at 8 */
        incq    %rax
        movq    %rax, title_script_updates(%rip)
        call    title_run_script_threads
        addq    $0x20, %rsp
        popq    %rbx
        ret
        .seh_endproc

/* uint32_t title_start_script(uint32_t name_hash, uint32_t* new_thread_id) */
        .globl  title_start_script
        .def    title_start_script; .scl 2; .type 32; .endef
        .seh_proc title_start_script
title_start_script:
        pushq   %rbx                                    /* 53 */
        .seh_pushreg %rbx
        subq    $0x20, %rsp                             /* 48 83 EC 20 */
        .seh_stackalloc 0x20
        .seh_endprologue
        leaq    title_script_threads(%rip), %r8         /* 4C 8D 05 rel32: displacement at 8 */
        call    title_start_script_thread
        addq    $0x20, %rsp
        popq    %rbx
        ret
        .seh_endproc

/* const ContentEntry* title_find_mode_content(uint32_t count,
   const ContentEntry* entries, uint32_t key): the entry with that key in an
   array of 72-byte entries, or null. */
        .globl  title_find_mode_content
        .def    title_find_mode_content; .scl 2; .type 32; .endef
title_find_mode_content:
        testl   %ecx, %ecx                              /* 85 C9 */
        je      2f                                      /* 74 rel8 */
        movl    %ecx, %eax                              /* 89 C8 */
1:      cmpl    %r8d, TITLE_CONTENT_KEY(%rdx)           /* 44 39 02 */
        je      3f
        addq    $TITLE_CONTENT_ENTRY_SIZE, %rdx
        decl    %eax
        jnz     1b
2:      xorl    %eax, %eax
        ret
3:      movq    %rdx, %rax
        ret

/* uint32_t title_read_streamed_asset(const uint32_t* asset): an asset that
   is not streamed in yet is a null pointer, and reading it faults here; the
   title's own callers know to expect that. */
        .globl  title_read_streamed_asset
        .def    title_read_streamed_asset; .scl 2; .type 32; .endef
title_read_streamed_asset:
        .globl  title_harmless_fault_site
title_harmless_fault_site:
        movl    (%rcx), %eax
        ret

/* void title_crash(void): a bug of the title's own, a write through a null
   pointer with no handler of the title's around it. */
        .globl  title_crash
        .def    title_crash; .scl 2; .type 32; .endef
title_crash:
        xorl    %eax, %eax
        .globl  title_crash_site
title_crash_site:
        movl    $1, (%rax)
        ret

/* long title_filter_fault(void): a bug in the title's own crash filter, a
   breakpoint left in it; were it passed over, the filter would say "search
   on" (0). */
        .globl  title_filter_fault
        .def    title_filter_fault; .scl 2; .type 32; .endef
title_filter_fault:
        .globl  title_filter_fault_site
title_filter_fault_site:
        int3
        xorl    %eax, %eax
        ret

/* The title's thread-local data (its TLS template). */
        .section .tls$ZLK, "dw"
        .globl  title_tls_data
        .balign 8
title_tls_data:
        .quad   0

        .section .drectve
        .ascii  " -export:title_script_update -export:title_start_script -export:title_find_mode_content"
        .ascii  " -export:title_tls_call_site -export:title_harmless_fault_site -export:title_tls_data"
